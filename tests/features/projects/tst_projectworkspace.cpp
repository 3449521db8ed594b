// The projects page over a real project controller and the fake backend: its states, the search
// debounce, the category tabs, the grid of cards, the move dialog, and opening a card in the real
// main window.
#include "app/shell/ChatPage.h"
#include "app/shell/Destination.h"
#include "app/shell/DestinationTransition.h"
#include "core/async/Spawn.h"
#include "features/advisors/AdvisorCatalogue.h"
#include "features/chat/application/ChatController.h"
#include "features/projects/application/ProjectController.h"
#include "features/projects/data/ApiProjectRepository.h"
#include "features/projects/presentation/ProjectWorkspace.h"
#include "features/projects/presentation/ProjectWorkspaceParts.h"
#include "features/projects/presentation/SessionGridLayout.h"
#include "support/FakeEndpoints.h"
#include "support/KeyboardWalk.h"
#include "support/MainWindowFixture.h"
#include "support/ManualFrameClock.h"
#include "support/ManualTimerSource.h"
#include "support/ViewProbe.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitSearchField.h"
#include "ui/kit/KitText.h"
#include "ui/widgets/ElidedText.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/ModalBarrier.h"
#include "ui/widgets/ViewSync.h"
#include "ui/widgets/WorkspaceHeader.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

// Depth 2: 市场 > 品牌 > 视觉 & 物料, 市场 > 渠道; 财务; 置顶项目 pinned.
// Flat: P M A1 A1x A2 B.
const char* kTree = R"({"code":0,"data":[
  {"id":"M","folderName":"市场","sortOrder":3,"children":[
    {"id":"A1","folderName":"品牌","parentId":"M","sortOrder":2,"children":[
      {"id":"A1x","folderName":"视觉 & 物料","parentId":"A1"}]},
    {"id":"A2","folderName":"渠道","parentId":"M","sortOrder":1}]},
  {"id":"B","folderName":"财务","sortOrder":2},
  {"id":"P","folderName":"置顶项目","pinTime":100}]})";
// The answer for any project other than A1 in answerSessions; the "empty project" row of states
// opens B and meets it.
const char* kNoRecords = "{\"code\":0,\"data\":{\"records\":[]}}";
// The answer to a move unless a test puts another in its place.
const char* kOk = "{\"code\":0,\"data\":null}";
// Sent with HTTP status 200, so only the code inside the envelope says that the move was refused.
// The error the user sees is the page's own text, not this msg.
const char* kRefused = "{\"code\":500,\"msg\":\"不行\"}";

// Needs more than two lines at the card width of about 253 px, which is what makes gridLayout's
// ellipsis appear.
const QString kLongTitle = QStringLiteral(
    "一个很长很长的会话标题，它在卡片里放不下两行，于是第二行的末尾用省略号收起，后面还有更多的字");

// A session search answer with `items` as its records.
std::string records(std::initializer_list<boost::json::object> items) {
    // The elements of an initializer_list are const, so each object is copied into the array, not
    // moved.
    boost::json::array list;
    for (const boost::json::object& item : items) list.push_back(item);
    return okEnvelope(boost::json::serialize(boost::json::object{{"records", list}}));
}

// Four conversations of 品牌: s2 pinned, s3 with a long title, s4 without a conversation id.
std::string brandRecords() {
    // The names come from customName or from sessionName, so both fields are exercised. The
    // pinTime of s2 is a quoted string here, while the pinned folder in kTree carries a bare
    // number.
    return records({
        {{"id", "s1"},
         {"conversationId", "c-s1"},
         {"customName", "季度复盘"},
         {"assistantType", "ORVS"}},
        {{"id", "s2"},
         {"conversationId", "c-s2"},
         {"sessionName", "品牌定位"},
         {"pinTime", "1700000000000"}},
        {{"id", "s3"}, {"conversationId", "c-s3"}, {"customName", kLongTitle.toStdString()}},
        {{"id", "s4"}, {"sessionName", "没有会话号"}},
    });
}

// The same project answered again: s2 renamed and first, s3 and s4 gone.
std::string brandAgain() {
    // s2 comes back without a pinTime, so its kept card must also drop the pin it showed before.
    return records({
        {{"id", "s2"}, {"conversationId", "c-s2"}, {"sessionName", "新名字"}},
        {{"id", "s1"},
         {"conversationId", "c-s1"},
         {"customName", "季度复盘"},
         {"assistantType", "ORVS"}},
    });
}

// A tree of 品牌 and 40 more projects.
std::string manyProjects() {
    // A1 keeps its id, so that answerSessions still serves its conversations, but it is a root
    // here and has no children. The tree holds 41 projects in all.
    boost::json::array tree{boost::json::object{{"id", "A1"}, {"folderName", "品牌"}}};
    for (int i = 0; i < 40; ++i)
        tree.push_back(boost::json::object{{"id", "F" + std::to_string(i)},
                                           {"folderName", "项目" + std::to_string(i)}});
    return okEnvelope(boost::json::serialize(tree));
}

// The main window's project: a new conversation of a known advisor, one of an advisor the
// roster does not know, and one already in the chat list.
std::string mainWindowRecords(const std::string& code) {
    // k3 carries c1, the conversation that MainWindow already lists, so opening it must select
    // that entry and add no second one. RETIRED stands for the code outside the roster; the other
    // two take the caller's code.
    return records({
        {{"id", "k1"},
         {"conversationId", "c-new"},
         {"customName", "新会话"},
         {"assistantType", code}},
        {{"id", "k2"},
         {"conversationId", "c-old"},
         {"customName", "旧军师"},
         {"assistantType", "RETIRED"}},
        {{"id", "k3"},
         {"conversationId", "c1"},
         {"customName", "季度总结"},
         {"assistantType", code}},
    });
}

// The page over a real controller in a 900 px window (a 784 px column), the tree loaded.
struct Scene {
    // Members are destroyed in reverse order, and the order here matters: the window goes first
    // together with the page it owns, then the controller the page points to, then the fixture
    // whose services the controller's repository uses.
    ManualTimerSource timers;
    FakeMotionPreference motion;
    ServicesFixture f;
    // Built in the constructor body, once the fake answers are in place; the page gets only a raw
    // pointer to it.
    std::unique_ptr<ProjectController> controller;
    QWidget window;
    // Owned by the window. The QPointer turns null when a test deletes the page, so tests can drop
    // it early without the window deleting it again.
    QPointer<ProjectWorkspace> page;
    // Filled by the page's open callback, one entry for each conversation opened, so a double
    // opening shows as two entries.
    QList<ProjectSessionItem> opened;
    int toggles = 0;

    Scene() {
        // Set before any widget exists, so that no animation has to finish before a test looks at
        // the page.
        motion.disabled = true;
        f.signIn();
        // The answers have to be registered before the load at the end of the constructor, which
        // asks for the tree at once.
        f.server.onApi("GET", "/conversationFolder/list", FakeBackend::json(200, kTree));
        answerSessions(FakeBackend::json(200, brandRecords()));
        f.server.onPrefix("PUT", "/api/admin/session/user/", FakeBackend::json(200, kOk));
        controller = std::make_unique<ProjectController>(
            std::make_shared<ApiProjectRepository>(&f.services.folders()));
        // Waits for the tree, but opens no project: a test that calls show() straight away sees
        // the page with nothing chosen.
        awaitTask(controller->load());
    }

    // 品牌's conversations through `brand`; every other project has none.
    void answerSessions(FakeBackend::Handler brand) {
        // A later call takes over from the earlier one, which lets a test change the answer
        // between two loads of the same project.
        f.server.onPrefix("GET", "/api/admin/session/user/folder/",
                          [brand](const httplib::Request& req, httplib::Response& res) {
                              // The slashes on both sides keep the match to A1 itself: a path with
                              // /folder/A1x/ does not contain /folder/A1/ and gets the empty list.
                              if (req.path.find("/folder/A1/") != std::string::npos)
                                  return brand(req, res);
                              FakeBackend::json(200, kNoRecords)(req, res);
                          });
    }
    // Returns only when the load has ended. A test that wants to look at the page during a load
    // uses spawn with a held answer instead, since awaiting a held answer would wait for a release
    // that comes later in the same function.
    void openProject(const QString& id) { awaitTask(controller->openFolder(id)); }

    // The page is created here and not in the constructor, so whatever a test does to the
    // controller beforehand is the state the page starts from. A failed QVERIFY inside returns
    // from this helper only, not from the calling test.
    void show(bool sidebarVisible = true, QSize size = {900, 800}) {
        window.resize(size);
        page = new ProjectWorkspace(
            controller.get(), [this] { ++toggles; }, sidebarVisible,
            [this](ProjectSessionItem item) { opened << item; }, &window);
        // The window has no layout, so the page gets its size by hand and would not follow a later
        // resize of the window.
        page->setGeometry(QRect(QPoint(), size));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        settle();
    }
    // Order matters: the load must end before its view updates can be flushed, and the flush must
    // come before the events are processed, so that the layout and paint requests it posts are
    // handled too. With no load running the first step passes at once.
    void settle() {
        QTRY_VERIFY(!controller->loadingSessions());
        ViewSync::flushAll();
        QCoreApplication::processEvents();
    }

    template <class W = QWidget>
    W* find(const QString& key) const {
        // Searches the whole window, not just the page, because the move dialog sits on the
        // window. Gives null when no widget has that name and type.
        return window.findChild<W*>(key);
    }
    SessionCard* card(const QString& id) const {
        return find<SessionCard>(QStringLiteral("project-session-card-") + id);
    }
    KitSearchField* field() const {
        return find<KitSearchField>(QStringLiteral("project-search-field"));
    }
    FilterTab* tab(const QString& key) const {
        return find<FilterTab>(QStringLiteral("project-tab-") + key);
    }
    // Joins every selected tab instead of stopping at the first, so two tabs selected together
    // would read "all orvs" and fail the comparison with a single key.
    QString selectedTab() const {
        QStringList out;
        for (const char* key : {"all", "orvs", "szyg"})
            if (tab(QString::fromLatin1(key))->isSelected()) out << QString::fromLatin1(key);
        return out.join(u' ');
    }
    // The ids in the page's own order, so a comparison checks both which cards exist and how they
    // are ordered.
    QString cards() const { return page->cardIds().join(u' '); }
    // Null while no dialog is open; tests wait for null to know that a dialog has closed.
    ModalBarrier* barrier() const { return window.findChild<ModalBarrier*>(); }
    // The click only starts the opening, so the dialog is waited for. The events processed
    // afterwards let it be laid out before a test measures it or clicks inside it.
    void openMoveDialog(const QString& id) {
        auto* move = find<QAbstractButton>(QStringLiteral("project-session-move-") + id);
        QVERIFY(move);
        QTest::mouseClick(move, Qt::LeftButton);
        QTRY_VERIFY(find(QStringLiteral("project-move-dialog")));
        QCoreApplication::processEvents();
    }

    // The session searches sent after the first `from`, as "keyword|category" ("-": left out).
    QStringList searches(int from) const {
        // The caller passes the request count it read before the action, so requests from the
        // setup are not counted.
        QStringList out;
        const auto all = f.server.requests();
        for (std::size_t i = std::size_t(from); i < all.size(); ++i) {
            const QUrl url(QString::fromStdString(all[i].target));
            // Loads of the project tree and moves also reach the server; only a GET whose path
            // ends in /search is a session search.
            if (all[i].method != "GET" || !url.path().endsWith(u"/search")) continue;
            const QUrlQuery q(url);
            // Tells a missing parameter from an empty one: ?keyword=abc gives "abc|-", while a
            // keyword sent empty would give "|-" and fail a test that expects "-|-".
            const auto value = [&q](const char* key) {
                const QString k = QString::fromLatin1(key);
                return q.hasQueryItem(k) ? q.queryItemValue(k, QUrl::FullyDecoded)
                                         : QStringLiteral("-");
            };
            out << value("keyword") + u'|' + value("businessCategory");
        }
        return out;
    }
    QStringList moves(int from) const {
        QStringList out;
        const auto all = f.server.requests();
        // Any PUT counts as a move, and the whole request line is kept, so both a wrong target and
        // a stray second request show up.
        for (std::size_t i = std::size_t(from); i < all.size(); ++i)
            if (all[i].method == "PUT") out << requestLine(all[i]);
        return out;
    }
};

// The main window over the program's controllers: one conversation c1 in the chat list, the
// project tree loaded, without motion.
struct MainWindow : MainWindowFixture {
    MainWindow()
        : MainWindowFixture({{1280, 800},
                             {listedConversation(QStringLiteral("s1"), QStringLiteral("c1"),
                                                 QStringLiteral("季度总结"))},
                             [](MainWindowFixture& x) {
                                 // The tree answer has to be registered before the load that asks
                                 // for it, and the load is awaited so that a test can open a
                                 // project straight away.
                                 x.motion.disabled = true;
                                 x.f.server.onApi("GET", "/conversationFolder/list",
                                                  FakeBackend::json(200, kTree));
                                 awaitTask(x.controllers->projects().load());
                             }}) {}
};

// The event goes to the widget itself, whatever may lie over it. Where the widget under the
// pointer matters, as in openCard, the click goes through the window instead.
void clickCentre(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

}  // namespace

// Each test builds its own Scene or MainWindow, with its own backend and controller, so the tests
// can run alone or in any order. A function ending in _data supplies the rows for the test of the
// same name, which runs once for each row.
class TestProjectWorkspace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test and each data row, so a bar raised by one row does not
    // stand in the next.
    void init() { MessageBar::hide(nullptr); }

    // What the page shows for the controller's state.
    void states_data() {
        QTest::addColumn<QString>("project");  // "" none
        QTest::addColumn<bool>("held");        // the session load still running
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("searchable");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shown");   // the empty text, or the cards in order
        QTest::addColumn<QString>("pinned");  // cards showing the pin
        // Having no project and having an empty project share the same body and differ only in the
        // text, the title and whether the search field is enabled.
        QTest::newRow("no project") << "" << false << "项目文档" << false << "project-empty"
                                    << "请先选择项目"
                                    << "";
        // While loading, only the title, the field and the body are compared; the last two columns
        // stay empty and are not read.
        QTest::newRow("loading") << "A1" << true << "品牌" << true << "project-loading"
                                 << ""
                                 << "";
        QTest::newRow("empty project") << "B" << false << "财务" << true << "project-empty"
                                       << "暂无记录"
                                       << "";
        QTest::newRow("cards, one pinned") << "A1" << false << "品牌" << true << "project-grid"
                                           << "s1 s2 s3 s4"
                                           << "s2";
    }
    void states() {
        QFETCH(QString, project);
        QFETCH(bool, held);
        QFETCH(QString, title);
        QFETCH(bool, searchable);
        QFETCH(QString, body);
        QFETCH(QString, shown);
        QFETCH(QString, pinned);
        Scene s;
        // The held answer must replace the normal one before the project is opened, or the load
        // would finish and the spinner could not be observed.
        if (held)
            s.answerSessions(s.f.server.held("sessions", FakeBackend::json(200, brandRecords())));
        s.show();
        // Started without waiting, since a held load ends only after the release further down.
        if (!project.isEmpty()) spawn(s.controller->openFolder(project));
        if (held) {
            // settle() cannot be used here, as it waits for the load to end; the view updates are
            // flushed by hand instead.
            QTRY_VERIFY(s.controller->loadingSessions());
            ViewSync::flushAll();
        } else {
            s.settle();
        }
        QCOMPARE(s.find<ElidedText>(QStringLiteral("project-title"))->text(), title);
        QCOMPARE(s.field()->isEnabled(), searchable);
        QCOMPARE(s.page->shownBody()->objectName(), body);
        // The page header keeps its fixed title in every row; only the title above the cards
        // follows the project.
        QCOMPARE(s.page->header()->title(), QStringLiteral("项目文档"));
        if (body == u"project-empty") {
            QCOMPARE(s.find<KitText>(QStringLiteral("project-empty-text"))->text(), shown);
        } else if (body == u"project-grid") {
            QCOMPARE(s.cards(), shown);
            QStringList pins;
            // isVisibleTo asks whether the icon would show if the window did, so a card scrolled
            // out of sight still counts by its own state.
            for (const QString& id : s.page->cardIds())
                if (s.card(id)->pinIcon()->isVisibleTo(&s.window)) pins << id;
            QCOMPARE(pins.join(u' '), pinned);
        }
        // Lets the same load finish and checks that the page leaves the spinner for the grid,
        // which also leaves no request held when the scene is torn down.
        if (held) {
            s.f.server.release("sessions");
            s.settle();
            QCOMPARE(s.page->shownBody()->objectName(), QStringLiteral("project-grid"));
        }
    }

    // Opening the open project again shows the spinner while the old list stays in the
    // controller; the same cards come back.
    void reopeningShowsTheSpinner() {
        Scene s;
        s.openProject(QStringLiteral("A1"));
        s.show();
        // Kept to compare by address at the end: an equal card built anew would not pass.
        SessionCard* first = s.card(QStringLiteral("s1"));
        QVERIFY(first);
        s.answerSessions(s.f.server.held("again", FakeBackend::json(200, brandRecords())));
        spawn(s.controller->openFolder(QStringLiteral("A1")));
        QTRY_VERIFY(s.controller->loadingSessions());
        ViewSync::flushAll();
        QCOMPARE(s.page->shownBody()->objectName(), QStringLiteral("project-loading"));
        // The old four sessions are still there during the load, so the page must choose the
        // spinner from the loading flag and not from an empty list.
        QCOMPARE(s.controller->sessions().size(), 4);
        s.f.server.release("again");
        s.settle();
        QCOMPARE(s.page->shownBody()->objectName(), QStringLiteral("project-grid"));
        QCOMPARE(s.card(QStringLiteral("s1")), first);
    }

    // "展开侧栏" only while the sidebar is hidden outside casting; it calls the toggle.
    void header_data() {
        QTest::addColumn<bool>("sidebar");
        QTest::addColumn<bool>("casting");
        QTest::addColumn<bool>("button");
        // Only one of these rows shows the button: it takes both a hidden sidebar and no casting.
        QTest::newRow("sidebar shown") << true << false << false;
        QTest::newRow("sidebar hidden") << false << false << true;
        QTest::newRow("casting") << false << true << false;
    }
    void header() {
        QFETCH(bool, sidebar);
        QFETCH(bool, casting);
        QFETCH(bool, button);
        Scene s;
        s.show(sidebar);
        // The constructor got the sidebar state as well; this call adds the casting flag, which
        // show() does not pass.
        s.page->setShell(sidebar, casting);
        // The button exists in all three rows and is merely hidden, so its tooltip can be checked
        // even where it does not show.
        KitIconButton* b = s.page->header()->button();
        QCOMPARE(b->isVisibleTo(&s.window), button);
        QCOMPARE(b->toolTip(), QStringLiteral("展开侧栏"));
        if (button) {
            clickCentre(b);
            QCOMPARE(s.toggles, 1);
        }
    }

    // Quick typing sends one search with the whole text after the quiet interval; clearing the
    // field sends one without a keyword.
    void searchDebounce_data() {
        QTest::addColumn<int>("delay");  // 0: the page's own
        QTest::newRow("260 ms") << 0;
        QTest::newRow("injected 40 ms") << 40;
    }
    void searchDebounce() {
        QFETCH(int, delay);
        Scene s;
        s.openProject(QStringLiteral("A1"));
        s.show();
        if (delay > 0) s.page->setSearchDelay(std::chrono::milliseconds(delay));
        const int wait = delay > 0 ? delay : 260;
        // Pins the page's own delay. The wait above uses the literal 260, so a changed constant
        // fails here first instead of as a puzzling count of searches.
        QCOMPARE(int(ProjectWorkspace::searchDelay.count()), 260);
        const int before = s.f.server.requestCount();
        // Each key is followed by one millisecond less than the delay. Three times 259 ms is 777
        // ms, well over 260, so the absence of a search proves that every key restarts the
        // interval.
        for (const char* key : {"a", "b", "c"}) {
            QTest::keyClicks(s.field(), QString::fromLatin1(key));
            s.timers.advance(wait - 1);
        }
        // The timers are manual but the requests are real traffic, so real time is needed for a
        // wrongly sent request to arrive and be counted.
        QTest::qWait(20);
        QCOMPARE(s.searches(before), QStringList());
        // The missing millisecond: only now have 260 ms passed since the last key.
        s.timers.advance(1);
        QTRY_COMPARE(s.searches(before), QStringList{"abc|-"});
        s.settle();
        QCOMPARE(s.controller->query(), QStringLiteral("abc"));

        const int cleared = s.f.server.requestCount();
        // Selecting everything first makes the clearing a single edit; deleting letter by letter
        // would pass through "ab" and "a".
        s.field()->selectAll();
        QTest::keyClick(s.field(), Qt::Key_Backspace);
        QCOMPARE(s.field()->text(), QString());
        s.timers.advance(wait);
        QTRY_COMPARE(s.searches(cleared), QStringList{"-|-"});
        s.settle();
        // Shows that the interval does not fire again after it has sent its search.
        s.timers.advance(1000);
        QTest::qWait(20);
        QCOMPARE(s.searches(cleared), QStringList{"-|-"});
    }

    void closingThePageDropsAPendingSearch() {
        Scene s;
        s.openProject(QStringLiteral("A1"));
        s.show();
        // Counted after the project has been loaded, so the list stays empty unless the typed text
        // is sent.
        const int before = s.f.server.requestCount();
        QTest::keyClicks(s.field(), QStringLiteral("plan"));
        // The interval is still running at this point; advancing the clock past it must find
        // nothing left to fire.
        delete s.page;
        s.timers.advance(1000);
        QTest::qWait(20);
        QCOMPARE(s.searches(before), QStringList());
        QCOMPARE(s.controller->query(), QString());
    }

    // A page shown anew shows the kept keyword and searches nothing for it.
    void keptKeywordFillsTheField() {
        Scene s;
        s.openProject(QStringLiteral("A1"));
        // The keyword goes in with spaces around it, and the field is later expected to show it
        // without them.
        awaitTask(s.controller->search(QStringLiteral(" 复盘 ")));
        // Taken after the awaited search and before the page exists, so only a search caused by
        // filling the field could be counted.
        const int before = s.f.server.requestCount();
        s.show();
        QCOMPARE(s.field()->text(), QStringLiteral("复盘"));
        s.timers.advance(1000);
        QTest::qWait(20);
        QCOMPARE(s.searches(before), QStringList());
    }

    // Each tap asks for its category; the selected tab asks nothing; without a project the
    // category is only stored.
    void tabs_data() {
        QTest::addColumn<bool>("project");
        QTest::addColumn<QString>("start");  // "" none
        QTest::addColumn<QString>("tap");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("selected");
        QTest::newRow("advisors") << true << ""
                                  << "orvs" << QStringList{"-|ORVS"} << "orvs";
        QTest::newRow("employees") << true << ""
                                   << "szyg" << QStringList{"-|SZYG"} << "szyg";
        QTest::newRow("all again from advisors") << true << "ORVS"
                                                 << "all" << QStringList{"-|-"} << "all";
        QTest::newRow("all, selected") << true << ""
                                       << "all" << QStringList() << "all";
        QTest::newRow("employees, selected") << true << "SZYG"
                                             << "szyg" << QStringList() << "szyg";
        QTest::newRow("no project: stored") << false << ""
                                            << "orvs" << QStringList() << "orvs";
    }
    void tabs() {
        QFETCH(bool, project);
        QFETCH(QString, start);
        QFETCH(QString, tap);
        QFETCH(QStringList, sent);
        QFETCH(QString, selected);
        Scene s;
        // Set before any project is open, so it is only stored, and the page that appears later
        // must select the matching tab from it.
        if (!start.isEmpty()) awaitTask(s.controller->setBusinessCategory(start));
        if (project) s.openProject(QStringLiteral("A1"));
        s.show();
        const int before = s.f.server.requestCount();
        FilterTab* t = s.tab(tap);
        QVERIFY(t->isEnabled());
        QCOMPARE(t->height(), FilterTab::tabHeight);
        clickCentre(t);
        s.settle();
        // Gives a request that should not be sent time to arrive; three of the rows expect none.
        QTest::qWait(20);
        QCOMPARE(s.searches(before), sent);
        QCOMPARE(s.selectedTab(), selected);
    }

    // Columns keep a card at most 270 px wide; 784 px gives three of about 253.
    void gridColumns_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // Two columns would be (784 - 12) / 2 = 386 px wide, over the limit; three are (784 - 24)
        // / 3, about 253.
        QTest::newRow("784") << 784 << 3;
        QTest::newRow("two fit exactly") << 552 << 2;
        // Two columns would be 541 / 2 = 270.5 px, just over the limit, so a third is needed. The
        // check on the width of one column fewer also needs cellWidth not to round that down to
        // 270.
        QTest::newRow("one past two") << 553 << 3;
        QTest::newRow("one") << 270 << 1;
        // One column is the least, even when the width is smaller than a card.
        QTest::newRow("narrower than a card") << 120 << 1;
        // Four columns would be (1200 - 36) / 4 = 291 px, too wide; five are (1200 - 48) / 5 =
        // 230.4.
        QTest::newRow("wide") << 1200 << 5;
    }
    void gridColumns() {
        QFETCH(int, width);
        QFETCH(int, columns);
        const int n = SessionGridLayout::columnsFor(width, 270, 12);
        QCOMPARE(n, columns);
        QVERIFY(SessionGridLayout::cellWidth(width, n, 12) <= 270);
        // Together with the check above this says that the count is the smallest that fits: the
        // cells are within the limit, and with one column fewer they would not be.
        if (n > 1) QVERIFY(SessionGridLayout::cellWidth(width, n - 1, 12) > 270);
    }

    // The least height for a width is the height: the grid never grows or shrinks its rows.
    void gridMinimumHeightForWidth_data() {
        QTest::addColumn<int>("cards");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // Without cards only the top margin of 18 is left, with no row and no gap.
        QTest::newRow("no cards") << 0 << 784 << 18;
        QTest::newRow("one card") << 1 << 400 << 18 + 110;
        // Four cards in three columns take two rows with one gap between them: 18 + 220 + 12 =
        // 250.
        QTest::newRow("two rows of three") << 4 << 784 << 18 + 2 * 110 + 12;
        QTest::newRow("one column") << 3 << 270 << 18 + 3 * 110 + 2 * 12;
    }
    void gridMinimumHeightForWidth() {
        QFETCH(int, cards);
        QFETCH(int, width);
        QFETCH(int, height);
        QWidget host;
        // The layout and the widgets belong to the host, which frees them. The host is never
        // shown, since the heights are computed from the count and the width alone.
        auto* grid = new SessionGridLayout(270, 110, 12, &host);
        grid->setContentsMargins(0, 18, 0, 0);
        for (int i = 0; i < cards; ++i) grid->addWidget(new QWidget(&host));
        QCOMPARE(grid->heightForWidth(width), height);
        QCOMPARE(grid->minimumHeightForWidth(width), height);
        QCOMPARE(grid->totalMinimumHeightForWidth(width), height);
    }

    // The cards as laid out: three columns 12 apart, 110 high, 18 below the tabs; the long title
    // on two lines ending in an ellipsis.
    void gridLayout() {
        Scene s;
        s.openProject(QStringLiteral("A1"));
        s.show();
        // The last card becoming visible is taken as the sign that the grid has been laid out.
        QTRY_VERIFY(s.card(QStringLiteral("s4"))->isVisible());
        // Maps into the page's coordinates, so cards can be compared with the tabs whatever
        // containers lie between.
        const auto at = [&](const char* id) {
            SessionCard* c = s.card(QString::fromLatin1(id));
            return QRect(c->mapTo(s.page, QPoint()), c->size());
        };
        const QRect a = at("s1"), b = at("s2"), c = at("s3"), d = at("s4");
        for (const QRect& r : {a, b, c, d}) {
            QCOMPARE(r.height(), 110);
            // The exact width is 253.33 px, so cards may differ by a pixel from rounding; the sum
            // is checked exactly below.
            QVERIFY2(r.width() >= 252 && r.width() <= 254, qPrintable(QString::number(r.width())));
        }
        QCOMPARE(a.y(), b.y());
        QCOMPARE(b.y(), c.y());
        // QRect::right() is the last pixel inside, x + width - 1, hence the extra 1. With x 58 and
        // width 253 it is 310, and the next card starts at 323.
        QCOMPARE(b.x() - a.right() - 1, 12);
        QCOMPARE(c.x() - b.right() - 1, 12);
        // The fourth card starts the second row below the first one, not a column further to the
        // right.
        QCOMPARE(d.x(), a.x());
        QCOMPARE(d.y() - a.bottom() - 1, 12);
        // The three cards and two gaps must fill the column to the pixel, so rounding must not
        // leave a strip at the right edge.
        QCOMPARE(c.right() - a.x() + 1, 784);
        auto* tabs = s.tab(QStringLiteral("all"));
        QCOMPARE(a.y() - (tabs->mapTo(s.page, QPoint()).y() + tabs->height()), 18);
        QCOMPARE(a.x(), (900 - 784) / 2);

        const QStringList lines = s.card(QStringLiteral("s3"))->titleText()->shownLines();
        QCOMPARE(lines.size(), 2);
        // The ellipsis is the single character U+2026, not three dots.
        QVERIFY(lines.at(1).endsWith(QChar(0x2026)));
        QCOMPARE(s.card(QStringLiteral("s1"))->titleText()->shownLines(), QStringList{"季度复盘"});
        KitIconButton* move = s.card(QStringLiteral("s1"))->moveButton();
        QCOMPARE(move->objectName(), QStringLiteral("project-session-move-s1"));
        QCOMPARE(move->glyph(), projectglyph::folderInput);
        QVERIFY(move->toolTip().contains(QStringLiteral("移动会话")));
    }

    // A window narrower than the column keeps 16 px on both sides.
    void narrowWindowKeepsAMargin() {
        Scene s;
        s.openProject(QStringLiteral("A1"));
        // 599 - 32 leaves 567 px. Two columns would be 277.5 px wide, so there are three, of (567
        // - 24) / 3 = 181 px each.
        s.show(false, {599, 800});
        const QRect field(s.field()->mapTo(s.page, QPoint()), s.field()->size());
        QCOMPARE(field.x(), 16);
        QCOMPARE(field.width(), 599 - 32);
        // s3 is the last card of the first row, so its right edge must meet the right margin.
        SessionCard* last = s.card(QStringLiteral("s3"));
        QCOMPARE(last->mapTo(s.page, QPoint()).x() + last->width(), 599 - 16);
    }

    // Another answer for the same project reorders and updates the cards in place.
    void cardsKeptById() {
        Scene s;
        s.openProject(QStringLiteral("A1"));
        s.show();
        SessionCard* one = s.card(QStringLiteral("s1"));
        SessionCard* two = s.card(QStringLiteral("s2"));
        // Started after the first showing, so that only widgets made by the second answer are
        // counted.
        ViewProbe probe(s.page);
        s.answerSessions(FakeBackend::json(200, brandAgain()));
        // The same project again: the cards are matched by id, so s1 and s2 are reused and s3 and
        // s4 go.
        s.openProject(QStringLiteral("A1"));
        s.settle();
        QCOMPARE(s.cards(), QStringLiteral("s2 s1"));
        QCOMPARE(probe.created(), 0);
        QCOMPARE(s.card(QStringLiteral("s1")), one);
        QCOMPARE(s.card(QStringLiteral("s2")), two);
        QCOMPARE(two->titleText()->text(), QStringLiteral("新名字"));
        QVERIFY(!two->pinIcon()->isVisibleTo(&s.window));
        // The order of the ids changes at once, while the positions follow with the next layout
        // pass, which is why this one is waited for.
        QTRY_VERIFY(two->mapTo(s.page, QPoint()).x() < one->mapTo(s.page, QPoint()).x());
    }

    // A hundred reloads of the project tree (the sidebar's, answering the same tree) while a
    // project is open make no widget and repaint nothing on the page.
    void treeReloadsRepaintNothing() {
        Scene s;
        s.openProject(QStringLiteral("A1"));
        s.show();
        // A blinking text cursor repaints its field: no field has the focus.
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        QCoreApplication::processEvents();
        const QString shown = s.cards();
        // Counts the resets to prove that all hundred reloads did reach the page; with fewer, the
        // absence of repaints would say little.
        QSignalSpy resets(s.controller.get(), &ProjectController::foldersReset);
        ViewProbe probe(s.page);
        for (int i = 0; i < 100; ++i) {
            awaitTask(s.controller->load());
            // Settling inside the loop lets each reload paint on its own if it is going to,
            // instead of all of them merging into one paint at the end.
            s.settle();
        }
        QCOMPARE(resets.count(), 100);
        QCOMPARE(probe.created(), 0);
        // Compared as joined text, so a failure names the widgets that were painted. The empty
        // list allows no exceptions.
        QCOMPARE(probe.paintedBesides({}).join(u' '), QString());
        QCOMPARE(s.cards(), shown);
    }

    // A tap on a card opens its conversation; a card without one, and its move button, do not.
    void openCard_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("opened");  // the conversation, or ""
        QTest::newRow("card") << "project-session-card-s1"
                              << "c-s1";
        QTest::newRow("its title") << "project-session-title"
                                   << "c-s1";
        QTest::newRow("no conversation id") << "project-session-card-s4"
                                            << "";
        QTest::newRow("move button") << "project-session-move-s1"
                                     << "";
    }
    void openCard() {
        QFETCH(QString, key);
        QFETCH(QString, opened);
        Scene s;
        s.openProject(QStringLiteral("A1"));
        s.show();
        // The title is looked up through the card of s1, because its name carries no session id to
        // search the window by.
        QWidget* target = key == u"project-session-title"
                              ? s.card(QStringLiteral("s1"))->titleText()
                              : s.find(key);
        QVERIFY(target);
        // Through the window, so that the widget under the pointer is found as for a user.
        QTest::mouseClick(s.window.windowHandle(), Qt::LeftButton, {},
                          target->mapTo(&s.window, QPoint(4, target->height() / 2)));
        QCoreApplication::processEvents();
        QStringList ids;
        for (const ProjectSessionItem& item : s.opened) ids << item.conversationId;
        // Comparing the whole list also catches a click that opens the conversation twice, once
        // for the title and once for the card.
        QCOMPARE(ids, opened.isEmpty() ? QStringList() : QStringList{opened});
        if (!opened.isEmpty()) {
            QCOMPARE(s.opened.at(0).title, QStringLiteral("季度复盘"));
            QCOMPARE(s.opened.at(0).assistantType, QStringLiteral("ORVS"));
        }
        // The move button opens the move dialog; it is dismissed by a click in the corner of the
        // barrier, outside the dialog.
        if (ModalBarrier* b = s.barrier()) QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, 4));
    }

    // Tab from the first control visits every control the pointer can use (the sidebar toggle,
    // the search, the tabs, each card and its move button) in reading order, each drawn focused.
    void keyboardReachesEveryControl() {
        Scene s;
        s.openProject(QStringLiteral("A1"));
        s.show();
        // Keyboard focus exists only in the active window, so the walk has to wait for the
        // activation.
        s.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.window));
        test::KeyboardWalk walk(s.page);
        walk.walk();
        // The message lists both the missed controls and the path walked, which shows where the
        // chain of focus broke off.
        QVERIFY2(walk.missed().isEmpty(),
                 qPrintable(QStringLiteral("missed: ") + walk.missed().join(u", ") +
                            QStringLiteral("; walked: ") + walk.describe()));
        // Checks the order of a few landmarks by name; the next check covers the geometry of the
        // whole walk, where -1 means that nothing is out of order.
        QVERIFY2(walk.visitsInOrder({QStringLiteral("project-search-field"),
                                     QStringLiteral("project-tab-all"),
                                     QStringLiteral("project-session-card-s1"),
                                     QStringLiteral("project-session-move-s1")}),
                 qPrintable(walk.describe()));
        QCOMPARE(walk.firstOutOfReadingOrder(), -1);
        QVERIFY2(walk.withoutFocusLook().isEmpty(),
                 qPrintable(walk.withoutFocusLook().join(u", ")));
    }

    // Enter and Space on a card open its conversation, as a click does.
    void keysOpenACard_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void keysOpenACard() {
        QFETCH(int, key);
        Scene s;
        s.openProject(QStringLiteral("A1"));
        s.show();
        s.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.window));
        test::KeyboardWalk::press(s.card(QStringLiteral("s1")), Qt::Key(key));
        // Exactly one, so that press and release do not each open the conversation.
        QCOMPARE(s.opened.size(), 1);
        QCOMPARE(s.opened.at(0).conversationId, QStringLiteral("c-s1"));
    }

    // The dialog for a card of a sub-project: "移出项目" first, then every other project in tree
    // order, 14 px deeper per level; names as written.
    void moveDialogOptions() {
        Scene s;
        s.openProject(QStringLiteral("A1"));
        s.show();
        s.openMoveDialog(QStringLiteral("s1"));
        QWidget* dialog = s.find(QStringLiteral("project-move-dialog"));
        QCOMPARE(dialog->findChild<KitText*>(QStringLiteral("project-move-title"))->text(),
                 QStringLiteral("移动会话"));
        QList<QAbstractButton*> options;
        // Filtered by the prefix of the name, which leaves out any other button the dialog may
        // have.
        for (auto* b : dialog->findChildren<QAbstractButton*>())
            if (b->objectName().startsWith(u"project-move-")) options << b;
        // findChildren gives the order of the object tree; sorting by height in the dialog gives
        // the order the user sees.
        std::sort(options.begin(), options.end(), [dialog](QWidget* x, QWidget* y) {
            return x->mapTo(dialog, QPoint()).y() < y->mapTo(dialog, QPoint()).y();
        });
        QStringList keys, names, indents;
        for (QAbstractButton* o : options) {
            // Drops the common prefix: project-move-option-A1x becomes option-A1x, and
            // project-move-out becomes out.
            keys << o->objectName().mid(QStringLiteral("project-move-").size());
            // Reads the lines as drawn rather than the stored text, so an ampersand taken for a
            // shortcut marker in "视觉 & 物料" would be noticed.
            names << o->findChild<ElidedText*>()->shownLines().join(u'/');
            auto* glyph = o->findChild<KitGlyph*>();
            indents << QString::number(glyph->x());
            if (keys.size() == 1)
                QCOMPARE(glyph->glyph(), projectglyph::folderOff);
            else
                QCOMPARE(glyph->glyph(), projectglyph::folder);
        }
        // A1 is missing because the conversation is already in it, yet its child A1x stays and
        // keeps its own depth.
        QCOMPARE(keys, (QStringList{"out", "option-P", "option-M", "option-A1x", "option-A2",
                                    "option-B"}));
        QCOMPARE(names,
                 (QStringList{"移出项目", "置顶项目", "市场", "视觉 & 物料", "渠道", "财务"}));
        // 16 px plus 14 for each level: A1x at depth 2 gives 16 + 28 = 44, A2 at depth 1 gives 30.
        // The missing A1 does not pull its child to the left.
        QCOMPARE(indents, (QStringList{"16", "16", "16", "44", "30", "16"}));
        QTest::mouseClick(s.barrier(), Qt::LeftButton, {}, QPoint(4, 4));
        QTRY_VERIFY(!s.barrier());
    }

    // A long list scrolls inside the dialog, which stays within the window.
    void moveDialogScrolls() {
        Scene s;
        // Replaces the tree that the constructor loaded, so a second load is needed before the
        // project is opened.
        s.f.server.onApi("GET", "/conversationFolder/list", FakeBackend::json(200, manyProjects()));
        awaitTask(s.controller->load());
        s.openProject(QStringLiteral("A1"));
        s.show(true, {900, 600});
        s.openMoveDialog(QStringLiteral("s1"));
        QWidget* dialog = s.find(QStringLiteral("project-move-dialog"));
        QVERIFY(dialog->height() <= 600);
        auto* list = dialog->findChild<QAbstractScrollArea*>(QStringLiteral("project-move-list"));
        QVERIFY(list);
        // A maximum above zero means that the content is taller than the visible part of the list.
        QVERIFY(list->verticalScrollBar()->maximum() > 0);
        // The pattern leaves out "移出项目", whose name has no option- in it. Of the 41 projects the
        // open one is not offered, which leaves 40.
        QCOMPARE(dialog->findChildren<QAbstractButton*>(QRegularExpression("^project-move-option-"))
                     .size(),
                 40);
        QTest::mouseClick(s.barrier(), Qt::LeftButton, {}, QPoint(4, 4));
        QTRY_VERIFY(!s.barrier());
    }

    // Choosing a project or "移出项目" moves the conversation and its card goes; a dismissal
    // sends nothing; a refusal keeps the card. The page may be gone by the time of the choice.
    void moveOutcomes_data() {
        QTest::addColumn<QString>("choice");  // an option's key, or "" to dismiss
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("pageGone");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("sessions");
        QTest::addColumn<QString>("error");
        // The path names the session by its record id, s2, and not by its conversation id. Moving
        // it out of every project sends the same request without a folderId.
        const QString put = QStringLiteral("PUT /api/admin/session/user/s2/folder");
        QTest::newRow("to a project")
            << "project-move-option-A1x" << false << false << put + "?folderId=A1x"
            << "s1 s3 s4"
            << "";
        QTest::newRow("out of every project")
            << "project-move-out" << false << false << put << "s1 s3 s4"
            << "";
        QTest::newRow("dismissed") << "" << false << false << ""
                                   << "s1 s2 s3 s4"
                                   << "";
        QTest::newRow("refused") << "project-move-option-B" << true << false << put + "?folderId=B"
                                 << "s1 s2 s3 s4"
                                 << "会话移动失败";
        QTest::newRow("page gone before the choice")
            << "project-move-option-B" << false << true << put + "?folderId=B"
            << "s1 s3 s4"
            << "";
    }
    void moveOutcomes() {
        QFETCH(QString, choice);
        QFETCH(bool, refused);
        QFETCH(bool, pageGone);
        QFETCH(QString, sent);
        QFETCH(QString, sessions);
        QFETCH(QString, error);
        Scene s;
        // Registered after the constructor's answer for the same prefix and takes its place.
        if (refused)
            s.f.server.onPrefix("PUT", "/api/admin/session/user/",
                                FakeBackend::json(200, kRefused));
        s.openProject(QStringLiteral("A1"));
        s.show();
        const int before = s.f.server.requestCount();
        s.openMoveDialog(QStringLiteral("s2"));
        // The dialog is a child of the window, so it stays open and must carry out the choice
        // without the page that opened it.
        if (pageGone) delete s.page;
        if (choice.isEmpty()) {
            QTest::mouseClick(s.barrier(), Qt::LeftButton, {}, QPoint(4, 4));
        } else {
            auto* option = s.find<QAbstractButton>(choice);
            QVERIFY(option);
            clickCentre(option);
        }
        QTRY_VERIFY(!s.barrier());
        if (!sent.isEmpty()) QTRY_COMPARE(s.moves(before), QStringList{sent});
        // A move that succeeds changes the list, one that fails the error text.
        QTRY_COMPARE(s.controller->sessions().size(), sessions.count(u' ') + 1);
        QTRY_COMPARE(s.controller->errorMessage().value_or(QString()), error);
        QTest::qWait(20);
        // Checked again after a pause, now for the exact list, so a repeated request would fail
        // here even though the first check had passed.
        QCOMPARE(s.moves(before), sent.isEmpty() ? QStringList() : QStringList{sent});
        QStringList ids;
        for (const ProjectSessionItem& item : s.controller->sessions()) ids << item.id;
        QCOMPARE(ids.join(u' '), sessions);
        QCOMPARE(s.controller->errorMessage().value_or(QString()), error);
        // With the page deleted there are no cards to compare; the controller's list checked above
        // is then the only result.
        if (!pageGone) {
            ViewSync::flushAll();
            QCOMPARE(s.cards(), sessions);
        }
    }

    // The dialog outlives a sign-out (it sits on the window, not the page): a choice made then
    // moves nothing.
    void choiceAfterSignOutMovesNothing() {
        Scene s;
        s.openProject(QStringLiteral("A1"));
        s.show();
        const int before = s.f.server.requestCount();
        s.openMoveDialog(QStringLiteral("s2"));
        // Clears the controller while the dialog is still open, so its options now refer to a
        // session the controller no longer holds.
        s.controller->clearRemoteState();
        auto* option = s.find<QAbstractButton>("project-move-option-B");
        QVERIFY(option);
        clickCentre(option);
        QTRY_VERIFY(!s.barrier());
        QTest::qWait(20);
        QCOMPARE(s.moves(before), QStringList());
        // The dropped choice is silent as well: nothing is sent and no error is reported.
        QVERIFY(!s.controller->errorMessage());
    }

    // Opening a card in the real main window.
    void openInMainWindow_data() {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("destination");  // "chat" or "projects"
        QTest::addColumn<QString>("open");         // the open conversation afterwards
        QTest::addColumn<int>("added");            // conversations added to the chat list
        QTest::addColumn<QString>("bar");
        QTest::newRow("a known advisor") << "k1"
                                         << "chat"
                                         << "c-new" << 1 << "";
        // An advisor outside the roster leaves the user on the projects page, with no conversation
        // selected ("-"), and shows the reason in the bar.
        QTest::newRow("an unknown advisor") << "k2"
                                            << "projects"
                                            << "-" << 0 << "无法打开未知军师的会话";
        QTest::newRow("already in the list") << "k3"
                                             << "chat"
                                             << "c1" << 0 << "";
    }
    void openInMainWindow() {
        QFETCH(QString, card);
        QFETCH(QString, destination);
        QFETCH(QString, open);
        QFETCH(int, added);
        QFETCH(QString, bar);
        MainWindow x;
        // Taken from the roster itself, so the known rows stay known when the advisors change; the
        // roster must have at least one entry.
        const QString code = vorlaneAdvisors().at(0).code;
        x.f.server.onPrefix("GET", "/api/admin/session/user/folder/",
                            FakeBackend::json(200, mainWindowRecords(code.toStdString())));
        x.page->selectDestination(AppDestination::projectDocument);
        x.settle(64);
        // The tree was loaded by the fixture, so A1 can be opened directly. The prefix answer
        // above serves the same records for any project.
        awaitTask(x.controllers->projects().openFolder(QStringLiteral("A1")));
        x.settle(64);
        // The list already holds c1, so the test compares the growth and not the total.
        const int before = int(x.chat().conversations().sessions().size());
        auto* c =
            x.window->findChild<QAbstractButton*>(QStringLiteral("project-session-card-") + card);
        QVERIFY(c);
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(8, c->height() - 8));
        x.settle(64);
        QCOMPARE(x.chat().shell().destination(),
                 destination == u"chat" ? AppDestination::chat : AppDestination::projectDocument);
        QCOMPARE(x.chat().shell().selectedSessionId().value_or(QStringLiteral("-")), open);
        QCOMPARE(int(x.chat().conversations().sessions().size()) - before, added);
        // No bar at all counts as empty text, which is what the two rows that open a chat expect.
        MessageBar* b = MessageBar::of(x.window.get());
        QCOMPARE(b ? b->text() : QString(), bar);
        if (destination == u"chat") {
            // The history arrives after the switch to the chat, so it is waited for.
            QTRY_VERIFY(x.chat().transcript().isHistoryLoaded(open));
            // Counts the entries with the opened id: a new conversation must be in the list once,
            // and c1 must not have been added a second time.
            int listed = 0;
            for (const ChatSession& session : x.chat().conversations().sessions())
                listed += session.id == open;
            QCOMPARE(listed, 1);
            // The shell's state alone would not show that the visible page followed, so the
            // transition's target is checked too.
            QCOMPARE(x.page->transition()->destination(), AppDestination::chat);
        }
    }
};

// Supplies a main() with a QApplication, which the widgets need. The moc include below is required
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestProjectWorkspace)
#include "tst_projectworkspace.moc"
