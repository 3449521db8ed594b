/*
 * Tests the project panel of the sidebar by driving real widgets against a fake HTTP backend. Each
 * case builds a Scene, acts by click, key, menu or drag, and then checks three outlets: the
 * requests the fake recorded, the texts collected from the select callback, and the message bar.
 * Changes travel from the panel through the controller to the fake, and come back as a new tree
 * that the rows follow after ViewSync::flushAll. Cases note the request count before acting,
 * because building the Scene already sends requests of its own.
 */
#include "app/destinations/StudioDestinations.h"
#include "app/shell/sidebar/ProjectActionTile.h"
#include "app/shell/sidebar/ProjectFolderTile.h"
#include "app/shell/sidebar/ProjectPanel.h"
#include "app/shell/sidebar/SidebarGroupPanel.h"
#include "core/navigation/AppDestination.h"
#include "core/network/FolderApi.h"
#include "features/projects/application/ProjectController.h"
#include "features/projects/data/ApiProjectRepository.h"
#include "support/FakeEndpoints.h"
#include "support/ManualFrameClock.h"
#include "support/ViewProbe.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitMenu.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/ModalBarrier.h"
#include "ui/widgets/ReorderableColumn.h"
#include "ui/widgets/ViewSync.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// P pinned; A with A1, A1 with A1x; B. Flat: P A A1 A1x B.
const char* kTree =
    "{\"code\":0,\"data\":["
    "{\"id\":\"P\",\"folderName\":\"置顶项目\",\"pinTime\":100},"
    "{\"id\":\"A\",\"folderName\":\"甲\",\"sortOrder\":3,\"children\":["
    "{\"id\":\"A1\",\"folderName\":\"甲一\",\"parentId\":\"A\",\"children\":["
    "{\"id\":\"A1x\",\"folderName\":\"甲一子\",\"parentId\":\"A1\"}]}]},"
    "{\"id\":\"B\",\"folderName\":\"乙\",\"sortOrder\":1}]}";
// Only the data part: callers wrap it with okEnvelope. kFailure below is a complete body and goes
// out as it is, with status 500.
const char* kCreated = "{\"id\":\"N\",\"folderName\":\"新项目\"}";
const char* kFailure = "{\"code\":500,\"msg\":\"no\"}";

// A real controller over the fake backend, and the panel in a window of the sidebar's width.
struct Scene {
    // The order matters: sign-in and routes come first, then the load is awaited, so the
    // controller already holds the five projects when the panel is built. A case that needs other
    // answers replaces the routes afterwards.
    explicit Scene(AppDestination start = AppDestination::chat) {
        f.signIn();
        f.server.onApi("GET", "/conversationFolder/list", FakeBackend::json(200, kTree));
        // Opening or creating a project loads its sessions; an empty page of records answers that
        // for any project.
        f.server.onPrefix("GET", "/api/admin/session/",
                          FakeBackend::json(200, okEnvelope("{\"records\":[]}")));
        answerMutations(FakeBackend::json(200, okEnvelope(kCreated)));
        awaitTask(controller.load());
        // With side margins of 8 and 13, the panel gets 304 - 8 - 13 = 283 pixels.
        window.resize(304, 720);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(8, 6, 13, 6);
        // The layout hands the panel to the window, which deletes it unless a case has deleted it
        // first.
        panel = new ProjectPanel(controller, ProjectsDestination::sidebarTile());
        column->addWidget(panel);
        // The stretch takes the spare height, so the panel is not pulled to the full 720.
        column->addStretch(1);
        show(start);
        window.show();
        QVERIFY2(QTest::qWaitForWindowExposed(&window), "window not exposed");
        ViewSync::flushAll();
    }

    // POST, PUT and DELETE below the API answered by `handler`.
    void answerMutations(const FakeBackend::Handler& handler) {
        // The constructor installs a success for all three methods; cases call this again to swap
        // in a failure or a held answer before they act.
        for (const char* method : {"POST", "PUT", "DELETE"})
            f.server.onPrefix(method, "/api/admin/", handler);
    }

    // Plays the part of the shell: passes the panel the current page, the expanded flag and the
    // two callbacks. The callbacks only record, so a selection does not change the page by itself;
    // a case that wants the projects page calls show again. They capture this, so the Scene must
    // stay where it was built.
    void show(AppDestination d) {
        destination = d;
        panel->update(
            d == AppDestination::projectDocument, expanded, [this] { ++toggles; },
            [this] { selections << destinationText(AppDestination::projectDocument); });
        ViewSync::flushAll();
    }

    ProjectFolderTile* tile(const QString& id) const { return panel->tile(id); }

    // Requests sent since `first`, as "METHOD target" plus the body when there is one.
    QStringList requestsSince(int first) const {
        // `first` is a request count taken earlier, which is also the index of the next request to
        // arrive. With a count of 2 before the action, reading starts at all[2].
        QStringList out;
        const auto all = f.server.requests();
        for (std::size_t i = std::size_t(first); i < all.size(); ++i) {
            QString line = requestLine(all[i]);
            if (!all[i].body.empty()) line += u' ' + bodyText(all[i]);
            // Session loads follow an open or a create; they are not the flow's own calls.
            if (!line.startsWith(QStringLiteral("GET /api/admin/session/"))) out << line;
        }
        return out;
    }

    // Looks up a descendant of the window by object name and gives null when there is none. The
    // cases use that null as the sign that a dialog has gone.
    template <class W = QWidget>
    W* find(const QString& key) const {
        return window.findChild<W*>(key);
    }

    // Opens the row's menu and clicks the entry `suffix` ("-pin", "-child", ...).
    bool chooseFromMenu(const QString& id, const QString& suffix) {
        // Names are built from the id: "A1" with "-rename" looks for "project-menu-A1" and then
        // "project-menu-A1-rename". Each missing step returns false, so callers wrap the call in
        // QVERIFY. The entry is clicked directly, and any dialog it leads to is awaited by the
        // caller.
        auto* button = find<QAbstractButton>(QStringLiteral("project-menu-") + id);
        if (!button) return false;
        // The button shows under the pointer.
        const QPointF at(10, 10);
        // The enter event is sent straight to the tile, so the result does not depend on where the
        // real pointer is.
        QEnterEvent enter(at, at, tile(id)->mapToGlobal(at));
        QApplication::sendEvent(tile(id), &enter);
        if (!button->isVisible()) return false;
        button->click();
        auto* entry = find<QAbstractButton>(QStringLiteral("project-menu-") + id + suffix);
        // Finding the entry is not enough: the tile must also report an open menu.
        if (!entry || !tile(id)->openMenu()) return false;
        entry->click();
        return true;
    }

    QString messageBarText() const {
        // The lookup takes a non-const widget, while this method sees the window as const. No bar
        // gives an empty string, so a check against QString() means that no message is shown.
        MessageBar* bar =
            MessageBar::of(const_cast<QWidget*>(static_cast<const QWidget*>(&window)));
        return bar ? bar->text() : QString();
    }

    // Hidden labels are left out, so a text found here is one the user could see at that moment.
    QStringList labels() const {
        QStringList out;
        for (auto* label : window.findChildren<QLabel*>())
            if (label->isVisible()) out << label->text();
        return out;
    }

    // Declaration order is a lifetime rule: members die in reverse, so the window with its panel
    // goes first, then the controller the panel refers to, then the fixture whose folder API the
    // repository points at.
    ServicesFixture f;
    ProjectController controller{std::make_shared<ApiProjectRepository>(&f.services.folders())};
    QWidget window;
    ProjectPanel* panel = nullptr;
    AppDestination destination = AppDestination::chat;
    bool expanded = true;
    // Counts clicks on the heading; `selections` below keeps one text per call of the select
    // callback, so a double call shows as two entries.
    int toggles = 0;
    QStringList selections;
};

// A null point, which is also QPoint(0, 0), means the centre. To hit a corner, pass something like
// QPoint(3, 3). The widget must not be null.
void clickWidget(QWidget* w, QPoint at = {}) {
    if (at.isNull()) at = w->rect().center();
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
}

// Sends the event to `target` even when the point lies outside it, as a widget that holds the
// mouse during a drag would see it. `buttons` is the state after the event, hence NoButton for a
// release.
void sendMouse(QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
    const QPointF local = target->mapFromGlobal(QPointF(global));
    QMouseEvent event(type, local, QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Press on `grip`, move past the drag distance, then by `delta` in all, and release.
void dragBy(QWidget* grip, int delta) {
    // Taken once, in global coordinates: the grip may move with its row during the drag, and later
    // points must not shift with it.
    const QPoint start = grip->mapToGlobal(grip->rect().center());
    sendMouse(grip, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // A first step of 12 pixels in the direction of travel starts the drag; the next move goes to
    // the full distance. For delta -80 the offsets are -12, -80, and the release at -80.
    sendMouse(grip, QEvent::MouseMove, start + QPoint(0, delta < 0 ? -12 : 12), Qt::LeftButton);
    sendMouse(grip, QEvent::MouseMove, start + QPoint(0, delta), Qt::LeftButton);
    sendMouse(grip, QEvent::MouseButtonRelease, start + QPoint(0, delta), Qt::NoButton);
}

// Drags row `id` by its handle so that it lands at slot `to` (counted before it is taken out);
// false when the row has no handle.
bool dragRow(Scene& s, const QString& id, int to) {
    // Needs rows that are already laid out, since the distance comes from their geometry. After a
    // change in the number of rows, let the event loop run first.
    ReorderableColumn* column = s.panel->column();
    ProjectFolderTile* row = s.tile(id);
    QWidget* handle = row ? column->handle(row) : nullptr;
    if (!handle) return false;
    const QList<QWidget*> rows = column->rows();
    // The dragged row's centre ends just above the centre of the row now at `to`, or below the
    // last one.
    const int targetY = to < rows.size() ? rows.at(to)->geometry().center().y() - 4
                                         : rows.last()->geometry().center().y() + 4;
    // Only the difference between the two centres counts, so it does not matter where in the row
    // the handle sits.
    dragBy(handle, targetY - row->geometry().center().y());
    return true;
}

}  // namespace

// Qt Test runs each private slot as a case, once per row of the matching _data slot, with init
// before and cleanup after every run. Nothing but the motion preference is shared between runs.
class TestProjectPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Without motion, the selection reads 0.0 or 1.0 at once. The one case that needs the
    // animation switches it on for itself, and this puts it back for the next.
    void init() { m_motion.disabled = true; }
    void cleanup() {
        // Dialogs left open by a failing case.
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    }

    // Indents grow by 14 per level from 22: depth 1 gives 22 + 14 = 36, depth 2 gives 22 + 28 =
    // 50. The pinned row is the one without a drag handle, and its menu offers to unpin.
    void rowsAndIndent_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("indent");
        QTest::addColumn<bool>("handle");
        QTest::addColumn<QString>("pinLabel");
        QTest::newRow("pinned") << "P" << 0 << 22 << false << "取消置顶";
        QTest::newRow("top") << "A" << 0 << 22 << true << "置顶";
        QTest::newRow("depth 1") << "A1" << 1 << 36 << true << "置顶";
        QTest::newRow("depth 2") << "A1x" << 2 << 50 << true << "置顶";
        QTest::newRow("last") << "B" << 0 << 22 << true << "置顶";
    }
    void rowsAndIndent() {
        QFETCH(QString, id);
        QFETCH(int, depth);
        QFETCH(int, indent);
        QFETCH(bool, handle);
        QFETCH(QString, pinLabel);
        Scene s;
        QCOMPARE(s.panel->rowKeys(), (QStringList{"P", "A", "A1", "A1x", "B"}));
        auto* row = s.find<ProjectFolderTile>(QStringLiteral("project-") + id);
        QVERIFY(row);
        QCOMPARE(row, s.tile(id));
        QCOMPARE(row->row().depth, depth);
        QCOMPARE(row->height(), ProjectFolderTile::rowHeight);
        QCOMPARE(row->surfaceRect().left(), indent);
        // QRect::right() is left + width - 1, so the extra 1 is needed to get the true gap. In a
        // row 283 wide, a surface that ends 10 before the edge has right() = 272, and 283 - 272 -
        // 1 = 10.
        QCOMPARE(row->width() - row->surfaceRect().right() - 1, ProjectFolderTile::rightMargin);
        QVERIFY(row->handle()->x() > indent);
        QCOMPARE(row->row().dragIndex.has_value(), handle);
        // The tile has its handle widget in either case; the column gives it out only for a row
        // that may be dragged.
        QCOMPARE(s.panel->column()->handle(row), handle ? row->handle() : nullptr);
        // The menu button shows only under the pointer (or selected).
        QVERIFY(!row->menuButton()->isVisible());
        // Opens the menu directly, without the hover step that chooseFromMenu goes through.
        row->showMenu();
        KitMenu* menu = row->openMenu();
        QVERIFY(menu);
        QStringList entries;
        // Joining name and text into one string checks the names, labels and order of the entries
        // in a single comparison.
        for (auto* item : menu->items()) entries << item->objectName() + u'=' + item->text();
        const QString key = QStringLiteral("project-menu-") + id;
        QCOMPARE(entries, (QStringList{key + "-pin=" + pinLabel, key + "-child=新建子项目",
                                       key + "-rename=重命名", key + "-delete=删除"}));
        for (auto* item : menu->items())
            QCOMPARE(item->height(), ProjectFolderTile::menuItemHeight);
        menu->close();
    }

    // Rows must be updated, not rebuilt: an open menu belongs to its row widget and would vanish
    // with it. The pointers taken here are compared again after a rename and after a full reload.
    void rowsUpdateInPlace() {
        Scene s;
        ProjectFolderTile* a = s.tile(QStringLiteral("A"));
        ProjectFolderTile* b = s.tile(QStringLiteral("B"));
        a->showMenu();
        KitMenu* menu = a->openMenu();
        QVERIFY(menu);
        // Set up after the menu is open, so the widgets of the menu are not counted as new.
        ViewProbe probe(&s.window);
        // The fake answers this with project N, yet the row ends up as 乙改: the shown name comes
        // from the call, not from the answer.
        awaitTask(s.controller.rename(QStringLiteral("B"), QStringLiteral("乙改")));
        ViewSync::flushAll();
        QCOMPARE(s.tile(QStringLiteral("B")), b);
        QCOMPARE(b->row().name, QStringLiteral("乙改"));
        QCOMPARE(probe.created(), 0);
        // The open menu stays open, on its row.
        QCOMPARE(s.tile(QStringLiteral("A")), a);
        QCOMPARE(a->openMenu(), menu);
        QVERIFY(menu->isVisible());
        QVERIFY(s.find(QStringLiteral("project-menu-A-rename")));
        // A reset of the whole tree keeps the rows too.
        awaitTask(s.controller.load());
        ViewSync::flushAll();
        QCOMPARE(s.tile(QStringLiteral("A")), a);
        QCOMPARE(a->openMenu(), menu);
        QCOMPARE(probe.created(), 0);
        // A destination update without a change touches no row.
        probe.reset();
        // Same page, same flags: the update must be recognised as no change. The repaint forces
        // any pending painting before the count is read.
        s.show(AppDestination::chat);
        s.window.repaint();
        QCOMPARE(probe.created(), 0);
        menu->close();
    }

    // The new tree drops A with its children, turns B into a pinned row and adds Z. It covers a
    // removed row, a changed one and a new one in a single reload.
    void rowsFollowTheTree() {
        Scene s;
        const char* smaller =
            "{\"code\":0,\"data\":[{\"id\":\"B\",\"folderName\":\"乙\",\"pinTime\":5},"
            "{\"id\":\"Z\",\"folderName\":\"新\",\"sortOrder\":1}]}";
        ProjectFolderTile* b = s.tile(QStringLiteral("B"));
        QPointer<ProjectFolderTile> a = s.tile(QStringLiteral("A"));
        // Replaces the route set up by the Scene, so the next load gets the smaller tree.
        s.f.server.onApi("GET", "/conversationFolder/list", FakeBackend::json(200, smaller));
        awaitTask(s.controller.load());
        ViewSync::flushAll();
        QCOMPARE(s.panel->rowKeys(), (QStringList{"B", "Z"}));
        QCOMPARE(s.tile(QStringLiteral("B")), b);
        QVERIFY(b->row().pinned);
        QVERIFY(!b->row().dragIndex);
        QVERIFY(!s.panel->column()->handle(b));
        // Drag indexes count every row on screen, the pinned one included: B is 0 and Z is 1,
        // although Z is the first that can be dragged.
        QCOMPARE(s.tile(QStringLiteral("Z"))->row().dragIndex, std::optional<int>(1));
        QVERIFY(!s.tile(QStringLiteral("A")));
        // The panel forgets the row at once, but the widget is deleted later from the event loop.
        // The QPointer turns null then, so this has to wait.
        QTRY_VERIFY(!a);
    }

    // A drag of row i to slot j (counted before the row is taken out) asks the controller, which
    // sends the sort or refuses the move.
    void dragSorts_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("sent");  // the sort body, or "" for nothing
        QTest::addColumn<QString>("message");
        // body("B", "A", "before") gives {"currentId":"B","targetId":"A","position":"before"},
        // exactly as the request carries it.
        const auto body = [](const char* cur, const char* target, const char* pos) {
            return QStringLiteral("{\"currentId\":\"%1\",\"targetId\":\"%2\",\"position\":\"%3\"}")
                .arg(QString::fromLatin1(cur), QString::fromLatin1(target),
                     QString::fromLatin1(pos));
        };
        // Slot 1 is where A stands, so B goes before A. In the next row, slot 5 is past the last
        // row, so A goes after B.
        QTest::newRow("last to the top level's first")
            << "B" << 1 << body("B", "A", "before") << "";
        QTest::newRow("first below the last") << "A" << 5 << body("A", "B", "after") << "";
        // A1x is at depth 2 and slot 1 belongs to A at depth 0, so the move is refused. Slot 0 in
        // the next row belongs to the pinned P, and the refusal has the same text.
        QTest::newRow("onto another level") << "A1x" << 1 << ""
                                            << "项目只能在同一层级内排序";
        QTest::newRow("above a pinned one") << "B" << 0 << ""
                                            << "项目只能在同一层级内排序";
    }
    void dragSorts() {
        QFETCH(QString, id);
        QFETCH(int, to);
        QFETCH(QString, sent);
        QFETCH(QString, message);
        Scene s;
        const int before = s.f.server.requestCount();
        // The fake keeps returning the old tree after a sort, so a row found at another index
        // later would have been moved by the panel alone.
        const int from = int(s.panel->rowKeys().indexOf(id));
        QVERIFY(dragRow(s, id, to));
        if (sent.isEmpty()) {
            // Waits for the message first; once it is there the refusal has happened, and the
            // empty request list means something.
            QTRY_COMPARE(s.messageBarText(), message);
            QCOMPARE(s.requestsSince(before), QStringList());
        } else {
            // A successful sort is followed by a fresh load of the list: the new order is taken
            // from the server.
            QTRY_COMPARE(s.requestsSince(before),
                         (QStringList{"POST /api/admin/conversationFolder/sort " + sent,
                                      "GET /api/admin/conversationFolder/list"}));
            QCOMPARE(s.messageBarText(), QString());
        }
        // Nothing moved on screen by itself.
        ViewSync::flushAll();
        QCOMPARE(int(s.panel->rowKeys().indexOf(id)), from);
    }

    void pinnedRowHasNoHandle() {
        Scene s;
        const int before = s.f.server.requestCount();
        QVERIFY(!dragRow(s, QStringLiteral("P"), 4));
        // Its folder icon does not start a drag either: the press is a tap at most.
        ProjectFolderTile* pinned = s.tile(QStringLiteral("P"));
        // Uses the tile's own handle widget, because the column gives none for this row. The
        // distance of three rows would be more than enough to start a drag on any other.
        dragBy(pinned->handle(), 3 * ProjectFolderTile::rowHeight);
        QVERIFY(!s.panel->column()->isDragging());
        // Gives a late request or message time to appear. A session load caused by a tap would not
        // count, since requestsSince leaves those out.
        QTest::qWait(20);
        QCOMPARE(s.requestsSince(before), QStringList());
        QCOMPARE(s.messageBarText(), QString());
    }

    // The name dialog's flows over a fake that holds every change until released: the
    // destination changes only after the create completed, whatever its outcome.
    void nameFlows_data() {
        QTest::addColumn<QString>("start");   // "create", "child", "rename"
        QTest::addColumn<QString>("answer");  // how the dialog is left
        QTest::addColumn<QString>("text");    // typed into the field, replacing it
        QTest::addColumn<bool>("failing");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("prefill");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("selections");
        const QString create = "POST /api/admin/conversationFolder/create?folderName=";
        const QString list = "GET /api/admin/conversationFolder/list";
        const QStringList projects{"AppDestination.projectDocument"};
        // The typed spaces are trimmed before the name is encoded: " 新项目 " becomes nine UTF-8
        // bytes, %E6%96%B0 and so on, with no %20 around them.
        QTest::newRow("create") << "create"
                                << "confirm"
                                << " 新项目 " << false << "创建项目"
                                << "" << QStringList{create + "%E6%96%B0%E9%A1%B9%E7%9B%AE", list}
                                << projects;
        QTest::newRow("create by Enter") << "create"
                                         << "enter"
                                         << "X" << false << "创建项目"
                                         << "" << QStringList{create + "X", list} << projects;
        // A failed create is not followed by a list load, yet the projects page is still selected
        // once.
        QTest::newRow("create fails") << "create"
                                      << "confirm"
                                      << "X" << true << "创建项目"
                                      << "" << QStringList{create + "X"} << projects;
        QTest::newRow("child") << "child"
                               << "confirm"
                               << "C" << false << "创建子项目"
                               << "" << QStringList{create + "C&parentId=A", list} << projects;
        // The dialog starts with the current name. A rename sends a single PUT, loads no list and
        // leaves the page alone.
        QTest::newRow("rename") << "rename" << "confirm" << " 改名 " << false << "重命名项目"
                                << "甲一"
                                << QStringList{"PUT /api/admin/conversationFolder/A1?folderName="
                                               "%E6%94%B9%E5%90%8D"}
                                << QStringList{};
        // Five ways to leave the dialog for each of three starts, 15 rows, none of which may send
        // a request or select a page.
        for (const char* how : {"cancel", "close", "outside", "escape", "blank"}) {
            const QString answer = QString::fromLatin1(how);
            const QString text = answer == "blank" ? "   " : "X";
            QTest::newRow(qPrintable("create, " + answer))
                << "create" << answer << text << false << "创建项目"
                << "" << QStringList{} << QStringList{};
            QTest::newRow(qPrintable("child, " + answer))
                << "child" << answer << text << false << "创建子项目"
                << "" << QStringList{} << QStringList{};
            QTest::newRow(qPrintable("rename, " + answer))
                << "rename" << answer << text << false << "重命名项目"
                << "甲一" << QStringList{} << QStringList{};
        }
    }
    // One body serves all rows; `start` opens the dialog and `answer` leaves it. The title is not
    // fetched here because QTEST reads that column itself.
    void nameFlows() {
        QFETCH(QString, start);
        QFETCH(QString, answer);
        QFETCH(QString, text);
        QFETCH(bool, failing);
        QFETCH(QString, prefill);
        QFETCH(QStringList, requests);
        QFETCH(QStringList, selections);
        Scene s;
        // Must be in place before the click. The answer is held under "gate" until released, which
        // makes the time between request and answer observable.
        s.answerMutations(
            s.f.server.held("gate", failing ? FakeBackend::json(500, kFailure)
                                            : FakeBackend::json(200, okEnvelope(kCreated))));
        const int before = s.f.server.requestCount();
        if (start == "create") clickWidget(s.panel->createTile());
        if (start == "child")
            QVERIFY(s.chooseFromMenu(QStringLiteral("A"), QStringLiteral("-child")));
        if (start == "rename")
            QVERIFY(s.chooseFromMenu(QStringLiteral("A1"), QStringLiteral("-rename")));
        QTRY_VERIFY(s.find<QLineEdit>(QStringLiteral("project-name-field")));
        auto* field = s.find<QLineEdit>(QStringLiteral("project-name-field"));
        auto* title = s.find<QLabel>(QStringLiteral("project-dialog-title"));
        QVERIFY(title);
        QTEST(title->text(), "title");
        QCOMPARE(field->text(), prefill);
        // Replaces the prefilled name, so the rename rows send only the typed text.
        field->setText(text);
        if (answer == "confirm" || answer == "blank")
            clickWidget(s.find(QStringLiteral("project-dialog-confirm")));
        if (answer == "enter") QTest::keyClick(field, Qt::Key_Return);
        if (answer == "cancel") clickWidget(s.find(QStringLiteral("project-dialog-cancel")));
        if (answer == "close") clickWidget(s.find(QStringLiteral("project-dialog-close")));
        if (answer == "escape") QTest::keyClick(field, Qt::Key_Escape);
        if (answer == "outside") {
            auto* barrier = s.window.findChild<ModalBarrier*>();
            QVERIFY(barrier);
            // A point near the corner lies beside the dialog. The default centre would fall where
            // the dialog stands.
            clickWidget(barrier, QPoint(3, 3));
        }
        if (answer == "blank") {
            // A blank name keeps the dialog open; leave it with "取消".
            QTest::qWait(10);
            QVERIFY(s.find(QStringLiteral("project-name-field")));
            clickWidget(s.find(QStringLiteral("project-dialog-cancel")));
        }
        QTRY_VERIFY(!s.find(QStringLiteral("project-name-field")));
        if (!requests.isEmpty()) {
            // The first call waits at the fake; nothing else happened yet.
            QTRY_COMPARE(s.requestsSince(before), requests.mid(0, 1));
            QTest::qWait(20);
            QCOMPARE(s.selections, QStringList());
            s.f.server.release("gate");
        }
        QTRY_COMPARE(s.requestsSince(before), requests);
        QTRY_COMPARE(s.selections, selections);
        // The waits above pass as soon as the lists match, and for a cancelled dialog that is at
        // once. Comparing again 20 ms later catches a request or a selection that comes too late
        // or twice.
        QTest::qWait(20);
        QCOMPARE(s.requestsSince(before), requests);
        QCOMPARE(s.selections, selections);
        // A failed create opens the projects page and shows its failure, whichever page shows.
        if (failing) {
            // The text stays in the controller after the bar has shown it, so both can be checked.
            QCOMPARE(s.controller.errorMessage(), std::optional<QString>("项目创建失败"));
            QCOMPARE(s.messageBarText(), QStringLiteral("项目创建失败"));
        } else {
            QCOMPARE(s.messageBarText(), QString());
        }
    }

    void deleteFlow_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("requests");
        // Deleting sends one DELETE and no list load afterwards.
        QTest::newRow("confirm") << "confirm"
                                 << QStringList{"DELETE /api/admin/conversationFolder/A1"};
        for (const char* how : {"cancel", "close", "outside", "escape"})
            QTest::newRow(how) << QString::fromLatin1(how) << QStringList{};
    }
    void deleteFlow() {
        QFETCH(QString, answer);
        QFETCH(QStringList, requests);
        Scene s;
        const int before = s.f.server.requestCount();
        QVERIFY(s.chooseFromMenu(QStringLiteral("A1"), QStringLiteral("-delete")));
        QTRY_VERIFY(s.find(QStringLiteral("app-confirm-confirm")));
        QVERIFY(s.labels().contains(QStringLiteral("删除项目")));
        QVERIFY(
            s.labels().contains(QStringLiteral("确定要删除“甲一”吗？项目内会话将移至默认分组。")));
        if (answer == "confirm") clickWidget(s.find(QStringLiteral("app-confirm-confirm")));
        if (answer == "cancel") clickWidget(s.find(QStringLiteral("app-confirm-cancel")));
        if (answer == "close") clickWidget(s.find(QStringLiteral("app-confirm-close")));
        // The key goes to the cancel button because this dialog has no text field to send it to.
        if (answer == "escape")
            QTest::keyClick(s.find(QStringLiteral("app-confirm-cancel")), Qt::Key_Escape);
        if (answer == "outside") clickWidget(s.window.findChild<ModalBarrier*>(), QPoint(3, 3));
        QTRY_VERIFY(!s.find(QStringLiteral("app-confirm-confirm")));
        QTRY_COMPARE(s.requestsSince(before), requests);
        QTest::qWait(20);
        QCOMPARE(s.requestsSince(before), requests);
        QCOMPARE(s.selections, QStringList());
        // The row goes with the controller's tree, once the answer is in.
        const QStringList rows = requests.isEmpty() ? QStringList{"P", "A", "A1", "A1x", "B"}
                                                    : QStringList{"P", "A", "B"};
        // The comma expression flushes on every poll before the rows are read; its parentheses
        // keep the macro from taking the comma as an argument separator.
        QTRY_COMPARE((ViewSync::flushAll(), s.panel->rowKeys()), rows);
    }

    // Both rows click the same "-pin" entry; the pinned state of the project decides which
    // endpoint is called.
    void pinToggles_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("request");
        QTest::newRow("pinned: unpin") << "P"
                                       << "PUT /api/admin/conversationFolder/P/unpin";
        QTest::newRow("unpinned: pin") << "B"
                                       << "PUT /api/admin/conversationFolder/B/pin";
    }
    void pinToggles() {
        QFETCH(QString, id);
        QFETCH(QString, request);
        Scene s;
        const int before = s.f.server.requestCount();
        QVERIFY(s.chooseFromMenu(id, QStringLiteral("-pin")));
        // value(0) gives an empty string while nothing has been sent, so polling an empty list is
        // harmless. Requests after the first are not looked at.
        QTRY_COMPARE(s.requestsSince(before).value(0), request);
        QCOMPARE(s.selections, QStringList());
    }

    // A failure left in the controller's text shows in the message bar, on the projects page too.
    void failuresShow_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("onProjects");
        QTest::addColumn<QString>("message");
        // Five operations on two pages make ten rows. The expected text is the same on both pages.
        for (bool onProjects : {false, true}) {
            const char* where = onProjects ? ", on the projects page" : "";
            const auto text = [](const char* t) { return QString::fromUtf8(t); };
            QTest::newRow(qPrintable(QStringLiteral("rename") + where))
                << "rename" << onProjects << text("项目重命名失败");
            QTest::newRow(qPrintable(QStringLiteral("delete") + where))
                << "delete" << onProjects << text("项目删除失败");
            QTest::newRow(qPrintable(QStringLiteral("pin") + where))
                << "pin" << onProjects << text("项目置顶失败");
            QTest::newRow(qPrintable(QStringLiteral("unpin") + where))
                << "unpin" << onProjects << text("取消项目置顶失败");
            QTest::newRow(qPrintable(QStringLiteral("drag") + where))
                << "drag" << onProjects << text("项目排序失败");
        }
    }
    void failuresShow() {
        QFETCH(QString, op);
        QFETCH(bool, onProjects);
        QFETCH(QString, message);
        Scene s(onProjects ? AppDestination::projectDocument : AppDestination::chat);
        // Fails every change at once, without a gate; the lists loaded by the Scene are not
        // affected.
        s.answerMutations(FakeBackend::json(500, kFailure));
        const int before = s.f.server.requestCount();
        if (op == "rename") {
            QVERIFY(s.chooseFromMenu(QStringLiteral("A"), QStringLiteral("-rename")));
            QTRY_VERIFY(s.find(QStringLiteral("project-name-field")));
            // The name must not be blank, or the dialog would stay open and nothing would be sent.
            s.find<QLineEdit>(QStringLiteral("project-name-field"))->setText(QStringLiteral("R"));
            clickWidget(s.find(QStringLiteral("project-dialog-confirm")));
        }
        if (op == "delete") {
            QVERIFY(s.chooseFromMenu(QStringLiteral("A"), QStringLiteral("-delete")));
            QTRY_VERIFY(s.find(QStringLiteral("app-confirm-confirm")));
            clickWidget(s.find(QStringLiteral("app-confirm-confirm")));
        }
        if (op == "pin") QVERIFY(s.chooseFromMenu(QStringLiteral("B"), QStringLiteral("-pin")));
        // P is pinned, so the same entry as in the line above leads to the unpin call and its own
        // message.
        if (op == "unpin") QVERIFY(s.chooseFromMenu(QStringLiteral("P"), QStringLiteral("-pin")));
        // Slot 1 is a move the controller accepts, so the failure comes from the server and not
        // from the level rule.
        if (op == "drag") QVERIFY(dragRow(s, QStringLiteral("B"), 1));
        // Exactly one request: a failed change does not load the list again.
        QTRY_COMPARE(int(s.requestsSince(before).size()), 1);
        QTRY_VERIFY(s.controller.errorMessage().has_value());
        QTRY_COMPARE(s.messageBarText(), message);
        QTest::qWait(20);
        QCOMPARE(s.messageBarText(), message);
    }

    void tapOpensTheProjectsPage() {
        Scene s;
        // Starts with a value so that an empty result proves the callback ran and found no project
        // selected. Left empty from the start, it would prove nothing.
        std::optional<QString> openAtSelection = QStringLiteral("unset");
        // Replaces the callbacks of the Scene with one that also notes which project is selected
        // at the moment the page is asked for.
        s.panel->update(
            false, true, [] {},
            [&] {
                s.selections << destinationText(AppDestination::projectDocument);
                openAtSelection = s.controller.selectedFolderId();
            });
        const int before = s.f.server.requestCount();
        ProjectFolderTile* a = s.tile(QStringLiteral("A"));
        clickWidget(a, QPoint(a->width() / 2, a->height() / 2));
        QCOMPARE(s.selections, QStringList{"AppDestination.projectDocument"});
        QVERIFY(!openAtSelection);  // the page first, then the project
        QCOMPARE(s.controller.selectedFolderId(), std::optional<QString>("A"));
        // Counts raw requests, because requestsSince would hide the session load this case is
        // about.
        QTRY_COMPARE(s.f.server.requestCount(), before + 1);
        QVERIFY(requestLine(s.f.server.lastRequest())
                    .startsWith(QStringLiteral("GET /api/admin/session/user/folder/A/search")));
    }

    // Keyboard focus must do what the pointer does: show the menu button, open the project with
    // Return, and reach the button with Tab. The window has to be active, or the focus checks
    // cannot hold.
    void keyboardReachesRowAndMenu() {
        Scene s;
        s.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.window));
        ProjectFolderTile* b = s.tile(QStringLiteral("B"));
        b->setFocus(Qt::TabFocusReason);
        QVERIFY(b->menuButton()->isVisible());
        QTest::keyClick(b, Qt::Key_Return);
        QCOMPARE(s.selections, QStringList{"AppDestination.projectDocument"});
        QTRY_COMPARE(s.controller.selectedFolderId(), std::optional<QString>("B"));
        QTest::keyClick(b, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), b->menuButton());
        QVERIFY(b->menuButton()->isVisible());
        // With the focus on neither the row nor its button, the button hides again.
        b->menuButton()->clearFocus();
        QTRY_VERIFY(!b->menuButton()->isVisible());
    }

    // Other rows renamed and removed: the focused row is the same widget, keeps the focus and
    // drags at its new place.
    void focusedRowSurvivesOtherRowsChanging() {
        Scene s;
        s.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.window));
        ProjectFolderTile* b = s.tile(QStringLiteral("B"));
        QPointer<ProjectFolderTile> a1 = s.tile(QStringLiteral("A1"));
        b->setFocus(Qt::TabFocusReason);
        QVERIFY(b->hasFocus());
        // The rows are P 0, A 1, A1 2, A1x 3 and B 4.
        QCOMPARE(b->row().dragIndex, std::optional<int>(4));
        ViewProbe probe(&s.window);
        awaitTask(s.controller.rename(QStringLiteral("A"), QStringLiteral("甲改")));
        ViewSync::flushAll();
        QCOMPARE(s.tile(QStringLiteral("A"))->row().name, QStringLiteral("甲改"));
        QCOMPARE(s.tile(QStringLiteral("B")), b);
        QVERIFY(b->hasFocus());

        // Takes A1x along, so B moves up two places, from index 4 to 2, while its widget must stay
        // the same.
        awaitTask(s.controller.remove(QStringLiteral("A1")));
        ViewSync::flushAll();
        QCOMPARE(s.panel->rowKeys(), (QStringList{"P", "A", "B"}));
        QCOMPARE(s.tile(QStringLiteral("B")), b);
        QVERIFY(b->hasFocus());
        QCOMPARE(probe.created(), 0);
        // Removed rows are deleted through posted events; sending those now lets the next line
        // check that A1 is really gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!a1);
        QApplication::processEvents();  // the column lays out its three rows
        // B is now third: its handle reports index 2, so a drag above A sorts B before A.
        QCOMPARE(b->row().dragIndex, std::optional<int>(2));
        QCOMPARE(s.panel->column()->handle(b), b->handle());
        const int before = s.f.server.requestCount();
        // Uses the fresh layout: slot 1 is A's place, so the expected request puts B before A.
        QVERIFY(dragRow(s, QStringLiteral("B"), 1));
        QTRY_VERIFY(!s.requestsSince(before).isEmpty());
        QCOMPARE(s.requestsSince(before).first(),
                 QStringLiteral("POST /api/admin/conversationFolder/sort "
                                "{\"currentId\":\"B\",\"targetId\":\"A\",\"position\":"
                                "\"before\"}"));
    }

    // The controller keeps a selected project whichever page shows, but a row is marked only while
    // the projects page is the current one. The case goes from chat to the projects page, away to
    // another page and back.
    void selectedOnlyOnTheProjectsPage() {
        Scene s;
        awaitTask(s.controller.openFolder(QStringLiteral("A1")));
        ViewSync::flushAll();
        ProjectFolderTile* a1 = s.tile(QStringLiteral("A1"));
        QVERIFY(!a1->row().selected);
        QVERIFY(!a1->menuButton()->isVisible());
        s.show(AppDestination::projectDocument);
        QVERIFY(a1->row().selected);
        // Motion is off here, so the mark is complete at once. The menu button of a selected row
        // is visible without hover or focus.
        QCOMPARE(a1->selection(), 1.0);
        QVERIFY(a1->menuButton()->isVisible());
        for (const QString& other : {QStringLiteral("P"), QStringLiteral("A")})
            QVERIFY(!s.tile(other)->row().selected);
        s.show(AppDestination::imageEmployee);
        QVERIFY(!a1->row().selected);
        QCOMPARE(a1->selection(), 0.0);
        s.show(AppDestination::projectDocument);
        // Opening another project while the page shows moves the mark from A1 to B.
        awaitTask(s.controller.openFolder(QStringLiteral("B")));
        ViewSync::flushAll();
        QVERIFY(!a1->row().selected);
        QVERIFY(s.tile(QStringLiteral("B"))->row().selected);
    }

    void selectionComesInOver170ms() {
        // Both the motion setting and the clock come before the Scene, so its widgets run under
        // them from the start. Time then moves only through clock.advance.
        m_motion.disabled = false;
        ManualFrameClock clock;
        Scene s(AppDestination::projectDocument);
        ProjectFolderTile* b = s.tile(QStringLiteral("B"));
        awaitTask(s.controller.openFolder(QStringLiteral("B")));
        ViewSync::flushAll();
        QVERIFY(b->row().selected);
        QCOMPARE(b->selection(), 0.0);
        clock.advance(85);
        // 85 ms is half of 170, yet the value must already be above 0.5: the curve runs ahead of a
        // straight line.
        QVERIFY(b->selection() > 0.5 && b->selection() < 1.0);
        clock.advance(85);
        QCOMPARE(b->selection(), 1.0);
        s.show(AppDestination::chat);  // out at once
        QCOMPARE(b->selection(), 0.0);
    }

    // The click reaches the toggle callback, which here only counts. The case then sets the flag
    // itself and passes it back through show, since the expanded state is an input of the panel.
    void headingToggles() {
        Scene s;
        clickWidget(s.panel->groupPanel()->header());
        QCOMPARE(s.toggles, 1);
        s.expanded = false;
        s.show(AppDestination::chat);
        QVERIFY(!s.panel->groupPanel()->isExpanded());
    }

    // A flow still waiting when the panel goes does nothing afterwards.
    void panelGoneWhileWaiting_data() {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QString>("stage");  // "dialog" or "controller"
        // Three flows, each interrupted at two points, make six rows.
        for (const char* flow : {"create", "rename", "delete"})
            for (const char* stage : {"dialog", "controller"})
                QTest::newRow(qPrintable(QStringLiteral("%1 at the %2").arg(flow, stage)))
                    << QString::fromLatin1(flow) << QString::fromLatin1(stage);
    }
    void panelGoneWhileWaiting() {
        QFETCH(QString, flow);
        QFETCH(QString, stage);
        Scene s;
        // Held and failing on purpose: a flow that went on after the panel is gone would then
        // leave a message in the bar, or a selection in the create case.
        s.answerMutations(s.f.server.held("gate", FakeBackend::json(500, kFailure)));
        const int before = s.f.server.requestCount();
        const bool named = flow != "delete";
        const QString confirm = named ? QStringLiteral("project-dialog-confirm")
                                      : QStringLiteral("app-confirm-confirm");
        if (flow == "create") clickWidget(s.panel->createTile());
        if (flow == "rename")
            QVERIFY(s.chooseFromMenu(QStringLiteral("A"), QStringLiteral("-rename")));
        if (flow == "delete")
            QVERIFY(s.chooseFromMenu(QStringLiteral("A"), QStringLiteral("-delete")));
        QTRY_VERIFY(s.find(confirm));
        if (named) s.find<QLineEdit>(QStringLiteral("project-name-field"))->setText("X");
        if (stage == "dialog") {
            delete s.panel;
            s.panel = nullptr;
            // The dialog may or may not outlive the panel. If it is still there, confirming it
            // must close it without sending anything.
            if (QWidget* button = s.find(confirm)) clickWidget(button);
            QTRY_VERIFY(!s.find(confirm));
            QTest::qWait(30);
            QCOMPARE(s.requestsSince(before), QStringList());
        } else {
            clickWidget(s.find(confirm));
            QTRY_COMPARE(int(s.requestsSince(before).size()), 1);
            delete s.panel;
            s.panel = nullptr;
            s.f.server.release("gate");
            // The controller belongs to the Scene, not to the panel, so it still takes in the
            // answer and keeps the error text. That text must not reach the bar.
            QTRY_VERIFY(s.controller.errorMessage().has_value());
            QTest::qWait(30);
        }
        // The counterpart of the "create fails" row in nameFlows, where a living panel selects the
        // page and shows the message.
        QCOMPARE(s.selections, QStringList());
        QCOMPARE(s.messageBarText(), QString());
    }

private:
    FakeMotionPreference m_motion;
};

// Supplies main with a QApplication, which the widgets need. The moc include after it is required
// because a class with Q_OBJECT is declared in a source file.
QTEST_MAIN(TestProjectPanel)
#include "tst_projectpanel.moc"
