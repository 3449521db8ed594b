/*
 * Turns the controller's folder list into keyed rows and turns row gestures into asynchronous
 * flows on the controller. Data goes one way: a controller signal marks the view dirty, and sync()
 * rebuilds the row values and lets the keyed column match them to tiles. Gestures go the other
 * way, through start functions that hand a coroutine to run(). Each flow takes a session guard
 * before its first wait and tests it after each wait before touching the panel again, as the
 * destructor ends the session.
 */
#include "app/shell/sidebar/ProjectPanel.h"

#include "app/shell/Destination.h"
#include "app/shell/sidebar/ProjectActionTile.h"
#include "app/shell/sidebar/ProjectFolderTile.h"
#include "app/shell/sidebar/ProjectNameDialog.h"
#include "app/shell/sidebar/SidebarGroupPanel.h"
#include "core/async/Spawn.h"
#include "features/projects/application/ProjectController.h"
#include "ui/widgets/AppConfirmDialog.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/ReorderableColumn.h"

#include <QPointer>
#include <QVBoxLayout>

namespace vorlane {

// Member order matters: m_column is declared before m_rows, which is built on it. The column has
// no parent at first and gets one when it joins the body's layout. The final sync() fills the rows
// at once instead of waiting for a change signal.
ProjectPanel::ProjectPanel(ProjectController& controller, const DestinationTile& tile,
                           QWidget* parent)
    : QWidget(parent),
      m_controller(controller),
      m_column(new ReorderableColumn),
      m_rows(m_column,
             {[](const ProjectFolderRow& row) { return row.id; },
              [this](const ProjectFolderRow& row) {
                  // The callbacks keep their own copy of the id and look the folder up when they
                  // run, so they stay right after the list is reordered or renamed.
                  const QString id = row.id;
                  ProjectFolderTile::Actions actions;
                  actions.onTap = [this, id] { open(id); };
                  actions.onRename = [this, id] { startRename(id); };
                  actions.onCreateChild = [this, id] { startCreate(id); };
                  actions.onDelete = [this, id] { startDelete(id); };
                  actions.onTogglePinned = [this, id] { startTogglePinned(id); };
                  return new ProjectFolderTile(row, std::move(actions));
              },
              [](ProjectFolderTile* tile, const ProjectFolderRow& row) { tile->setRow(row); },
              [](ProjectFolderTile* tile) {
                  using Handle = KeyedColumn<ProjectFolderRow, ProjectFolderTile>::Handle;
                  // A pinned row has no drag index and so yields an empty handle.
                  const std::optional<int> index = tile->row().dragIndex;
                  return index ? Handle{tile->handle(), *index} : Handle{};
              },
              {}}),
      m_sync(this, [this] { sync(); }) {
    setObjectName(tile.key);
    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    m_createTile =
        new ProjectActionTile(QStringLiteral("assets/images/original/ic_create_folder.png"),
                              QStringLiteral("新建"), [this] { startCreate(std::nullopt); });
    m_createTile->setObjectName(QStringLiteral("project-create"));
    rows->addWidget(m_createTile);
    m_column->setObjectName(QStringLiteral("project-list"));
    m_column->setOnReorder(
        [this](int oldIndex, int newIndex) { startReorder(oldIndex, newIndex); });
    rows->addWidget(m_column);

    m_group = new SidebarGroupPanel(tile.icon, tile.label, body, this);
    m_group->setOnToggle([this] {
        if (m_onToggle) m_onToggle();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_group);

    connect(&m_controller, &ProjectController::changed, this, [this] { m_sync.markDirty(); });
    connect(&m_controller, &ProjectController::foldersReset, this, [this] { m_sync.markDirty(); });
    sync();
}

// Ends the session so that flows still suspended find their guard false and stop before using the
// destroyed panel.
ProjectPanel::~ProjectPanel() { m_session.end(); }

// The callbacks are stored on each call, as std::function objects cannot be compared for change.
// m_updated makes the first call apply the expanded flag even if it equals the initial true. A
// change of current marks the rows dirty, because their selected state depends on it.
void ProjectPanel::update(bool current, bool expanded, std::function<void()> onToggle,
                          std::function<void()> onSelect) {
    m_onToggle = std::move(onToggle);
    m_onSelect = std::move(onSelect);
    if (!m_updated || expanded != m_expanded) {
        m_expanded = expanded;
        m_group->setExpanded(expanded);
    }
    m_updated = true;
    if (current != m_current) {
        m_current = current;
        m_sync.markDirty();
    }
}

ProjectFolderTile* ProjectPanel::tile(const QString& id) const { return m_rows.row(id); }

void ProjectPanel::sync() {
    const QList<ConversationFolderDto> folders = m_controller.folders();
    const std::optional<QString> selectedId = m_controller.selectedFolderId();
    QList<ProjectFolderRow> rows;
    rows.reserve(folders.size());
    for (int i = 0; i < folders.size(); ++i) {
        const ConversationFolderDto& folder = folders.at(i);
        ProjectFolderRow row;
        row.id = folder.id;
        row.name = folder.folderName;
        row.pinned = folder.pinTime > 0;
        row.depth = m_controller.folderDepth(folder.id);
        row.selected = m_current && selectedId && *selectedId == folder.id;
        // The index counts pinned folders too: with A pinned, then B and C, B gets 1 and C gets 2.
        // It must stay a position in the controller's full list.
        if (!row.pinned) row.dragIndex = i;
        rows << row;
    }
    m_rows.setItems(rows);  // a repeated id keeps its first row
}

// Handles flows that end in an exception; errors the controller keeps as text go through
// reportFailure(). The handler may run after the panel is gone, hence the QPointer.
void ProjectPanel::run(QCoro::Task<> flow) {
    QPointer<ProjectPanel> self(this);
    spawn(std::move(flow), [self](std::exception_ptr error) {
        if (self) MessageBar::show(self, failureMessage(error, QStringLiteral("操作失败")));
    });
}

// Calls the select callback first, then starts opening the folder without waiting for it.
void ProjectPanel::open(const QString& id) {
    if (m_onSelect) m_onSelect();
    spawn(m_controller.openFolder(id));
}

// No parent id means a top-level project.
void ProjectPanel::startCreate(std::optional<QString> parentId) {
    run(create(std::move(parentId)));
}
void ProjectPanel::startRename(const QString& id) { run(rename(id)); }
void ProjectPanel::startDelete(const QString& id) { run(remove(id)); }
void ProjectPanel::startTogglePinned(const QString& id) { run(togglePinned(id)); }
void ProjectPanel::startReorder(int oldIndex, int newIndex) { run(reorder(oldIndex, newIndex)); }

// Looks in the controller's current list. An empty result means the folder is no longer there, and
// the rename and delete flows then stop before showing a dialog.
std::optional<QString> ProjectPanel::folderName(const QString& id) const {
    for (const ConversationFolderDto& folder : m_controller.folders()) {
        if (folder.id == id) return folder.folderName;
    }
    return std::nullopt;
}

void ProjectPanel::reportFailure() {
    if (const auto text = m_controller.errorMessage()) MessageBar::show(this, *text);
}

// The parent id is taken by value because the coroutine needs it after the dialog's wait, when the
// caller's argument may be gone.
QCoro::Task<> ProjectPanel::create(std::optional<QString> parentId) {
    auto guard = m_session.guard();
    const QString title = parentId ? QStringLiteral("创建子项目") : QStringLiteral("创建项目");
    const std::optional<QString> name = co_await showProjectNameDialog(this, title);
    // The guard comes first: after a wait, the panel and its members may be used only if it still
    // holds.
    if (!guard) co_return;
    // A missing name means the dialog gave no result; either way the controller is not called.
    if (!name || name->trimmed().isEmpty()) co_return;
    co_await m_controller.create(*name, parentId);
    if (!guard) co_return;
    // The projects page opens whatever the outcome; a failure shows wherever the user is.
    if (m_onSelect) m_onSelect();
    reportFailure();
}

QCoro::Task<> ProjectPanel::rename(QString id) {
    auto guard = m_session.guard();
    const std::optional<QString> current = folderName(id);
    if (!current) co_return;
    const std::optional<QString> name =
        co_await showProjectNameDialog(this, QStringLiteral("重命名项目"), *current);
    if (!guard) co_return;
    if (!name || name->trimmed().isEmpty()) co_return;
    co_await m_controller.rename(id, *name);
    if (!guard) co_return;
    reportFailure();
}

QCoro::Task<> ProjectPanel::remove(QString id) {
    auto guard = m_session.guard();
    const std::optional<QString> name = folderName(id);
    if (!name) co_return;
    const bool yes = co_await showAppConfirmDialog(
        this, QStringLiteral("删除项目"),
        QStringLiteral("确定要删除“") + *name + QStringLiteral("”吗？项目内会话将移至默认分组。"),
        QStringLiteral("删除"));
    // Tested even when the answer was yes, so a panel that went away during the question deletes
    // nothing.
    if (!guard) co_return;
    if (!yes) co_return;
    co_await m_controller.remove(id);
    if (!guard) co_return;
    reportFailure();
}

QCoro::Task<> ProjectPanel::togglePinned(QString id) {
    auto guard = m_session.guard();
    // Empty means the folder was not found, which differs from found but unpinned. The state is
    // read from the controller when the flow starts, so a pinTime of 0 leads to setPinned(id,
    // true).
    std::optional<bool> pinned;
    for (const ConversationFolderDto& folder : m_controller.folders()) {
        if (folder.id == id) {
            pinned = folder.pinTime >= 1;
            break;
        }
    }
    if (!pinned) co_return;
    co_await m_controller.setPinned(id, !*pinned);
    if (!guard) co_return;
    reportFailure();
}

// Passes the column's two positions on unchanged.
QCoro::Task<> ProjectPanel::reorder(int oldIndex, int newIndex) {
    auto guard = m_session.guard();
    co_await m_controller.reorderFolders(oldIndex, newIndex);
    if (!guard) co_return;
    reportFailure();
}

}  // namespace vorlane
