// The sidebar at 304 x 900: hovered, pinned and selected history rows, an open row menu, a
// project tree two levels deep, collapsed panels, keyboard focus, hover and press; the account bar
// and a history row reached by Tab and, apart, hovered.
#include "Checks.h"
#include "Shots.h"
#include "app/shell/sidebar/ChatSidebar.h"
#include "app/shell/sidebar/HistoryTile.h"
#include "app/shell/sidebar/SidebarGroupPanel.h"
#include "features/advisors/AdvisorCatalogue.h"
#include "features/projects/application/ProjectController.h"
#include "features/projects/domain/ProjectRepository.h"
#include "support/ListDestination.h"
#include "ui/kit/KitMenu.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/SmoothScrollController.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"
#include "ui/widgets/ViewSync.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <memory>

using namespace vorlane;
using namespace shots;

namespace {

// A fixed tree: two projects, one with a sub-project that has its own child.
class SceneFolders final : public ProjectRepository {
public:
    bool holdsUserData() const override { return true; }
    // Empty: the tree comes from folders() alone.
    QList<ConversationFolderDto> initialFolders() const override { return {}; }
    // An optional cannot be a coroutine's return type, so the coroutine is tree() and this only
    // wraps its task. done() and noSessions() serve the overrides below in the same way.
    std::optional<QCoro::Task<QList<ConversationFolderDto>>> folders() override { return tree(); }
    QCoro::Task<QList<ConversationFolderDto>> tree() {
        const auto folder = [](const char* id, const char* name, const char* parent) {
            ConversationFolderDto f;
            f.id = QString::fromLatin1(id);
            // Names are UTF-8 and would be garbled by fromLatin1, which is enough for the ids.
            f.folderName = QString::fromUtf8(name);
            f.parentId = QString::fromLatin1(parent);
            return f;
        };
        ConversationFolderDto market = folder("p1", "市场调研", "");
        ConversationFolderDto region = folder("p2", "华东区域", "p1");
        // Built from the innermost folder outwards: append takes the folder as it is at that
        // moment, so p3 has to be in region before region goes into market.
        region.children.append(folder("p3", "上海门店访谈", "p2"));
        market.children.append(region);
        ConversationFolderDto launch = folder("p4", "新品发布", "");
        launch.pinTime = 1'700'000'000'000;
        co_return QList<ConversationFolderDto>{launch, market};
    }
    // This and the other changing calls finish at once and leave the tree as it is, so every load
    // gives the same four folders.
    QCoro::Task<ConversationFolderDto> create(QString, std::optional<QString>) override {
        co_return ConversationFolderDto{};
    }
    QCoro::Task<> rename(QString, QString) override { co_return; }
    QCoro::Task<> remove(QString) override { co_return; }
    QCoro::Task<> setPinned(QString, bool) override { co_return; }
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

// Makes the values for building or updating a sidebar. `history` is both input and output: the
// caller owns the destination, the values hold only a raw pointer to it, and so it must outlive
// the sidebar's use of them.
ChatSidebarValues sceneValues(ProjectController* projects, AppDestination destination,
                              std::unique_ptr<test::ListDestination>& history) {
    // Static because the values keep a raw pointer to it, and all scenes can share one set.
    static const std::unique_ptr<Destinations> tiles = test::listDestinations();
    ChatSidebarValues v;
    v.destinations = tiles.get();
    v.width = 304;
    v.selectedAdvisorIndex = 1;
    v.advisors = vorlaneAdvisors();
    v.destination = destination;
    v.projectController = projects;
    // Callbacks that do nothing: a scene changes the destination only by passing new values to the
    // sidebar.
    v.onSelectAdvisor = [](int) {};
    v.onSelectDestination = [](AppDestination) {};
    v.onToggleSidebar = [] {};
    v.onOpenProfile = [] {};
    v.onExportHistory = [](QString) {};
    v.displayName = QStringLiteral("林晓 · Vorlane 团队");
    const auto row = [](const char* id, const char* title, bool open, bool pinned) {
        return SidebarHistoryEntry::forConversation(QString::fromLatin1(id),
                                                    QString::fromUtf8(title), open, pinned,
                                                    QString::fromLatin1(id) + QStringLiteral("-s"));
    };
    // shoot looks rows up by these ids: h1 for the menu, h3 for hover and focus, h4 for the press,
    // h5 as the scroll target. h1 and h5 are pinned and h2 is the open one, so a change here
    // changes what those pictures show.
    QList<SidebarHistoryEntry> entries = {
        row("h1", "季度经营分析会的要点整理", false, true),
        row("h2", "新品定价策略讨论", true, false),
        row("h3", "招聘 JD 初稿：高级产品经理（增长方向）", false, false),
        row("h4", "合同条款风险排查", false, false), row("h5", "品牌口号备选 20 条", false, true)};
    // Music tasks take the place of the conversations. The ids h1 to h3 stay, so Scene::row finds
    // them in the same way. QByteArrayView compares the characters of the id, where == on two char
    // pointers would compare addresses.
    if (destination == AppDestination::musicEmployee) {
        entries.clear();
        for (const char* id : {"h1", "h2", "h3"})
            entries.append(SidebarHistoryEntry::forMusicTask(QString::fromLatin1(id),
                                                             QStringLiteral("轻快的夏日海边吉他曲"),
                                                             QByteArrayView(id) == "h2"));
    }
    // Kept while the destination stays the same, otherwise replaced. Replacing frees the old
    // object, to which earlier values still point, so the new values must go to the sidebar right
    // away.
    if (!history || history->id() != destination)
        history = std::make_unique<test::ListDestination>(destination);
    history->setEntries(std::move(entries));
    v.history = history.get();
    return v;
}

// One sidebar in its own window with the data behind it. The order of the members matters: they
// are destroyed in reverse, so the window goes first and takes the sidebar with it while the
// controller and the history still exist.
struct Scene {
    std::unique_ptr<ProjectController> projects;
    std::unique_ptr<test::ListDestination> history;
    HostWindow window{QSize(304, 900)};
    // Owned by the window, as its child.
    ChatSidebar* sidebar = nullptr;

    explicit Scene(AppDestination destination = AppDestination::chat)
        : projects(std::make_unique<ProjectController>(std::make_shared<SceneFolders>())) {
        // Both calls block until their task is done, so the sidebar is built with the tree loaded
        // and p2 open. p2 lies inside p1 and holds p3, which puts the open folder in the middle of
        // the nesting.
        QCoro::waitFor(projects->load());
        QCoro::waitFor(projects->openFolder(QStringLiteral("p2")));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        sidebar = new ChatSidebar(sceneValues(projects.get(), destination, history), &window);
        layout->addWidget(sidebar);
        window.show();
        ViewSync::flushAll();
        settle(200);
    }
    // Null when the sidebar has no such row; callers test for it.
    HistoryTile* row(const char* id) {
        return window.findChild<HistoryTile*>(QStringLiteral("history-") + QLatin1String(id));
    }
};

// `target` reached by Tab, then under the pointer without the focus, each saved; the focus ring
// must tell the two apart along the target's edge.
void focusAndHover(QWidget& window, QWidget* target, int radius, const QString& name,
                   const QString& s) {
    // For the account bar, child() has already counted the missing widget.
    if (!target) return;
    // Focus that comes with the window's activation shows no ring: the window is active first.
    window.activateWindow();
    if (!waitFor([&] { return QApplication::activeWindow() == &window; }, 2000))
        fail("the window did not become active", name);
    // Up to 60 presses instead of the default 20, as a history row comes late in the Tab order.
    tabTo(window, target, 60);
    save(window, name + QStringLiteral("-focus-") + s, 300);
    // Taken while the target still has the focus. The next lines move the focus to the window, so
    // the second picture has the hover look and no ring.
    const QImage focused = logicalShot(window);
    window.setFocus(Qt::OtherFocusReason);
    hover(target, true);
    save(window, name + QStringLiteral("-hover-") + s, 300);
    const QImage hovered = logicalShot(window);
    hover(target, false);
    // Both pictures have to show the target in the same place, so nothing may scroll between them.
    checkFocusRing(focused, hovered, placeIn(target, &window), radius,
                   name + QStringLiteral("-focus-") + s);
}

void shoot(const SceneEnv& env) {
    const QString s = env.theme;
    {
        Scene scene;
        // The project panel shows the tree with one project open.
        scene.sidebar->update(
            sceneValues(scene.projects.get(), AppDestination::projectDocument, scene.history));
        // No picture is saved between the two updates. The destination changes each time, so
        // sceneValues makes a new history for both.
        scene.sidebar->update(
            sceneValues(scene.projects.get(), AppDestination::chat, scene.history));
        save(scene.window, QStringLiteral("sidebar-") + s);
        // Scrolled down to the tree and the history: a hovered, a pinned and a selected row.
        if (HistoryTile* last = scene.row("h5")) {
            // The wait lets the smooth scroll come to rest before the picture.
            scene.sidebar->scrollView()->ensureWidgetVisible(last, 0, 40);
            settle(600);
        }
        if (HistoryTile* row = scene.row("h3")) hover(row->tapArea(), true);
        save(scene.window, QStringLiteral("sidebar-history-") + s);
        if (HistoryTile* row = scene.row("h3")) hover(row->tapArea(), false);

        if (HistoryTile* row = scene.row("h1")) {
            hover(row->tapArea(), true);
            // Comes before openMenu: after the Tab presses of an earlier scene, such as those in
            // focusAndHover, the menu would otherwise open with a row highlighted.
            pointerPress();
            row->openMenu();
            if (row->menu())
                saveWithMenu(scene.window, row->menu(), QStringLiteral("sidebar-menu-") + s, 300);
            // Asked for again, because saving ran the event loop and the menu may have gone since.
            // It is a window of its own and is closed before the next picture.
            if (row->menu()) row->menu()->close();
            hover(row->tapArea(), false);
        }
        // Leaves the whole function and not just this block, so a variant run has no music menu
        // either.
        if (!env.full) return;

        // Keyboard focus in the search, with a query.
        if (auto* field =
                scene.window.findChild<QLineEdit*>(QStringLiteral("sidebar-history-search"))) {
            tabTo(scene.window, field);
            // Of the five titles only that of h2 contains this query.
            field->setText(QStringLiteral("策略"));
            save(scene.window, QStringLiteral("sidebar-focus-search-") + s, 200);
            // The query is removed before the next scenes, which need h4, a row it does not match.
            field->clear();
            scene.window.setFocus();
        }
        // Hover on an advisor tile; a press on a history row.
        scene.sidebar->scrollController()->jumpTo(0);
        if (auto* tile = scene.window.findChild<QWidget*>(QStringLiteral("advisor-tile-3")))
            hover(tile, true);
        save(scene.window, QStringLiteral("sidebar-hover-") + s, 300);
        if (HistoryTile* row = scene.row("h4")) {
            scene.sidebar->scrollView()->ensureWidgetVisible(row, 0, 200);
            settle(600);
            // The button stays down while the picture is taken; the position is in the tap area's
            // own coordinates.
            sendMouse(row->tapArea(), QEvent::MouseButtonPress, QPointF(120, 22));
            save(scene.window, QStringLiteral("sidebar-press-") + s, 200);
            // Released outside the row, at negative coordinates, so that the press does not end as
            // a click.
            sendMouse(row->tapArea(), QEvent::MouseButtonRelease, QPointF(-5, -5));
        }
        // Collapsed panels: advisors and employees.
        for (SidebarGroupPanel* panel :
             {scene.sidebar->advisorPanel(), scene.sidebar->employeePanel()}) {
            QWidget* header = panel->header();
            // A full click at the header's centre, which folds the panel; the 500 ms before the
            // picture give both panels time to close.
            sendMouse(header, QEvent::MouseButtonPress, QRectF(header->rect()).center());
            sendMouse(header, QEvent::MouseButtonRelease, QRectF(header->rect()).center());
        }
        save(scene.window, QStringLiteral("sidebar-collapsed-") + s, 500);
    }
    if (env.full) {
        // Keyboard focus against hover: the account bar and a history row.
        Scene scene;
        // A new scene, free of the scrolling, hover and folded panels left above. The radius is
        // that of the target's corners, 10 here and 18 for the row, and is used to check the ring
        // along its edge.
        focusAndHover(scene.window, child<QWidget>(scene.window, "open-account-settings"), 10,
                      QStringLiteral("sidebar-account"), s);
        if (HistoryTile* row = scene.row("h3")) {
            // Scrolled into view before focusAndHover starts, so the row is at rest when the two
            // pictures are compared.
            scene.sidebar->scrollView()->ensureWidgetVisible(row, 0, 200);
            settle(600);
            focusAndHover(scene.window, row->tapArea(), 18, QStringLiteral("sidebar-row"), s);
        }
    }
    {
        // A music destination: its rows offer only delete.
        Scene scene(AppDestination::musicEmployee);
        // h2 is the one task whose flag is set in sceneValues.
        if (HistoryTile* row = scene.row("h2")) {
            scene.sidebar->scrollView()->ensureWidgetVisible(row, 0, 200);
            settle(600);
            hover(row->tapArea(), true);
            pointerPress();
            row->openMenu();
            if (row->menu())
                saveWithMenu(scene.window, row->menu(), QStringLiteral("sidebar-music-menu-") + s,
                             300);
            // Closed before the scene's window is destroyed at the end of the block.
            if (row->menu()) row->menu()->close();
        }
    }
}

// The constructor does the registering; the object itself holds nothing. The group runs once per
// theme, and each run builds its scenes anew.
const SceneGroup group("sidebar", [](const SceneEnv& env) { shoot(env); });

}  // namespace
