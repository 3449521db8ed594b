/*
 * Drives the memory management view through simulated clicks, menus and typed text, over a real
 * controller and repository that talk to a fake HTTP backend. A Scene registers the backend's
 * answers, opens the view in a window and offers helpers to search, open a row's menu and read
 * back the requests sent. A typical test opens the scene, notes the request count, acts, waits for
 * the controller to finish and the view to sync, then compares both the widgets and the requests
 * sent since that count. The search delay runs on a manual timer source, so its milliseconds are
 * exact, while network answers arrive through the real event loop and need the QTRY macros.
 */
#include "core/network/MemoryApi.h"
#include "features/memory/application/MemoryController.h"
#include "features/memory/data/ApiMemoryRepository.h"
#include "features/memory/presentation/MemoryGlyphs.h"
#include "features/memory/presentation/MemoryList.h"
#include "features/memory/presentation/MemoryManagementView.h"
#include "support/FakeEndpoints.h"
#include "support/ManualFrameClock.h"
#include "support/ManualTimerSource.h"
#include "support/ViewProbe.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitSwitch.h"
#include "ui/kit/KitText.h"
#include "ui/widgets/ModalBarrier.h"
#include "ui/widgets/ViewSync.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <memory>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// m3 conflicts with m1.
const char* kList =
    "{\"code\":0,\"data\":["
    "{\"id\":\"m1\",\"content\":\"用户偏好简洁的表达\",\"category\":\"偏好\","
    "\"createTime\":\"2026-07-23 10:20:00\"},"
    "{\"id\":\"m2\",\"content\":\"用户喜欢爵士乐\",\"category\":\"兴趣\","
    "\"createTime\":\"2026-07-21 14:30:00\"},"
    "{\"id\":\"m3\",\"content\":\"用户希望内容更详细\",\"category\":\"偏好\","
    "\"memoryStatus\":\"CONFLICT\",\"conflictWithId\":\"m1\",\"createTime\":\"2026-07-25 "
    "08:00:00\"},"
    "{\"id\":\"m4\",\"content\":\"用户经营一家门店\",\"category\":\"职业\","
    "\"createTime\":\"2026-07-03 08:00:00\"}]}";
// Its id differs from those in kList, so a view showing n1 cannot be showing entries from the
// default reply.
const char* kOther =
    "{\"code\":0,\"data\":[{\"id\":\"n1\",\"content\":\"另一个账户的记忆\","
    "\"createTime\":\"2026-01-02 00:00:00\"}]}";
// A successful reply with no entries, which is what brings up the empty texts instead of the list.
const char* kNone = "{\"code\":0,\"data\":[]}";
const char* kSettings = "{\"code\":0,\"data\":{\"memoryEnabled\":true,\"historyEnabled\":true}}";
const char* kOk = "{\"code\":0,\"data\":null}";
// The refusal is in the body's code. It is sent with HTTP status 200, so a test using it covers
// the handling of the code and not of a failed transfer.
const char* kRefused = "{\"code\":500,\"msg\":\"不行\"}";

// Holds the method as well as the path, because it is matched against lines built by Scene::sent.
// Cutting it off leaves just the query, or an empty string if there is none.
const QString kListPath = QStringLiteral("GET /api/admin/app-user-memory/list");

// Answers a correction with the memory as sent, keeping m1's time.
void answerCorrection(const httplib::Request& req, httplib::Response& res) {
    // Settling a conflict is also a PUT below the memory prefix, so it lands here too. It has no
    // content in its body, and reading one as the code below does would throw.
    if (req.path.ends_with("/resolve")) return FakeBackend::json(200, kOk)(req, res);
    // The id is what follows the last slash: "/api/admin/app-user-memory/m1" gives "m1".
    const std::string id = req.path.substr(req.path.rfind('/') + 1);
    const auto body = boost::json::parse(req.body).as_object();
    // An id other than m1 gets the time that kList gives m4. A test that corrects m2 or m3 would
    // therefore see its date change and would need a time of its own here.
    boost::json::object memory{
        {"id", id},
        {"content", body.at("content")},
        {"source", "user_correction"},
        {"createTime", id == "m1" ? "2026-07-23 10:20:00" : "2026-07-03 08:00:00"}};
    FakeBackend::json(
        200, boost::json::serialize(boost::json::object{{"code", 0}, {"data", memory}}))(req, res);
}

// A real controller over the fake backend, and the view in a window of the dialog's size.
struct Scene {
    // Routes are in place before the controller exists, and nothing is loaded until a view is
    // opened. A test can thus replace a route between building the scene and calling open, and the
    // first load already gets the new answer.
    explicit Scene(const char* list = kList) {
        f.signIn();
        f.server.onApi("GET", "/app-user-memory/list", FakeBackend::json(200, list));
        f.server.onApi("GET", "/app-user-memory/setting", FakeBackend::json(200, kSettings));
        f.server.onApi("PUT", "/app-user-memory/setting", FakeBackend::json(200, kOk));
        f.server.onApi("DELETE", "/app-user-memory/clear", FakeBackend::json(200, kOk));
        f.server.onPrefix("PUT", "/api/admin/app-user-memory/", answerCorrection);
        f.server.onPrefix("DELETE", "/api/admin/app-user-memory/", FakeBackend::json(200, kOk));
        controller = std::make_unique<MemoryController>(
            std::make_shared<ApiMemoryRepository>(&f.services.memory()));
    }

    // Opens the view and waits for its first load.
    void open(bool waitForTheLoad = true) {
        // The side margins leave the view 592 of the 640 pixels. The layout makes the view a child
        // of the window, so the window deletes it and the plain pointer kept here owns nothing.
        window.resize(640, 720);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(24, 20, 24, 20);
        view = new MemoryManagementView(controller.get());
        column->addWidget(view);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (waitForTheLoad) settle();
    }
    // Types `text` into the search field and waits for the load it starts.
    void searchFor(const QString& text) {
        // Counted before typing, so list requests from earlier loads do not add to the one awaited
        // below.
        const int before = f.server.requestCount();
        search()->setText(text);
        // Moves the clock by the whole delay at once. The text has to differ from what the field
        // holds: QLineEdit reports no change for equal text, no load would start and the wait for
        // one request would fail.
        timers.advance(MemoryManagementView::searchDelayMs);
        QTRY_COMPARE(listRequests(before).size(), 1);
        settle();
    }
    // Waits for the end of a load, not for its beginning: if none is running it goes straight on
    // to the flush. Callers must therefore have started the load already, as searchFor does by
    // first waiting for its request. The flush then applies pending view updates, so widgets can
    // be read right after.
    void settle() {
        QTRY_VERIFY(!controller->loading());
        ViewSync::flushAll();
    }

    // Looks through the whole widget tree below the window by object name and returns null if
    // there is no match. The tests use that null as the sign that a dialog is not open yet or has
    // closed again.
    template <class W = QWidget>
    W* find(const QString& key) const {
        return window.findChild<W*>(key);
    }
    QLineEdit* search() const { return find<QLineEdit>(QStringLiteral("memory-search-field")); }
    // Takes the window's stacked widget and returns its current page. Tests compare it with the
    // list by pointer, and with the loading or empty page by object name.
    QWidget* shownState() const { return window.findChild<QStackedWidget*>()->currentWidget(); }
    QString emptyText() const { return find<KitText>(QStringLiteral("memory-empty-text"))->text(); }
    // isVisible also needs the parents to be shown, so the answer means something only after open.
    bool errorShown() const { return find(QStringLiteral("memory-error-row"))->isVisible(); }

    // Requests after the first `from`, as "METHOD target" plus the body.
    QStringList sent(int from) const {
        // The argument is a value of requestCount taken earlier. With 4 requests at that moment,
        // index 4 is the first one reported, so the requests of the opening load stay out of the
        // result.
        QStringList out;
        const auto all = f.server.requests();
        for (std::size_t i = std::size_t(from); i < all.size(); ++i) {
            QString line = requestLine(all[i]);
            // A request without a body stays "DELETE target", with no blank at the end, so
            // expected strings can be written plainly.
            if (!all[i].body.empty()) line += u' ' + bodyText(all[i]);
            out << line;
        }
        return out;
    }
    // Reduces each list request to its query, such as "?content=a&orderBy=newest", and drops the
    // others. Tests that care about searching and sorting are then unaffected by settings or
    // deletion requests.
    QStringList listRequests(int from) const {
        QStringList out;
        for (const QString& line : sent(from))
            if (line.startsWith(kListPath)) out << line.mid(kListPath.size());
        return out;
    }

    // Opens the menu as a user would, through the row's own button, and asks the view for the menu
    // that resulted. Rows exist only near the visible part of a long list, so an entry that is
    // loaded but out of view gives null as well.
    KitMenu* openMenu(const QString& id) {
        MemoryRow* row = view->list()->rowFor(id);
        if (!row) return nullptr;
        row->actionsButton()->click();
        return view->openMenu();
    }
    // The entry is the object name of the menu button, such as "memory-menu-edit", and not its
    // label. A missing row or entry is reported as a failed check before the pointer is used.
    void choose(const QString& id, const char* entry) {
        KitMenu* menu = openMenu(id);
        QVERIFY(menu);
        auto* item = menu->findChild<QAbstractButton*>(QString::fromLatin1(entry));
        QVERIFY(item);
        item->click();
    }

    // The search delay runs on a clock the test moves.
    ManualTimerSource timers;
    // Members are destroyed from the last to the first: the window goes with the view inside it,
    // then the controller the view points to, then the backend services and at last the timers.
    // Moving the window above the controller would leave the view alive with a controller already
    // gone.
    ServicesFixture f;
    std::unique_ptr<MemoryController> controller;
    QWidget window;
    MemoryManagementView* view = nullptr;
};

QStringList menuLabels(KitMenu* menu) {
    QStringList out;
    for (auto* item : menu->items()) out << item->text();
    return out;
}

// Sends a press and a release through the widget's own mouse handling, so a disabled widget does
// not react, as with a real user. The widget must exist, which is why dialog buttons are waited
// for before they are clicked.
void clickAt(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

}  // namespace

// Tests that need the view build their own Scene, so a route replaced or a text typed in one does
// not carry over to the next. A slot ending in _data supplies the rows for the slot of the same
// name without that ending.
class TestMemoryView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_motion.disabled = true; }

    // The rows set the contract: a valid date, with a blank or a T before the time, becomes month
    // and day without leading zeros. Text that is no date comes back whole, and blank or absent
    // values give an empty string.
    void formatDate_data() {
        QTest::addColumn<std::optional<QString>>("createTime");
        QTest::addColumn<QString>("shown");
        QTest::newRow("space form") << std::optional<QString>("2026-07-23 10:20:00") << "7月23日";
        QTest::newRow("no leading zeros")
            << std::optional<QString>("2026-07-03 08:00:00") << "7月3日";
        QTest::newRow("T form") << std::optional<QString>("2026-12-01T23:59:59") << "12月1日";
        QTest::newRow("free text unchanged") << std::optional<QString>("上周") << "上周";
        // Month 13 and day 40 do not exist, so the text must come back complete with its time, and
        // not as a date made from its digits.
        QTest::newRow("not a date unchanged")
            << std::optional<QString>("2026-13-40 10:00:00") << "2026-13-40 10:00:00";
        QTest::newRow("blank") << std::optional<QString>("  ") << "";
        QTest::newRow("absent") << std::optional<QString>() << "";
    }
    void formatDate() {
        QFETCH(std::optional<QString>, createTime);
        QFETCH(QString, shown);
        QCOMPARE(formatMemoryDate(createTime), shown);
    }

    // The list area in the order: loading while empty, empty (two texts), the list.
    void listStates() {
        Scene s;
        // The answer is held on the server until released by its name, which keeps the first load
        // pending for as long as the checks below need.
        s.f.server.onApi("GET", "/app-user-memory/list",
                         s.f.server.held("list", FakeBackend::json(200, kList)));
        // Opening without waiting is required here: settle waits for the load to end, and that
        // cannot happen before the release further down.
        s.open(false);
        // Still loading: nothing came back yet.
        QTRY_VERIFY(s.controller->loading());
        ViewSync::flushAll();
        QCOMPARE(s.shownState()->objectName(), QStringLiteral("memory-loading"));
        QVERIFY(!s.find<QWidget>(QStringLiteral("memory-sort-button"))->isEnabled());
        s.f.server.release("list");
        s.settle();
        QCOMPARE(s.shownState(), s.view->list());
        // Newest first by creation time: 25, 23, 21 and 3 July. The reply lists them as m1, m2,
        // m3, m4, so this also shows that the reply's order is not what appears.
        QCOMPARE(s.view->list()->visibleIds(), (QStringList{"m3", "m1", "m2", "m4"}));
        QVERIFY(s.find<QWidget>(QStringLiteral("memory-sort-button"))->isEnabled());

        // A load with entries shown keeps the list.
        s.f.server.onApi("GET", "/app-user-memory/list",
                         s.f.server.held("again", FakeBackend::json(200, kNone)));
        // Types directly instead of calling searchFor, which would wait for a load that is held.
        s.search()->setText(QStringLiteral("爵士"));
        s.timers.advance(MemoryManagementView::searchDelayMs);
        QTRY_VERIFY(s.controller->loading());
        ViewSync::flushAll();
        QCOMPARE(s.shownState(), s.view->list());
        s.f.server.release("again");
        s.settle();
        // With the load finished and no entries, the page changes. The text depends on the search:
        // a filled one says nothing was found, and the cleared one below says there are no
        // memories.
        QCOMPARE(s.shownState()->objectName(), QStringLiteral("memory-empty-text"));
        QCOMPARE(s.emptyText(), QStringLiteral("未找到相关记忆"));

        s.searchFor(QString());
        QCOMPARE(s.emptyText(), QStringLiteral("暂无记忆"));
    }

    void theViewRowsFollowThePart() {
        Scene s;
        s.open();
        MemoryRow* conflict = s.view->list()->rowFor(QStringLiteral("m3"));
        MemoryRow* plain = s.view->list()->rowFor(QStringLiteral("m4"));
        QVERIFY(conflict && plain);
        QCOMPARE(conflict->height(), 53);
        QVERIFY(!conflict->conflictMarkerRect().isEmpty());
        QVERIFY(plain->conflictMarkerRect().isEmpty());
        QCOMPARE(conflict->actionsButton()->toolTip(), QStringLiteral("记忆操作"));
        const QPoint marker = conflict->conflictMarkerRect().center();
        // The event is sent straight to the row at the marker's centre and handled before
        // sendEvent returns, so the tooltip text can be read on the next line without hovering or
        // waiting.
        QHelpEvent help(QEvent::ToolTip, marker, conflict->mapToGlobal(marker));
        QApplication::sendEvent(conflict, &help);
        QCOMPARE(QToolTip::text(), QStringLiteral("与已有记忆冲突，等待确认"));
        QToolTip::hideText();
        // m1 comes directly after m3 in the list. Rows are 53 high and start 54 apart, which
        // leaves one pixel between them.
        QCOMPARE(s.view->list()->rowFor(QStringLiteral("m1"))->y() - conflict->y(), 54);
        QCOMPARE(plain->shownLines(), QStringList{"用户经营一家门店"});
        auto* sort = s.find<KitIconButton>(QStringLiteral("memory-sort-button"));
        // The arrow shows the present order, newest first, while the tooltip names the order a
        // click would switch to.
        QCOMPARE(sort->glyph(), memoryglyph::arrowDown);
        QCOMPARE(sort->toolTip(), QStringLiteral("切换为最早优先"));
        auto* memory = s.find<KitSwitch>(QStringLiteral("memory-enabled-switch"));
        QCOMPARE(memory->size(), QSize(39, 24));
        // Reads the switch as a screen reader would. The checked state comes from the settings
        // reply, where memoryEnabled is true.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(memory);
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("记忆提取和参考"));
        QVERIFY(a->state().checkable && a->state().checked);
        QVERIFY(!a->state().disabled);
    }

    // A long content shows on two lines, the second ending in an ellipsis.
    void longContentIsCutAfterTwoLines() {
        Scene s;
        s.open();
        // A copy is changed and handed to the list directly, so neither the controller nor the
        // server takes part and only the row's text layout is tested.
        MemoryEntryDto entry = s.controller->entries().at(0);
        // 400 full-width characters cannot fit on two lines of a window 640 pixels wide, whatever
        // the font on the test machine is likely to be.
        entry.content = QString(400, QChar(0x5B57));
        s.view->list()->updateEntry(entry);
        const QStringList lines = s.view->list()->rowFor(entry.id)->shownLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(1).endsWith(QChar(0x2026)));
    }

    void searchWaits300msAndSendsTheTextUntrimmed_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        // Blanks are sent as plus signs and the other characters as percent-encoded UTF-8. The
        // plus at each end of the value proves that the outer blanks were kept.
        QTest::newRow("text") << QStringLiteral(" 偏好 ")
                              << QStringLiteral("?content=+%E5%81%8F%E5%A5%BD+&orderBy=newest");
        QTest::newRow("blanks only")
            << QStringLiteral("  ") << QStringLiteral("?content=++&orderBy=newest");
    }
    void searchWaits300msAndSendsTheTextUntrimmed() {
        QFETCH(QString, text);
        QFETCH(QString, query);
        Scene s;
        s.open();
        const int before = s.f.server.requestCount();
        // Replaced after opening, so the search brings up an empty page and its text can be
        // checked at the end.
        s.f.server.onApi("GET", "/app-user-memory/list", FakeBackend::json(200, kNone));
        // Typed a character at a time, less than 300 ms apart.
        for (qsizetype n = 1; n <= text.size(); ++n) {
            // Each change starts the delay anew. The four characters of the first row move the
            // clock by 4 x 299 = 1196 ms in total, yet no single pause reaches 300.
            s.search()->setText(text.left(n));
            s.timers.advance(299);
        }
        // Gives the real event loop time to deliver a request that was sent too early, as the
        // manual clock does not run it.
        QTest::qWait(20);
        QCOMPARE(s.listRequests(before), QStringList());
        // Completes 299 + 1 = 300 ms since the last character, and the search is due.
        s.timers.advance(1);
        QTRY_COMPARE(s.listRequests(before), QStringList{query});
        s.settle();
        QTest::qWait(20);
        QCOMPARE(s.listRequests(before), QStringList{query});
        // Blanks are sent to the server as typed but do not count as a search in the message, so
        // the second row expects the text for having no memories.
        QCOMPARE(s.emptyText(), text.trimmed().isEmpty() ? QStringLiteral("暂无记忆")
                                                         : QStringLiteral("未找到相关记忆"));
    }

    void aClosedViewSendsNoPendingSearch() {
        Scene s;
        s.open();
        const int before = s.f.server.requestCount();
        s.search()->setText(QStringLiteral("偏好"));
        // Deleting a child widget also takes it out of its parent, so the window does not delete
        // it a second time. The scene's view pointer must not be used after this.
        delete s.view;
        // Goes past the 300 ms delay, so a search that had outlived the view would be sent now.
        s.timers.advance(400);
        QTest::qWait(20);
        QCOMPARE(s.sent(before), QStringList());
    }

    void clearButtonNeedsEntries_data() {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("memories") << QByteArray(kList) << QString() << true;
        QTest::newRow("no memories") << QByteArray(kNone) << QString() << false;
        QTest::newRow("a search that finds nothing") << QByteArray(kNone) << "爵士" << false;
    }
    void clearButtonNeedsEntries() {
        QFETCH(QByteArray, list);
        QFETCH(QString, search);
        QFETCH(bool, enabled);
        Scene s;
        s.open();
        QVERIFY(s.find(QStringLiteral("memory-clear-button"))->isEnabled());
        s.f.server.onApi("GET", "/app-user-memory/list",
                         FakeBackend::json(200, list.toStdString()));
        // The field is already empty after opening, and setting an empty text again would start no
        // load. The clock stands still between the two changes, so the "x" itself is not searched
        // for.
        if (search.isEmpty()) s.search()->setText(QStringLiteral("x"));
        s.searchFor(search);
        // Makes sure the load really had the outcome the row assumes before the button is judged
        // by it.
        QCOMPARE(s.controller->entries().isEmpty(), !enabled);
        QCOMPARE(s.find(QStringLiteral("memory-clear-button"))->isEnabled(), enabled);
    }

    void clearingAsksFirst_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void clearingAsksFirst() {
        QFETCH(bool, confirm);
        Scene s;
        s.open();
        const int before = s.f.server.requestCount();
        clickAt(s.find(QStringLiteral("memory-clear-button")));
        QTRY_VERIFY(s.find(QStringLiteral("app-confirm-confirm")));
        clickAt(s.find(confirm ? QStringLiteral("app-confirm-confirm")
                               : QStringLiteral("app-confirm-cancel")));
        QTRY_VERIFY(!s.find(QStringLiteral("app-confirm-confirm")));
        // Waits for the request that a confirmation sends, not for a time.
        const QStringList sent =
            confirm ? QStringList{"DELETE /api/admin/app-user-memory/clear"} : QStringList{};
        // For the cancelled row both lists are empty and this passes at once, so that case needs
        // the fixed wait further down.
        QTRY_COMPARE(s.sent(before), sent);
        QTRY_COMPARE(s.controller->entries().isEmpty(), confirm);
        if (!confirm) QTest::qWait(30);  // a cancelled one sends nothing later either
        s.settle();
        // Compared again after everything has settled: a confirmed clearing sends just the one
        // DELETE and does not fetch the list afterwards.
        QCOMPARE(s.sent(before), sent);
        QCOMPARE(s.shownState() == s.view->list(), !confirm);
    }

    void menuEntries_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("labels");
        // The two entries that settle a conflict come first, and only for a memory with the
        // conflict status. m1 is the other side of that conflict but has a plain menu.
        QTest::newRow("conflict") << "m3" << QStringList{"采用这条", "保留原记忆", "纠正", "删除"};
        QTest::newRow("plain") << "m1" << QStringList{"纠正", "删除"};
    }
    void menuEntries() {
        QFETCH(QString, id);
        QFETCH(QStringList, labels);
        Scene s;
        s.open();
        KitMenu* menu = s.openMenu(id);
        QVERIFY(menu);
        QCOMPARE(menuLabels(menu), labels);
        // 102 wide unless the settling entries need more.
        QVERIFY(menu->options().width);
        if (labels.size() == 2) QCOMPARE(*menu->options().width, 102);
        QVERIFY(*menu->options().width >= 102 && *menu->options().width <= 140);
        QCOMPARE(menu->options().itemHeight, 46);
        QCOMPARE(menu->options().openMs, 160);
        QCOMPARE(menu->options().closeMs, 90);
        menu->dismiss();
    }

    void settlingAConflict_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("action");
        QTest::newRow("accept") << "memory-menu-accept"
                                << "accept";
        // The menu's wording and the request differ here: keeping the old memory is sent as the
        // resolution "dismiss" of the new one.
        QTest::newRow("keep") << "memory-menu-keep"
                              << "dismiss";
    }
    void settlingAConflict() {
        QFETCH(QString, entry);
        QFETCH(QString, action);
        Scene s;
        s.open();
        // Puts a search in place first, since the point is that settling a conflict reloads
        // without it.
        s.searchFor(QStringLiteral("偏好"));
        const int before = s.f.server.requestCount();
        s.choose(QStringLiteral("m3"), entry.toLatin1().constData());
        // Three requests are expected: the PUT that settles the conflict and the fetches of list
        // and settings that follow it.
        QTRY_COMPARE(s.sent(before).size(), 3);
        s.settle();
        QStringList sent = s.sent(before);
        // Sorted because list and settings may arrive in either order. Alphabetically both GETs
        // come before the PUT, and list before setting.
        sent.sort();
        // The whole list again, whatever the search holds.
        QCOMPARE(sent, (QStringList{"GET /api/admin/app-user-memory/list?orderBy=newest",
                                    "GET /api/admin/app-user-memory/setting",
                                    "PUT /api/admin/app-user-memory/m3/resolve {\"resolution\":\"" +
                                        action + "\"}"}));
        // The field follows the list: it no longer shows the search, and sends nothing.
        ViewSync::flushAll();
        QCOMPARE(s.search()->text(), QString());
        // Emptying the field from code changes its text too. Moving the clock by the full delay
        // shows that this change did not leave a search waiting.
        s.timers.advance(MemoryManagementView::searchDelayMs);
        QTest::qWait(20);
        QCOMPARE(s.sent(before).size(), 3);
    }

    // Only a changed, non-blank text reaches the server.
    void correction_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("save");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("unchanged") << QStringLiteral("用户偏好简洁的表达") << true << QStringList{};
        QTest::newRow("unchanged but for blanks")
            << QStringLiteral("  用户偏好简洁的表达\n") << true << QStringList{};
        QTest::newRow("blanks") << QStringLiteral(" \n ") << true << QStringList{};
        QTest::newRow("cancelled") << QStringLiteral("别的") << false << QStringList{};
        // The leading blank is missing from the expected request: a correction is trimmed before
        // it is sent, unlike a search text.
        QTest::newRow("changed")
            << QStringLiteral(" 用户偏好直接的表达") << true
            << QStringList{
                   "PUT /api/admin/app-user-memory/m1 {\"content\":\"用户偏好直接的表达\"}"};
    }
    void correction() {
        QFETCH(QString, text);
        QFETCH(bool, save);
        QFETCH(QStringList, sent);
        Scene s;
        s.open();
        const int before = s.f.server.requestCount();
        s.choose(QStringLiteral("m1"), "memory-menu-edit");
        QTRY_VERIFY(s.find(QStringLiteral("memory-edit-field")));
        auto* field = s.find<QPlainTextEdit>(QStringLiteral("memory-edit-field"));
        QCOMPARE(field->toPlainText(), QStringLiteral("用户偏好简洁的表达"));
        QCOMPARE(field->placeholderText(), QStringLiteral("输入正确的事实"));
        // The memory's text has 9 characters, and the counter already includes them when the
        // dialog opens.
        QCOMPARE(s.find<KitText>(QStringLiteral("memory-edit-counter"))->text(),
                 QStringLiteral("9/500"));
        field->setPlainText(text);
        clickAt(s.find(save ? QStringLiteral("memory-edit-save")
                            : QStringLiteral("memory-edit-cancel")));
        // The dialog closes in each of these rows, also when saving has nothing to send. An
        // unchanged or blank text is not treated as an error.
        QTRY_VERIFY(!s.find(QStringLiteral("memory-edit-field")));
        QTRY_COMPARE(s.sent(before), sent);
        // For rows that expect no request the comparison above passes immediately. The pause lets
        // a late or repeated request show up before the final one.
        QTest::qWait(30);
        QCOMPARE(s.sent(before), sent);
    }

    void correctionFieldKeeps500Characters() {
        Scene s;
        s.open();
        s.choose(QStringLiteral("m1"), "memory-menu-edit");
        QTRY_VERIFY(s.find(QStringLiteral("memory-edit-field")));
        auto* field = s.find<QPlainTextEdit>(QStringLiteral("memory-edit-field"));
        // The memory being edited is short, so the limit of 500 applies and the last 100
        // characters are cut. A memory that is already over the limit behaves differently, as the
        // next test shows.
        field->setPlainText(QString(600, u'a'));
        QCOMPARE(field->toPlainText().size(), 500);
        QCOMPARE(s.find<KitText>(QStringLiteral("memory-edit-counter"))->text(),
                 QStringLiteral("500/500"));
        QTest::keyClick(field, Qt::Key_Escape);
        QTRY_VERIFY(!s.find(QStringLiteral("memory-edit-field")));
    }

    // A memory longer than the field's limit shows whole: saved unedited it sends nothing, and an
    // edit that leaves it past the limit is refused with the count over the limit, not cut.
    void correctionOfALongMemory_data() {
        QTest::addColumn<QString>("edit");  // "" = unedited
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("unedited") << "" << true << "600/500" << QStringList{};
        // One character added to 600 gives 601, which the field keeps and the counter reports, but
        // saving is refused.
        QTest::newRow("edited past the limit") << "append" << false << "601/500" << QStringList{};
        QTest::newRow("edited within the limit")
            << "shorten" << true << "4/500"
            << QStringList{"PUT /api/admin/app-user-memory/m1 {\"content\":\"" + QString(4, u'记') +
                           "\"}"};
    }
    void correctionOfALongMemory() {
        QFETCH(QString, edit);
        QFETCH(bool, closes);
        QFETCH(QString, counter);
        QFETCH(QStringList, sent);
        const QString content(600, u'记');
        // Builds a reply with a single memory of 600 characters. The string is declared before the
        // scene and so outlives it.
        const std::string list = "{\"code\":0,\"data\":[{\"id\":\"m1\",\"content\":\"" +
                                 content.toStdString() +
                                 "\",\"createTime\":\"2026-07-23 10:20:00\"}]}";
        Scene s(list.c_str());
        s.open();
        const int before = s.f.server.requestCount();
        s.choose(QStringLiteral("m1"), "memory-menu-edit");
        QTRY_VERIFY(s.find(QStringLiteral("memory-edit-field")));
        auto* field = s.find<QPlainTextEdit>(QStringLiteral("memory-edit-field"));
        QCOMPARE(field->toPlainText(), content);
        // The unedited row matches neither condition and leaves the field untouched.
        if (edit == u"append") field->setPlainText(content + u'记');
        if (edit == u"shorten") field->setPlainText(QString(4, u'记'));
        QCOMPARE(s.find<KitText>(QStringLiteral("memory-edit-counter"))->text(), counter);
        clickAt(s.find(QStringLiteral("memory-edit-save")));
        if (!closes) {
            // Refused: the dialog stays with the text as typed.
            QTest::qWait(30);
            QVERIFY(s.find(QStringLiteral("memory-edit-field")));
            QCOMPARE(field->toPlainText().size(), 601);
            // Cancelling closes the refused dialog, so the waits below hold for all three rows.
            clickAt(s.find(QStringLiteral("memory-edit-cancel")));
        }
        QTRY_VERIFY(!s.find(QStringLiteral("memory-edit-field")));
        QTRY_COMPARE(s.sent(before), sent);
        QTest::qWait(30);
        QCOMPARE(s.sent(before), sent);
    }

    // A correction lays out and repaints only its own row.
    void aCorrectionRendersOnlyItsRow() {
        Scene s;
        s.open();
        // Let the opening's own layouts and moves land before anything is counted.
        ViewSync::flushAll();
        // Runs pending events and paints the window once, so the counts taken next and the probe
        // start from a view at rest.
        QApplication::processEvents();
        s.window.repaint();
        MemoryList* list = s.view->list();
        QHash<QString, int> layouts;
        for (const QString& id : list->visibleIds()) layouts[id] = list->rowFor(id)->layouts();
        // The probe reports paints by object name, so the two rows to be compared need names of
        // their own.
        list->rowFor(QStringLiteral("m1"))->setObjectName(QStringLiteral("row-m1"));
        list->rowFor(QStringLiteral("m2"))->setObjectName(QStringLiteral("row-m2"));
        ViewProbe probe(&s.window);
        // The correction goes through the controller without a dialog, whose opening would create
        // widgets and repaint rows. The fake answer keeps m1's creation time, so the row also
        // keeps its place in the list.
        awaitTask(s.controller->update(QStringLiteral("m1"), QStringLiteral("用户偏好直接的表达")));
        ViewSync::flushAll();
        QApplication::processEvents();
        QCOMPARE(probe.created(), 0);
        QCOMPARE(list->rowFor(QStringLiteral("m1"))->shownLines(),
                 QStringList{"用户偏好直接的表达"});
        QVERIFY(probe.paintsOf(QStringLiteral("row-m1")) >= 1);
        QCOMPARE(probe.paintsOf(QStringLiteral("row-m2")), 0);
        for (const QString& id : list->visibleIds()) {
            // The corrected row may be laid out exactly once more, and the others not at all.
            const int extra = id == u"m1" ? 1 : 0;
            QCOMPARE(list->rowFor(id)->layouts(), layouts.value(id) + extra);
        }
    }

    void aFailedDeletionShowsTheErrorRowAndRetryReloads() {
        Scene s;
        s.open();
        // Replaces the deletion answer after the first load, so the refusal concerns the deletion
        // alone.
        s.f.server.onPrefix("DELETE", "/api/admin/app-user-memory/",
                            FakeBackend::json(200, kRefused));
        QVERIFY(!s.errorShown());
        // The fake route ignores the query and returns the full list, so m2 is still there to
        // delete. The search matters later, when the retry has to repeat it.
        s.searchFor(QStringLiteral("用户"));
        const int before = s.f.server.requestCount();
        s.choose(QStringLiteral("m2"), "memory-menu-delete");
        QTRY_VERIFY(s.find(QStringLiteral("app-confirm-confirm")));
        clickAt(s.find(QStringLiteral("app-confirm-confirm")));
        QTRY_VERIFY(s.controller->errorMessage().has_value());
        ViewSync::flushAll();
        // A refused deletion does not reload by itself; the DELETE is the only request until the
        // retry button is clicked.
        QCOMPARE(s.sent(before), QStringList{"DELETE /api/admin/app-user-memory/m2"});
        QVERIFY(s.errorShown());
        // The row shows a fixed text and not the message in the server's reply.
        QCOMPARE(s.find<KitText>(QStringLiteral("memory-error-text"))->text(),
                 QStringLiteral("加载失败，请稍后重试"));
        QVERIFY(s.view->list()->rowFor(QStringLiteral("m2")));

        clickAt(s.find(QStringLiteral("memory-retry-button")));
        s.settle();
        // Retrying loads the list with the search and order in force. It does not send the
        // deletion again.
        QCOMPARE(s.listRequests(before), QStringList{"?content=%E7%94%A8%E6%88%B7&orderBy=newest"});
        QVERIFY(!s.errorShown());
        // Not emptied first.
        QCOMPARE(s.shownState(), s.view->list());
    }

    void deletionAsksFirst() {
        Scene s;
        s.open();
        const int before = s.f.server.requestCount();
        s.choose(QStringLiteral("m2"), "memory-menu-delete");
        QTRY_VERIFY(s.find(QStringLiteral("app-confirm-cancel")));
        clickAt(s.find(QStringLiteral("app-confirm-cancel")));
        QTRY_VERIFY(!s.find(QStringLiteral("app-confirm-cancel")));
        QTest::qWait(30);
        QCOMPARE(s.sent(before), QStringList{});
        s.choose(QStringLiteral("m2"), "memory-menu-delete");
        QTRY_VERIFY(s.find(QStringLiteral("app-confirm-confirm")));
        clickAt(s.find(QStringLiteral("app-confirm-confirm")));
        // Either sign is enough, since the controller may already have dropped the entry while the
        // view has not synced yet. The settle below brings both in line before the ids are
        // compared.
        QTRY_VERIFY(!s.view->list()->rowFor(QStringLiteral("m2")) ||
                    s.controller->entries().size() == 3);
        s.settle();
        QCOMPARE(s.view->list()->visibleIds(), (QStringList{"m3", "m1", "m4"}));
    }

    void switchesIgnoreTapsWhileSaving() {
        Scene s;
        // Holding the answer keeps the save in progress, so the taps below fall into that time.
        s.f.server.onApi("PUT", "/app-user-memory/setting",
                         s.f.server.held("save", FakeBackend::json(200, kOk)));
        s.open();
        auto* memory = s.find<KitSwitch>(QStringLiteral("memory-enabled-switch"));
        auto* history = s.find<KitSwitch>(QStringLiteral("history-enabled-switch"));
        const int before = s.f.server.requestCount();
        clickAt(memory);
        // Checked without waiting: the click itself must mark the save as running, or a quick
        // second tap could get through.
        QVERIFY(s.controller->savingSettings());
        ViewSync::flushAll();
        // The switch already shows the new value while the answer is held back.
        QVERIFY(!memory->isChecked());
        // Both switches are disabled, as one request carries both settings. A change to the other
        // during the save would be a second, overlapping request.
        QVERIFY(!memory->isEnabled() && !history->isEnabled());
        clickAt(history);
        clickAt(memory);
        // One request for three clicks. The body checked below holds the first click's value, with
        // history left as it was.
        QTRY_COMPARE(s.f.server.requestCount(), before + 1);
        s.f.server.release("save");
        QTRY_VERIFY(!s.controller->savingSettings());
        ViewSync::flushAll();
        QVERIFY(memory->isEnabled() && history->isEnabled());
        QCOMPARE(s.sent(before), QStringList{"PUT /api/admin/app-user-memory/setting "
                                             "{\"memoryEnabled\":false,\"historyEnabled\":true}"});
        QVERIFY(!memory->isChecked());
        QVERIFY(history->isChecked());
    }

    void setControllerLoadsTheNewOne() {
        Scene s;
        s.open();
        s.f.server.onApi("GET", "/app-user-memory/list", FakeBackend::json(200, kOther));
        // Leaves a text in the field that the next controller has to take over in its first load.
        s.searchFor(QStringLiteral("记忆"));
        auto other = std::make_unique<MemoryController>(
            std::make_shared<ApiMemoryRepository>(&s.f.services.memory()));
        const int before = s.f.server.requestCount();
        s.view->setController(other.get());
        QCOMPARE(s.view->controller(), other.get());
        // Taking a new controller starts its load at once, without the search delay; the manual
        // clock is not moved here.
        QVERIFY(other->loading());
        QTRY_VERIFY(!other->loading());
        ViewSync::flushAll();
        QCOMPARE(s.listRequests(before), QStringList{"?content=%E8%AE%B0%E5%BF%86&orderBy=newest"});
        QCOMPARE(s.view->list()->visibleIds(), QStringList{"n1"});
        // The former controller is no longer followed.
        s.f.server.onApi("GET", "/app-user-memory/list", FakeBackend::json(200, kList));
        awaitTask(s.controller->load());
        ViewSync::flushAll();
        QCOMPARE(s.view->list()->visibleIds(), QStringList{"n1"});
        // The second controller was declared after the scene and is destroyed before it. Detaching
        // it first keeps the view from holding a pointer to a destroyed controller.
        s.view->setController(nullptr);
    }

    void sortButtonFlipsTheOrder() {
        Scene s;
        s.open();
        // With a search in place, the request below can show that sorting keeps it and changes
        // just the order.
        s.searchFor(QStringLiteral("a"));
        const int before = s.f.server.requestCount();
        clickAt(s.find(QStringLiteral("memory-sort-button")));
        s.settle();
        auto* sort = s.find<KitIconButton>(QStringLiteral("memory-sort-button"));
        QCOMPARE(sort->glyph(), memoryglyph::arrowUp);
        QCOMPARE(sort->toolTip(), QStringLiteral("切换为最新优先"));
        QCOMPARE(s.listRequests(before), QStringList{"?content=a&orderBy=oldest"});
    }

    // Rows exist only for what is in view, and move with the list.
    void aLongListKeepsRowsForTheViewOnly() {
        std::string json = "{\"code\":0,\"data\":[";
        for (int i = 0; i < 5000; ++i) {
            // Puts a comma before each entry but the first, as JSON allows none at the end.
            if (i) json += ',';
            json += "{\"id\":\"k" + std::to_string(i) + "\",\"content\":\"记忆 " +
                    std::to_string(i) + "\",\"createTime\":\"2026-01-01T00:00:00\"}";
        }
        json += "]}";
        Scene s(json.c_str());
        s.open();
        MemoryList* list = s.view->list();
        QCOMPARE(list->entries().size(), 5000);
        const int rows = list->rowWidgets();
        // The limit follows the visible height: at the 54-pixel row spacing a 540-pixel viewport
        // would allow 10 + 4 = 14 widgets for 5000 entries.
        QVERIFY2(rows <= list->viewport()->height() / MemoryList::pitch + 4,
                 qPrintable(QString::number(rows)));
        // Away from the top a row above the view joins: the pool then stays as it is.
        list->scrollToIndex(1000);
        QApplication::processEvents();
        const int pool = list->rowWidgets();
        QVERIFY(pool <= rows + 1);
        ViewProbe probe(&s.window);
        // Jumps 1500 entries further. No widget may be created for it, so the rows already there
        // must be given new entries.
        list->scrollToIndex(2500);
        QApplication::processEvents();
        QCOMPARE(probe.created(), 0);
        QCOMPARE(list->rowWidgets(), pool);
        const QString top = list->visibleIds().value(0);
        int index = -1;
        for (qsizetype i = 0; i < list->entries().size(); ++i)
            if (list->entries().at(i).id == top) index = int(i);
        // Leaves room for where exactly the list places entry 2500, but rules out a top row left
        // over from the earlier position.
        QVERIFY(index >= 2400);
        // A row's place follows from its index and the scroll value. At a spacing of 54, entry
        // 2500 begins at 135000, and a scroll value of 134990 puts it at y = 10.
        QCOMPARE(list->rowFor(top)->y(),
                 index * MemoryList::pitch - list->verticalScrollBar()->value());
    }

private:
    // Lives as long as the test object, so motion turned off in initTestCase stays off for the
    // tests that follow.
    FakeMotionPreference m_motion;
};

// Provides a main function with a QApplication, which the widgets need. The include after it is
// required because the Q_OBJECT class is declared in a .cpp file, and leaving it out breaks the
// build.
QTEST_MAIN(TestMemoryView)
#include "tst_memoryview.moc"
