#pragma once

#include "features/downloads/application/DownloadController.h"
#include "features/downloads/presentation/DownloadTile.h"
#include "ui/widgets/ViewSync.h"
#include "ui/widgets/WorkspacePage.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QStackedWidget;

namespace vorlane {

class DownloadList;
class KitSearchField;
class KitSpinner;
class WorkspaceHeader;

// The download manager page: the header, then a column of at most 784 px with the heading, the
// search box, the list (a spinner while a load that is not silent runs, else the tiles or the
// empty state) and the footnote. Loads when created; the search box starts with the kept
// keyword and searches at each keystroke. Follows the controller once per event-loop turn: a
// reload rebuilds the list in place, a progress report updates one tile.
class DownloadWorkspace : public WorkspacePage {
    Q_OBJECT

public:
    static constexpr int columnWidth = 784;

    DownloadWorkspace(DownloadController* controller, std::function<void()> onToggleSidebar,
                      bool sidebarVisible, QWidget* parent = nullptr);
    ~DownloadWorkspace() override;
    // The page's title, also its sidebar label.
    static QString title();

    DownloadList* list() const { return m_list; }
    KitSearchField* searchField() const { return m_search; }
    // What the list area shows now: "loading", "list" or "empty".
    QString shownState() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    QList<DownloadTileState> tileStates() const;
    DownloadTileState tileState(const DownloadItem& item) const;
    std::optional<DownloadItem> itemOf(const QString& key) const;
    QCoro::Task<> transfer(QString key, bool preview);

    QPointer<DownloadController> m_controller;
    ViewSync m_sync;
    bool m_resetPending = true;
    QSet<QString> m_changedKeys;

    QHBoxLayout* m_band = nullptr;
    KitSearchField* m_search = nullptr;
    QStackedWidget* m_states = nullptr;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_emptyPage = nullptr;
    DownloadList* m_list = nullptr;
};

}  // namespace vorlane
