// The sidebar's project panel: a tree two levels deep with a pinned and a selected project, a
// hovered row, an open row menu, the "新建" row under the pointer and the panel collapsed.
#include "Shots.h"
#include "app/destinations/StudioDestinations.h"
#include "app/shell/sidebar/ProjectActionTile.h"
#include "app/shell/sidebar/ProjectFolderTile.h"
#include "app/shell/sidebar/ProjectPanel.h"
#include "features/projects/application/ProjectController.h"
#include "features/projects/domain/ProjectRepository.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitMenu.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/ViewSync.h"

#include <QPainter>
#include <QVBoxLayout>

#include <memory>

using namespace vorlane;
using namespace shots;

namespace {

// Builds one node together with its subtree. Inner calls run first, so a child does not know its
// parent yet; the parent sets parentId on its direct children. "brand-visual" thus gets "brand",
// and "brand-visual-logo" gets "brand-visual", while top-level projects keep the default.
ConversationFolderDto folder(const char* id, const char* name, qint64 sortOrder, qint64 pinTime = 0,
                             QList<ConversationFolderDto> children = {}) {
    ConversationFolderDto f;
    f.id = QString::fromLatin1(id);
    f.folderName = QString::fromUtf8(name);
    f.sortOrder = sortOrder;
    f.pinTime = pinTime;
    f.children = std::move(children);
    for (auto& child : f.children) child.parentId = f.id;
    return f;
}

// A fixed tree; edits are accepted and change nothing.
class SceneRepository final : public ProjectRepository {
public:
    bool holdsUserData() const override { return true; }
    // Starts empty, so the tree can only come from folders(), and a non-empty list in the
    // controller proves that loading worked.
    QList<ConversationFolderDto> initialFolders() const override { return {}; }
    // The optional is always filled here. The coroutine is a separate function because co_return
    // needs a Task as the return type, not an optional around one.
    std::optional<QCoro::Task<QList<ConversationFolderDto>>> folders() override { return tree(); }
    QCoro::Task<QList<ConversationFolderDto>> tree() {
        co_return QList<ConversationFolderDto>{
            folder("pinned", "年度经营分析", 1, 1700000000000),
            folder("brand", "品牌升级方案", 5, 0,
                   {folder("brand-visual", "视觉识别与物料", 2, 0,
                           {folder("brand-visual-logo", "标志提案与一个很长很长的项目名称", 1)}),
                    folder("brand-voice", "品牌语调", 1)}),
            folder("launch", "新品上市", 3),
            folder("hr", "招聘计划", 1),
        };
    }
    QCoro::Task<ConversationFolderDto> create(QString, std::optional<QString>) override {
        co_return ConversationFolderDto{};
    }
    QCoro::Task<> rename(QString, QString) override { co_return; }
    QCoro::Task<> remove(QString) override { co_return; }
    QCoro::Task<> setPinned(QString, bool) override { co_return; }
    // An engaged optional with a task that finishes at once reports the edit as done; nullopt
    // would carry no task at all.
    std::optional<QCoro::Task<>> sort(QString, QString, QString) override { return done(); }
    std::optional<QCoro::Task<>> moveSession(QString, std::optional<QString>) override {
        return done();
    }
    std::optional<QCoro::Task<QList<ProjectSessionItem>>> searchSessions(
        QString, std::optional<QString>, std::optional<QString>) override {
        return noSessions();
    }

private:
    static QCoro::Task<> done() { co_return; }
    static QCoro::Task<QList<ProjectSessionItem>> noSessions() { co_return {}; }
};

// A strip of the sidebar: the `surface` ground and its margins (8 left, 13 right).
class SidebarStrip : public QWidget {
public:
    // Of the 304 width, the margins take 8 and 13, which leaves 283 for the panel.
    SidebarStrip() {
        resize(304, 620);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(8, 12, 13, 12);
        m_column = column;
    }
    QVBoxLayout* column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The palette is looked up at each paint, so the ground follows the theme in force at that
        // moment.
        painter.fillRect(rect(), AppPalette::of(this).surface);
    }

private:
    QVBoxLayout* m_column;
};

void projectPanelScenes(const SceneEnv& env) {
    const QString& s = env.theme;
    // Declared before the strip, so it is destroyed after the panel that was built on it.
    ProjectController controller(std::make_shared<SceneRepository>());
    auto loading = controller.load();
    // Progress is watched through the controller, not by awaiting the task. The project can be
    // opened only once the tree is there.
    if (!waitFor([&] { return !controller.folders().isEmpty(); })) fail("no project tree");
    auto opening = controller.openFolder(QStringLiteral("brand-visual"));
    waitFor([&] { return !controller.loadingSessions(); });

    SidebarStrip strip;
    bool expanded = true;
    // Created without a parent; addWidget hands it to the strip, which deletes it.
    auto* panel = new ProjectPanel(controller, ProjectsDestination::sidebarTile());
    strip.column()->addWidget(panel);
    strip.column()->addStretch(1);
    // Declared before it is assigned because the toggle callback inside the lambda calls refresh
    // again.
    std::function<void()> refresh;
    const auto select = [] {};
    refresh = [&] {
        // Passes the panel its whole state each time. The toggle callback flips expanded and comes
        // back here, so the local variable stays the one source of that state.
        panel->update(
            true, expanded,
            [&] {
                expanded = !expanded;
                refresh();
            },
            select);
    };
    refresh();
    strip.show();
    ViewSync::flushAll();
    save(strip, QStringLiteral("projectpanel-tree-") + s, 450);

    if (ProjectFolderTile* row = panel->tile(QStringLiteral("launch"))) {
        hover(row, true);
        save(strip, QStringLiteral("projectpanel-hover-") + s, 150);
        pointerPress();
        row->showMenu();
        saveWithMenu(strip, row->openMenu(), QStringLiteral("projectpanel-menu-") + s);
        // Asked for again because the menu may have closed by now, in which case the result is
        // null.
        if (KitMenu* menu = row->openMenu()) menu->close();
        hover(row, false);
    } else {
        fail("no row", QStringLiteral("launch"));
    }
    if (ProjectFolderTile* pinned = panel->tile(QStringLiteral("pinned"))) {
        pointerPress();
        pinned->showMenu();
        // The menu is opened and closed in every run, but its picture is saved only in a full one.
        if (env.full)
            saveWithMenu(strip, pinned->openMenu(),
                         QStringLiteral("projectpanel-menu-pinned-") + s);
        if (KitMenu* menu = pinned->openMenu()) menu->close();
    }
    if (env.full) {
        hover(panel->createTile(), true);
        save(strip, QStringLiteral("projectpanel-create-hover-") + s, 200);
        hover(panel->createTile(), false);
    }

    // Collapses through the same variable and refresh that the toggle callback uses, without
    // needing a click on the header.
    expanded = false;
    refresh();
    save(strip, QStringLiteral("projectpanel-collapsed-") + s, 450);
}

const SceneGroup group("projectpanel", projectPanelScenes);

}  // namespace
