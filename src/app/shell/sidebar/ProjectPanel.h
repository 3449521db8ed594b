#pragma once

#include "app/shell/sidebar/ProjectFolderTile.h"
#include "core/async/SessionScope.h"
#include "ui/widgets/KeyedColumn.h"
#include "ui/widgets/ViewSync.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

struct DestinationTile;
class ProjectActionTile;
class ProjectController;
class SidebarGroupPanel;

// The sidebar's project panel: the heading of the projects destination's tile, the "新建" row and
// the flattened project tree as reorderable rows keyed "project-" + id. It follows the controller's
// changes itself, once per event-loop turn, reusing rows in place (an open menu, hover and focus
// survive). Its flows (create, sub-project, rename, delete, pin, open, drag sort) act on the
// controller; a failure they leave in the controller's error text shows in the message bar. Its
// rows show the open project only while the projects page is the destination. A flow still waiting
// when the panel goes does nothing afterwards.
class ProjectPanel : public QWidget {
    Q_OBJECT

public:
    // `controller` must outlive the panel; `tile` gives its heading and icon.
    ProjectPanel(ProjectController& controller, const DestinationTile& tile,
                 QWidget* parent = nullptr);
    ~ProjectPanel() override;

    using QWidget::update;
    // Called by the sidebar on every update (cheap when nothing changed): whether the projects
    // page is the destination, the panel's flag, and the selection of the projects page.
    void update(bool current, bool expanded, std::function<void()> onToggle,
                std::function<void()> onSelect);

    // The row of a project, or null.
    ProjectFolderTile* tile(const QString& id) const;
    // Row keys in the list's order.
    QStringList rowKeys() const { return m_rows.keys(); }
    ProjectActionTile* createTile() const { return m_createTile; }
    SidebarGroupPanel* groupPanel() const { return m_group; }
    ReorderableColumn* column() const { return m_column; }

private:
    void sync();
    void open(const QString& id);
    void startCreate(std::optional<QString> parentId);
    void startRename(const QString& id);
    void startDelete(const QString& id);
    void startTogglePinned(const QString& id);
    void startReorder(int oldIndex, int newIndex);
    void run(QCoro::Task<> flow);

    QCoro::Task<> create(std::optional<QString> parentId);
    QCoro::Task<> rename(QString id);
    QCoro::Task<> remove(QString id);
    QCoro::Task<> togglePinned(QString id);
    QCoro::Task<> reorder(int oldIndex, int newIndex);
    // Shows the controller's error text.
    void reportFailure();
    std::optional<QString> folderName(const QString& id) const;

    ProjectController& m_controller;
    bool m_current = false;
    bool m_expanded = true;
    bool m_updated = false;
    std::function<void()> m_onToggle;
    std::function<void()> m_onSelect;

    SidebarGroupPanel* m_group = nullptr;
    ProjectActionTile* m_createTile = nullptr;
    ReorderableColumn* m_column;
    KeyedColumn<ProjectFolderRow, ProjectFolderTile> m_rows;
    SessionScope m_session;
    ViewSync m_sync;
};

}  // namespace vorlane
