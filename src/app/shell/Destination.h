#pragma once

#include "app/shell/SidebarHistoryEntry.h"
#include "core/navigation/AppDestination.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QWidget;

namespace vorlane {

class SmoothScrollController;

// What the main window tells a page about its surroundings.
struct PageShell {
    bool sidebarOpen = true;
    bool casting = false;
    std::function<void()> toggleSidebar;
    // The main window's scroll controller for a page that follows its content's end.
    SmoothScrollController* scrollController = nullptr;
};

// One place the main window can show: its sidebar history, the operations on those rows by id,
// its texts for the message bar and its page. Registered once at the composition root; the
// window asks each destination and never switches on which one it is.
class Destination : public QObject {
    Q_OBJECT

public:
    Destination(AppDestination id, QString label, QObject* parent = nullptr);

    AppDestination id() const { return m_id; }
    // The sidebar's label, also the title of a page not built yet.
    const QString& label() const { return m_label; }

    // The sidebar's history rows while this destination shows, as of the last refresh.
    const QList<SidebarHistoryEntry>& historyEntries() const { return m_entries; }
    virtual bool renamesHistory() const { return false; }
    virtual bool reordersHistory() const { return false; }
    virtual bool exportsHistory() const { return false; }
    virtual void selectHistory(const QString& id);
    virtual void renameHistory(const QString& id, const QString& title);
    virtual void deleteHistory(const QString& id);
    virtual void togglePinned(const QString& id);
    virtual void reorderHistory(int from, int to);
    // Asks for a format over `window` and starts the export.
    virtual QCoro::Task<> exportHistory(QString id, QWidget* window);

    // The user chose this destination in the sidebar.
    virtual void enter() {}
    // The text the message bar shows for this destination (its error, else its notice), as of
    // the last refresh.
    const std::optional<QString>& message() const { return m_message; }
    // Whether message() shows whichever destination is current.
    virtual bool speaksEverywhere() const { return false; }
    // The window showed message().
    virtual void messageShown() {}

    // The page, built when the destination is shown; the window owns it.
    virtual QWidget* createPage(const PageShell& shell);
    // The sidebar opened or closed, or casting changed, while the page shows.
    virtual void setPageShell(QWidget* page, const PageShell& shell);

Q_SIGNALS:
    // The history rows (list, order, titles, pins, selection) may have changed.
    void historyChanged();
    // message() changed.
    void messageChanged();

protected:
    // Reads the rows and the text again and signals each that differs from before; called from
    // the controller's change signals.
    void refresh();
    virtual QList<SidebarHistoryEntry> readEntries() const { return {}; }
    virtual std::optional<QString> readMessage() const { return std::nullopt; }

private:
    AppDestination m_id;
    QString m_label;
    QList<SidebarHistoryEntry> m_entries;
    std::optional<QString> m_message;
};

// The destinations of the main window, in the order they were registered.
class Destinations {
public:
    Destinations();
    ~Destinations();
    Destinations(const Destinations&) = delete;
    Destinations& operator=(const Destinations&) = delete;

    Destination& add(std::unique_ptr<Destination> destination);
    // The one registered for `id`; none when nothing was.
    Destination* find(AppDestination id) const;
    const std::vector<std::unique_ptr<Destination>>& all() const { return m_all; }

private:
    std::vector<std::unique_ptr<Destination>> m_all;
};

}  // namespace vorlane
