#pragma once

#include "app/shell/SidebarHistoryEntry.h"
#include "core/navigation/AppDestination.h"
#include "core/text/SetText.h"
#include "ui/widgets/WorkspacePage.h"

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QWidget;

namespace vorlane {

// How a destination shows in the sidebar.
struct DestinationTile {
    enum class Group {
        // The advisor panel: the label and icon are its heading; its tiles are the advisors.
        advisors,
        // One tile in the "数字员工" panel.
        employees,
        // A tile of its own between the panels.
        alone,
        // The project panel: the label and icon are its heading; its rows are the folders.
        projects,
    };
    Group group = Group::alone;
    // The asset path of its icon.
    QString icon;
    QString label;
    // The object name of its tile (or panel).
    QString key;
    // Its place in the sidebar, top to bottom.
    int order = 0;
};

// A text for the message bar and the setting it came from: a new serial is a new setting, also
// of the same text; 0 is a text that shows again only after another one (or none) came between.
struct DestinationText {
    std::optional<QString> text;
    std::uint64_t serial = 0;

    DestinationText() = default;
    DestinationText(std::optional<QString> t) : text(std::move(t)) {}
    DestinationText(const SetText& t) : text(t.text()), serial(t.text() ? t.serial() : 0) {}
    bool operator==(const DestinationText&) const = default;
};

// One place the main window can show: its sidebar tile, its history rows and the operations on
// them by id, its texts for the message bar and its page. Registered once at the composition
// root; the window and the sidebar ask each destination and never switch on which one it is.
class Destination : public QObject {
    Q_OBJECT

public:
    Destination(AppDestination id, DestinationTile tile, QObject* parent = nullptr);

    AppDestination id() const { return m_id; }
    const DestinationTile& tile() const { return m_tile; }
    const QString& label() const { return m_tile.label; }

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
    // the last refresh, and the serial of its setting.
    const std::optional<QString>& message() const { return m_message.text; }
    std::uint64_t messageSerial() const { return m_message.serial; }
    // Whether message() shows whichever destination is current.
    virtual bool speaksEverywhere() const { return false; }
    // The window showed message().
    virtual void messageShown() {}

    // The page, built each time the destination is shown; the window owns it and hands it the
    // sidebar and casting flags as they change.
    virtual WorkspacePage* createPage(const PageShell& shell) = 0;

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
    virtual DestinationText readMessage() const { return {}; }
    // Shows `text` once, as a setting of its own: message() holds it until the next refresh.
    void say(const QString& text);

private:
    AppDestination m_id;
    DestinationTile m_tile;
    QList<SidebarHistoryEntry> m_entries;
    DestinationText m_message;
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
    // The destinations in their tiles' order, top to bottom.
    QList<Destination*> inSidebarOrder() const;

private:
    std::vector<std::unique_ptr<Destination>> m_all;
};

}  // namespace vorlane
