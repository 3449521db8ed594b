/*
 * Drives ProjectController through its public calls and checks what a view would see: the flat
 * folder list, the open project's sessions, the error text, the loading flags and the number of
 * signals. Most tests put the controller on an ApiProjectRepository that talks to a fake HTTP
 * server; the demonstration tests use a repository without one. A test registers the answers
 * first, since a call may send its request at once, then awaits the returned task and compares
 * state and recorded requests. Registering a route again replaces its answer for later requests.
 * Races are staged by holding an answer at a named gate, changing something meanwhile, and then
 * releasing the gate.
 */
#include "core/network/FolderApi.h"
#include "features/projects/application/ProjectController.h"
#include "features/projects/data/ApiProjectRepository.h"
#include "features/projects/data/DemoProjectRepository.h"
#include "support/DisposeCheck.h"
#include "support/FakeEndpoints.h"
#include "support/ItemIds.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

// One level: A pinned at 100, B pinned at 200, C sort order 1, D sort order 5; A and D have
// children in the reverse of their order.
const char* kTree = R"({"code":0,"data":[
  {"id":"A","folderName":"甲","pinTime":100,"children":[
    {"id":"A1","folderName":"甲一","parentId":"A","sortOrder":1},
    {"id":"A2","folderName":"甲二","parentId":"A","sortOrder":2,"children":[
      {"id":"A2x","folderName":"孙","parentId":"A2"}]}]},
  {"id":"C","folderName":"丙","sortOrder":1},
  {"id":"B","folderName":"乙","pinTime":200},
  "skipped",
  {"id":"D","folderName":"丁","sortOrder":5,"children":[
    {"id":"D1","folderName":"丁一","parentId":"D","pinTime":1},
    {"id":"D2","folderName":"丁二","parentId":"D","sortOrder":9}]}]})";
// Shares no folder with kTree, so a list of just Z proves that this answer replaced the earlier
// tree instead of being merged into it.
const char* kSmallTree = R"({"code":0,"data":[{"id":"Z","folderName":"新"}]})";

// Leaves the controller to each test, so that a test can change the list answer before the first
// load. The repository keeps a pointer into `f`, so the fixture has to be declared before the
// controller and thus outlive it.
struct Fixture {
    Fixture() {
        f.signIn();
        f.server.onApi("GET", "/conversationFolder/list", FakeBackend::json(200, kTree));
    }
    ServicesFixture f;
};

// P pinned; a/b with child a/b/c; Q. Flat: P a/b a/b/c Q.
const char* kOpsTree = R"({"code":0,"data":[
  {"id":"a/b","folderName":"a/b","sortOrder":2,"children":[
    {"id":"a/b/c","folderName":"a/b/c","parentId":"a/b"}]},
  {"id":"P","folderName":"P","pinTime":100},
  {"id":"Q","folderName":"Q","sortOrder":1}]})";
// The tree the server sends after a create or a sort.
const char* kOpsTreeAfter = R"({"code":0,"data":[
  {"id":"a/b","folderName":"a/b","sortOrder":2,"children":[
    {"id":"a/b/c","folderName":"a/b/c","parentId":"a/b"},
    {"id":"N","folderName":"New","parentId":"a/b","sortOrder":1}]},
  {"id":"P","folderName":"P","pinTime":100},
  {"id":"Q","folderName":"Q","sortOrder":3}]})";
// The bare string among the records has to be passed over, leaving s/1 and s2. The slash in s/1
// makes a missing percent-encoding visible in request paths.
const char* kSessions = R"({"code":0,"data":{"records":[
  {"id":"s/1","conversationId":"c1","customName":"one"},"skipped",
  {"id":"s2","sessionName":"two"}]}})";
// Four unpinned folders on one level: W X Y Z.
const char* kFlatTree = R"({"code":0,"data":[
  {"id":"Y","sortOrder":2},{"id":"W","sortOrder":4},{"id":"Z","sortOrder":1},
  {"id":"X","sortOrder":3}]})";

// "id" for each folder of the flat list, "id=name" when the name differs.
QString treeText(const ProjectController& c) {
    QStringList out;
    for (const auto& f : c.folders())
        out << (f.folderName == f.id ? f.id : f.id + u'=' + f.folderName);
    return out.join(u' ');
}

QString sessionText(const ProjectController& c) {
    QStringList out;
    for (const auto& s : c.sessions()) out << s.id;
    return out.join(u' ');
}

// `first` is a request count taken earlier, so the result holds just what was sent since then. A
// body is joined on with a space, as in the sort line; requests without one end at the URL.
QStringList linesFrom(const FakeBackend& server, int first) {
    QStringList out;
    const auto all = server.requests();
    for (std::size_t i = std::size_t(first); i < all.size(); ++i) {
        QString line = requestLine(all[i]);
        if (!all[i].body.empty()) line += u' ' + bodyText(all[i]);
        out << line;
    }
    return out;
}

// Answers a session search with one record whose id tells what was asked.
FakeBackend::Handler echoSessions(std::string tag) {
    // The id reads tag:keyword:category, for example "A:k:" for keyword k without a category. A
    // parameter that was not sent reads as an empty string here, so leaving it out and sending it
    // empty look alike; the recorded request lines tell them apart.
    return [tag](const httplib::Request& req, httplib::Response& res) {
        std::string id = tag + ":" + req.get_param_value("keyword") + ":" +
                         req.get_param_value("businessCategory");
        res.status = 200;
        res.set_content(okEnvelope(R"({"records":[{"id":")" + id + R"("}]})"), "application/json");
    };
}

// Holds the first answer at `gate`, answers later ones at once.
FakeBackend::Handler holdFirst(FakeBackend& server, std::string gate, FakeBackend::Handler inner) {
    // Copies of the handler must count together, which a counter stored in the lambda itself would
    // not do. It is atomic because requests can be served on different threads.
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto heldInner = server.held(gate, inner);
    return [calls, heldInner, inner](const httplib::Request& req, httplib::Response& res) {
        // The post-increment yields the old value, so exactly one request sees 0 and waits, even
        // when two arrive together.
        if ((*calls)++ == 0) {
            heldInner(req, res);
        } else {
            inner(req, res);
        }
    };
}

// Signed in, kOpsTree loaded and a/b/c open with kSessions.
struct OpsFixture {
    // The routes come before the load, and the load before the open. Tests on this fixture
    // therefore start from the flat order P, a/b, a/b/c, Q with sessions s/1 and s2 on show.
    OpsFixture() {
        f.signIn();
        f.server.onApi("GET", "/conversationFolder/list", FakeBackend::json(200, kOpsTree));
        // The route is written with plain slashes although the ids travel encoded; the recorded
        // request lines show the encoded form, such as a%2Fb.
        f.server.onApi("GET", "/session/user/folder/a/b/c/search",
                       FakeBackend::json(200, kSessions));
        awaitTask(c.load());
        awaitTask(c.openFolder(QStringLiteral("a/b/c")));
    }
    // Must stay above `c`: members are built in order of declaration and destroyed in reverse, and
    // the controller's repository points into these services.
    ServicesFixture f;
    ProjectController c{std::make_shared<ApiProjectRepository>(&f.services.folders())};
};

using Operation = std::function<QCoro::Task<>(ProjectController&)>;

// Turns the name in a test row into the call to make. The returned function hands back the
// controller's task without waiting for it, so a test can await it at once or keep it pending. An
// unknown name gives an empty function, and calling that throws std::bad_function_call.
Operation operation(const QString& name) {
    // Matches the first record of kSessions, so a successful move has something to take out of the
    // open list: "s/1 s2" becomes "s2".
    const ProjectSessionItem s1{QStringLiteral("s/1"), QStringLiteral("c1"), QStringLiteral("one"),
                                QString(), false};
    if (name == "create")
        return [](ProjectController& c) {
            // The blanks around the name are deliberate: the expected request carries
            // folderName=New, so trimming has to happen before sending.
            return c.create(QStringLiteral("  New "), QStringLiteral("a/b"));
        };
    if (name == "rename")
        return [](ProjectController& c) {
            return c.rename(QStringLiteral("a/b"), QStringLiteral(" R "));
        };
    if (name == "remove")
        return [](ProjectController& c) { return c.remove(QStringLiteral("a/b")); };
    if (name == "pin")
        return [](ProjectController& c) { return c.setPinned(QStringLiteral("Q"), true); };
    if (name == "unpin")
        return [](ProjectController& c) { return c.setPinned(QStringLiteral("P"), false); };
    // In the flat order P, a/b, a/b/c, Q this drags Q from index 3 to index 1, in front of a/b.
    // Both are unpinned roots, so the sort is allowed.
    if (name == "sort") return [](ProjectController& c) { return c.reorderFolders(3, 1); };
    if (name == "move")
        return [s1](ProjectController& c) { return c.moveSession(s1, QStringLiteral("Q")); };
    // No target means taking the session out of its project; the request then has no folderId at
    // all.
    if (name == "move out")
        return [s1](ProjectController& c) { return c.moveSession(s1, std::nullopt); };
    if (name == "load") return [](ProjectController& c) { return c.load(); };
    if (name == "open")
        return [](ProjectController& c) { return c.openFolder(QStringLiteral("Q")); };
    // Sends a request only because OpsFixture has a/b/c open; without an open project a search
    // just stores the keyword.
    if (name == "search") return [](ProjectController& c) { return c.search(QStringLiteral("k")); };
    return {};
}
}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// its namesake, which then runs once per row and builds its fixture and controller anew each time.
class TestProjectController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void demonstrationFolder() {
        ProjectController c(std::make_shared<DemoProjectRepository>());
        QCOMPARE(c.folders().size(), 1);
        const ConversationFolderDto demo = c.folders().at(0);
        QCOMPARE(demo.id, QStringLiteral("demo-project"));
        QCOMPARE(demo.folderName, QStringLiteral("决策官"));
        QVERIFY(demo.parentId.isEmpty());
        QVERIFY(demo.children.isEmpty());
        // The demonstration folder is there from construction, before any load. Loading and
        // clearing must then both leave it alone without a signal, as there is no remote state to
        // fetch or drop.
        QSignalSpy spy(&c, &ProjectController::changed);
        awaitTask(c.load());
        c.clearRemoteState();
        QCOMPARE(spy.count(), 0);
        QCOMPARE(ids(c.folders()), QStringList{"demo-project"});
    }

    void loadReplacesTheTree() {
        Fixture x;
        ProjectController c(std::make_shared<ApiProjectRepository>(&x.f.services.folders()));
        QVERIFY(c.folders().isEmpty());
        QList<bool> loadingSeen;
        // Samples the flag at each signal. The expected {true, false} means one signal when the
        // load starts and one when it ends, with the new tree already in place by the second.
        connect(&c, &ProjectController::changed, this, [&] { loadingSeen << c.loading(); });
        QSignalSpy resets(&c, &ProjectController::foldersReset);
        // Goes through the base type, the way code that knows only SessionController would; the
        // request check shows that firstLoad() asks for the folder list once.
        SessionController& session = c;
        awaitTask(session.firstLoad());
        QCOMPARE(loadingSeen, (QList<bool>{true, false}));
        QCOMPARE(resets.count(), 1);
        QCOMPARE(x.f.server.requestCount(), 1);
        QCOMPARE(requestLine(x.f.server.lastRequest()),
                 QStringLiteral("GET /api/admin/conversationFolder/list"));
        QCOMPARE(ids(c.rootFolders()), (QStringList{"A", "C", "B", "D"}));  // server order
        // Pinned first (latest pin on top), then by descending sort order; children follow.
        QCOMPARE(ids(c.folders()),
                 (QStringList{"B", "A", "A2", "A2x", "A1", "D", "D1", "D2", "C"}));
        QVERIFY(!c.errorMessage());
        QVERIFY(!c.selectedFolder());
        QVERIFY(c.sessions().isEmpty());

        x.f.server.onApi("GET", "/conversationFolder/list", FakeBackend::json(200, kSmallTree));
        // A second load replaces the whole tree: nine folders give way to one.
        awaitTask(c.load());
        QCOMPARE(ids(c.folders()), QStringList{"Z"});
    }

    // Covers three layers at which an answer can fail: the HTTP status, a non-zero envelope code
    // under status 200, and a well-formed envelope whose data is an object instead of a list. They
    // must end in the same text and the same kept tree.
    void failureKeepsTheTree_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("server error") << 502 << QByteArray("<html>bad gateway</html>");
        QTest::newRow("envelope refusal") << 200 << QByteArray(R"({"code":1,"msg":"no"})");
        QTest::newRow("not a list") << 200 << QByteArray(R"({"code":0,"data":{"id":"A"}})");
    }
    void failureKeepsTheTree() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        Fixture x;
        ProjectController c(std::make_shared<ApiProjectRepository>(&x.f.services.folders()));
        awaitTask(c.load());
        answerApi(x.f.server, "GET", "/conversationFolder/list", status, answer);
        // Created after the good load, so it counts the failing one alone. A reset here would make
        // views rebuild for a tree that has not changed.
        QSignalSpy resets(&c, &ProjectController::foldersReset);
        awaitTask(c.load());  // never throws
        QCOMPARE(resets.count(), 0);
        QCOMPARE(c.errorMessage(), std::optional<QString>(QStringLiteral("项目列表加载失败")));
        QCOMPARE(ids(c.rootFolders()), (QStringList{"A", "C", "B", "D"}));
        QVERIFY(!c.loading());

        // The error text is not sticky: the next successful load clears it.
        x.f.server.onApi("GET", "/conversationFolder/list", FakeBackend::json(200, kSmallTree));
        awaitTask(c.load());
        QVERIFY(!c.errorMessage());
    }

    void signOutDropsALateTree_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("late tree") << 200 << QByteArray(kTree);
        QTest::newRow("late failure") << 502 << QByteArray(R"({"code":1,"msg":"no"})");
    }
    void signOutDropsALateTree() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        Fixture x;
        // The delay keeps the answer out until after clearRemoteState(), so the load is sure to
        // resume in a controller that has already been cleared.
        x.f.server.onApi(
            "GET", "/conversationFolder/list",
            x.f.server.delayed(200ms, FakeBackend::json(status, answer.toStdString())));
        ProjectController c(std::make_shared<ApiProjectRepository>(&x.f.services.folders()));
        // The task runs up to its first wait as soon as it is called, so loading() is true before
        // anything is awaited.
        auto loading = c.load();
        QVERIFY(c.loading());
        // Both spies start after the load's opening signal. The counts of 1 below therefore belong
        // to clearRemoteState() alone, and they must still be 1 when the late answer has come in.
        QSignalSpy spy(&c, &ProjectController::changed);
        QSignalSpy resets(&c, &ProjectController::foldersReset);
        c.clearRemoteState();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(resets.count(), 1);
        QVERIFY(!c.loading());
        awaitTask(std::move(loading));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(resets.count(), 1);
        QVERIFY(c.folders().isEmpty());
        QVERIFY(!c.errorMessage());  // nothing is written for the old session, not even a failure
        QVERIFY(!c.loading());

        // Dropping the old answer must not block the controller: a new load after clearing works
        // as usual.
        x.f.server.onApi("GET", "/conversationFolder/list", FakeBackend::json(200, kSmallTree));
        awaitTask(c.load());
        QCOMPARE(ids(c.folders()), QStringList{"Z"});
        c.clearRemoteState();
        QVERIFY(c.folders().isEmpty());
        QVERIFY(!c.selectedFolderId());
        QVERIFY(c.query().isEmpty());
        QVERIFY(!c.businessCategory());
        QVERIFY(!c.errorMessage());
    }

    void disposeReleasesListeners() {
        Fixture x;
        x.f.server.onApi("GET", "/conversationFolder/list",
                         x.f.server.delayed(150ms, FakeBackend::json(200, kTree)));
        ProjectController c(std::make_shared<ApiProjectRepository>(&x.f.services.folders()));
        // The load starts while the arguments are evaluated, so it is already waiting for its
        // delayed answer when the helper takes over.
        checkDisposeReleasesListeners(
            c, c.load(), [&c] { c.clearRemoteState(); }, &ProjectController::changed,
            &ProjectController::foldersReset);
        QVERIFY(c.folders().isEmpty());  // the late answer is not applied
    }

    // A row names the operation, the step that fails, and the whole state expected afterwards. The
    // request list is exact and ordered, so it also shows which operations reload the tree and
    // which change it locally.
    void operations_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("failing");  // 0 none, 1 the operation's call, 2 the reload
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("sessions");
        QTest::addColumn<QString>("text");
        const QString before = "P a/b a/b/c Q";
        // Shows two rules at once: the name arrives trimmed, and the slash in the parent id is
        // encoded so that it cannot be read as a path separator.
        const QString create =
            "POST /api/admin/conversationFolder/create?folderName=New&parentId=a%2Fb";
        const QString list = "GET /api/admin/conversationFolder/list";
        const QString sort =
            R"(POST /api/admin/conversationFolder/sort {"currentId":"Q","targetId":"a/b","position":"before"})";
        const QString move = "PUT /api/admin/session/user/s%2F1/folder";
        // The tree is the reloaded one: Q (sort order 3) now stands before a/b (2), and N (1)
        // before a/b/c, which has no sort order. The new folder becomes the selected one, so the
        // sessions of a/b/c go.
        QTest::newRow("create") << "create" << 0 << QStringList{create, list}
                                << "P Q a/b N=New a/b/c"
                                << "N"
                                << ""
                                << "<none>";
        // A refused create stops before the reload and leaves selection and sessions as they were.
        QTest::newRow("create fails") << "create" << 1 << QStringList{create} << before << "a/b/c"
                                      << "s/1 s2"
                                      << "项目创建失败";
        // The create itself went through, so N stays selected although the old tree does not
        // contain it yet. The text is the list's, not the create's.
        QTest::newRow("create, reload fails")
            << "create" << 2 << QStringList{create, list} << before << "N"
            << ""
            << "项目列表加载失败";
        const QString rename = "PUT /api/admin/conversationFolder/a%2Fb?folderName=R";
        // Applied locally after the answer, without a reload: one request, and the trimmed name
        // appears on a/b while its child stays in place.
        QTest::newRow("rename") << "rename" << 0 << QStringList{rename} << "P a/b=R a/b/c Q"
                                << "a/b/c"
                                << "s/1 s2"
                                << "<none>";
        QTest::newRow("rename fails") << "rename" << 1 << QStringList{rename} << before << "a/b/c"
                                      << "s/1 s2"
                                      << "项目重命名失败";
        const QString remove = "DELETE /api/admin/conversationFolder/a%2Fb";
        // Deleting a/b also takes its child a/b/c, which is the open project. Selection and
        // sessions have to be cleared even though the deleted id is not the selected one.
        QTest::newRow("remove the open one's parent")
            << "remove" << 0 << QStringList{remove} << "P Q"
            << "<none>"
            << ""
            << "<none>";
        QTest::newRow("remove fails") << "remove" << 1 << QStringList{remove} << before << "a/b/c"
                                      << "s/1 s2"
                                      << "项目删除失败";
        const QString pin = "PUT /api/admin/conversationFolder/Q/pin";
        // The new pin ranks above P's pin time of 100, so Q goes to the very top without asking
        // the server for the order.
        QTest::newRow("pin") << "pin" << 0 << QStringList{pin} << "Q P a/b a/b/c"
                             << "a/b/c"
                             << "s/1 s2"
                             << "<none>";
        QTest::newRow("pin fails") << "pin" << 1 << QStringList{pin} << before << "a/b/c"
                                   << "s/1 s2"
                                   << "项目置顶失败";
        const QString unpin = "PUT /api/admin/conversationFolder/P/unpin";
        // P has no sort order, so once unpinned it falls behind a/b (2) and Q (1).
        QTest::newRow("unpin") << "unpin" << 0 << QStringList{unpin} << "a/b a/b/c Q P"
                               << "a/b/c"
                               << "s/1 s2"
                               << "<none>";
        QTest::newRow("unpin fails") << "unpin" << 1 << QStringList{unpin} << before << "a/b/c"
                                     << "s/1 s2"
                                     << "取消项目置顶失败";
        // N turns up in the tree although sorting did not create it, which proves that the order
        // comes from the server's new list. Unlike a create, a sort keeps the open project and its
        // sessions.
        QTest::newRow("sort") << "sort" << 0 << QStringList{sort, list} << "P Q a/b N=New a/b/c"
                              << "a/b/c"
                              << "s/1 s2"
                              << "<none>";
        QTest::newRow("sort fails") << "sort" << 1 << QStringList{sort} << before << "a/b/c"
                                    << "s/1 s2"
                                    << "项目排序失败";
        // When the reload after a sort fails, the text is the sort's own; a create in the same
        // position reports the list failure instead.
        QTest::newRow("sort, reload fails")
            << "sort" << 2 << QStringList{sort, list} << before << "a/b/c"
            << "s/1 s2"
            << "项目排序失败";
        // A move touches only the open session list. The tree stays, the open project stays, and
        // s/1 disappears without a new search.
        QTest::newRow("move") << "move" << 0 << QStringList{move + "?folderId=Q"} << before
                              << "a/b/c"
                              << "s2"
                              << "<none>";
        QTest::newRow("move fails")
            << "move" << 1 << QStringList{move + "?folderId=Q"} << before << "a/b/c"
            << "s/1 s2"
            << "会话移动失败";
        QTest::newRow("move out") << "move out" << 0 << QStringList{move} << before << "a/b/c"
                                  << "s2"
                                  << "<none>";
    }
    void operations() {
        QFETCH(QString, op);
        QFETCH(int, failing);
        OpsFixture x;
        QCOMPARE(treeText(x.c), QStringLiteral("P a/b a/b/c Q"));
        QCOMPARE(sessionText(x.c), QStringLiteral("s/1 s2"));
        // Taken after the fixture's own load and open, so that those two requests stay out of the
        // comparison.
        const int before = x.f.server.requestCount();
        const auto ok = FakeBackend::json(200, okEnvelope("null"));
        const auto bad = FakeBackend::json(500, R"({"code":500,"msg":"no"})");
        for (const char* method : {"POST", "PUT", "DELETE"})
            x.f.server.onPrefix(method, "/api/admin/", failing == 1 ? bad : ok);
        // The create needs an answer of its own because the controller selects the id found in it;
        // the general answer carries null.
        x.f.server.onApi(
            "POST", "/conversationFolder/create",
            failing == 1
                ? bad
                : FakeBackend::json(
                      200, okEnvelope(R"({"id":"N","folderName":"New","parentId":"a/b"})")));
        // Differs from the loaded tree on purpose. An operation that reloads without being
        // expected to would give itself away through N and the changed order, not just through the
        // request list.
        x.f.server.onApi("GET", "/conversationFolder/list",
                         failing == 2 ? bad : FakeBackend::json(200, kOpsTreeAfter));
        QSignalSpy spy(&x.c, &ProjectController::changed);
        awaitTask(operation(op)(x.c));
        QTEST(linesFrom(x.f.server, before), "requests");
        QTEST(treeText(x.c), "tree");
        QTEST(show(x.c.selectedFolderId()), "selected");
        QTEST(sessionText(x.c), "sessions");
        QTEST(show(x.c.errorMessage()), "text");
        // Holds for every row, including those with two requests: a create or sort announces its
        // result once, after the reload, and views never see a half-finished state.
        QCOMPARE(spy.count(), 1);
    }

    void folderDepth() {
        Fixture x;
        ProjectController c(std::make_shared<ApiProjectRepository>(&x.f.services.folders()));
        awaitTask(c.load());
        QCOMPARE(c.folderDepth(QStringLiteral("A")), 0);
        QCOMPARE(c.folderDepth(QStringLiteral("A1")), 1);
        QCOMPARE(c.folderDepth(QStringLiteral("A2x")), 2);
        // An unknown id gives 0, the same as a root, so a depth of 0 does not prove that the
        // folder exists.
        QCOMPARE(c.folderDepth(QStringLiteral("nobody")), 0);
    }

    // Guards the code that walks or parses the tree against a small nesting limit. Each folder
    // nests an object and an array, so 40 levels with the outer envelope make 82 nested
    // containers, while Boost.JSON's parser accepts 32 by default.
    void deepTree() {
        constexpr int kLevels = 40;
        std::string tree = "{\"code\":0,\"data\":[";
        for (int i = 0; i < kLevels; ++i) {
            tree += "{\"id\":\"d" + std::to_string(i) + "\",\"children\":[";
        }
        // Closes the folders from the inside out; the innermost children list stays empty. The
        // line after the loop closes the data list and the envelope.
        for (int i = 0; i < kLevels; ++i) tree += "]}";
        tree += "]}";
        ServicesFixture f;
        f.signIn();
        f.server.onApi("GET", "/conversationFolder/list", FakeBackend::json(200, tree));
        f.server.onPrefix("PUT", "/api/admin/", FakeBackend::json(200, okEnvelope("null")));
        ProjectController c(std::make_shared<ApiProjectRepository>(&f.services.folders()));
        awaitTask(c.load());
        QVERIFY(!c.errorMessage());
        QStringList expected;
        for (int i = 0; i < kLevels; ++i) expected << QStringLiteral("d%1").arg(i);
        QCOMPARE(ids(c.folders()), expected);
        QCOMPARE(c.folderDepth(QStringLiteral("d39")), 39);
        // The deepest node is the hardest one to reach for a local change. The depth is checked
        // again afterwards because the rename must not move the node.
        awaitTask(c.rename(QStringLiteral("d39"), QStringLiteral("bottom")));
        QCOMPARE(c.folders().last().folderName, QStringLiteral("bottom"));
        QCOMPARE(c.folderDepth(QStringLiteral("d39")), 39);
    }

    void reorder_data() {
        QTest::addColumn<QByteArray>("tree");
        QTest::addColumn<int>("oldIndex");
        QTest::addColumn<int>("newIndex");
        // The form of the text decides what is checked: a leading brace means a request with this
        // body, "<nothing>" a silent no-op, and anything else the refusal shown to the user.
        QTest::addColumn<QString>("outcome");  // the sort body, or the text
        const QByteArray flat = kFlatTree;     // W X Y Z
        const QByteArray deep = kTree;         // B A A2 A2x A1 D D1 D2 C
        const auto body = [](const char* cur, const char* target, const char* pos) {
            return QStringLiteral(R"({"currentId":"%1","targetId":"%2","position":"%3"})")
                .arg(cur, target, pos);
        };
        // The new index counts gaps in the list as it was before the drag, so 4 is the end of W X
        // Y Z. Once Y is taken out it lands at 3, and with nothing below it the target is the
        // sibling above: after Z.
        QTest::newRow("2 to 4 lands at 3, after the last")
            << flat << 2 << 4 << body("Y", "Z", "after");
        // X lands at 2, between Y and Z. Both neighbours are siblings, and the lower one is used:
        // before Z.
        QTest::newRow("down before a sibling") << flat << 1 << 3 << body("X", "Z", "before");
        QTest::newRow("to the top") << flat << 3 << 0 << body("Z", "W", "before");
        // Gap 2 lies directly behind X itself. Taking X out turns it into 1, where X already was,
        // so nothing is sent.
        QTest::newRow("same place") << flat << 1 << 2 << "<nothing>";
        QTest::newRow("same index") << flat << 1 << 1 << "<nothing>";
        QTest::newRow("old outside") << flat << 4 << 0 << "<nothing>";
        // With four folders, 4 is the last valid new index but already too large for an old one,
        // as the row above shows.
        QTest::newRow("new outside") << flat << 0 << 5 << "<nothing>";
        QTest::newRow("negative") << flat << -1 << 0 << "<nothing>";
        QTest::newRow("pinned dragged") << deep << 0 << 5 << "置顶项目不参与拖拽排序";
        // C is a root, but the gap at 4 lies between A2x and A1, neither of which is its sibling.
        QTest::newRow("onto another level") << deep << 8 << 4 << "项目只能在同一层级内排序";
        // The gap at 1 lies between B and A. Both are siblings of C but pinned, and a pinned
        // folder cannot serve as the target.
        QTest::newRow("between pinned siblings") << deep << 8 << 1 << "项目只能在同一层级内排序";
        QTest::newRow("top, before a pinned one") << deep << 5 << 0 << "项目只能在同一层级内排序";
        // D2 would land between its parent D and the pinned D1, which leaves no unpinned sibling
        // on either side.
        QTest::newRow("next to a pinned sibling, parent above")
            << deep << 7 << 6 << "项目只能在同一层级内排序";
        // The gap at 5 has A1 above, on another level, and D below. One unpinned sibling next to
        // the gap is enough, so C goes before D.
        QTest::newRow("past the pinned, before a sibling")
            << deep << 8 << 5 << body("C", "D", "before");
    }
    void reorder() {
        QFETCH(QByteArray, tree);
        QFETCH(int, oldIndex);
        QFETCH(int, newIndex);
        QFETCH(QString, outcome);
        ServicesFixture f;
        f.signIn();
        f.server.onApi("GET", "/conversationFolder/list",
                       FakeBackend::json(200, tree.toStdString()));
        f.server.onApi("POST", "/conversationFolder/sort",
                       FakeBackend::json(200, okEnvelope("null")));
        ProjectController c(std::make_shared<ApiProjectRepository>(&f.services.folders()));
        awaitTask(c.load());
        const QStringList order = ids(c.folders());
        const int before = f.server.requestCount();
        // Swapped in after the first load, so the reload is unmistakable: the list must become Z.
        // A locally reordered list would still show the old ids.
        f.server.onApi("GET", "/conversationFolder/list", FakeBackend::json(200, kSmallTree));
        QSignalSpy spy(&c, &ProjectController::changed);
        awaitTask(c.reorderFolders(oldIndex, newIndex));
        const QStringList sent = linesFrom(f.server, before);
        if (outcome.startsWith(u'{')) {
            QCOMPARE(sent, (QStringList{"POST /api/admin/conversationFolder/sort " + outcome,
                                        "GET /api/admin/conversationFolder/list"}));
            QCOMPARE(ids(c.folders()), QStringList{"Z"});  // the server's order, nothing local
            QVERIFY(!c.errorMessage());
            QCOMPARE(spy.count(), 1);
        } else {
            QCOMPARE(sent, QStringList());
            QCOMPARE(ids(c.folders()), order);
            // A refusal sets the text and signals once. A no-op does neither, so dropping a folder
            // back where it was leaves the view untouched.
            const bool refused = outcome != "<nothing>";
            QCOMPARE(show(c.errorMessage()), refused ? outcome : QStringLiteral("<none>"));
            QCOMPARE(spy.count(), refused ? 1 : 0);
        }
    }

    void sessionItemFromJson_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("conversationId");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("assistantType");
        QTest::addColumn<bool>("pinned");
        // The custom name wins over the session name and loses its blanks. A pin time sent as text
        // still counts when it is a positive number.
        QTest::newRow("texts")
            << QByteArray(
                   R"({"id":"s1","conversationId":"c1","customName":" 自定 ","sessionName":"会话","assistantType":"A1","pinTime":"5"})")
            << "s1"
            << "c1"
            << "自定"
            << "A1" << true;
        // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the id has to be converted
        // from the integer itself. A pin time of 0 means not pinned.
        QTest::newRow("numbers")
            << QByteArray(
                   R"({"id":12,"conversationId":9007199254740993,"sessionName":"  名 ","pinTime":0})")
            << "12"
            << "9007199254740993"
            << "名"
            << "" << false;
        // The largest unsigned 64-bit value does not fit a signed integer, so ids need the
        // unsigned case as well.
        QTest::newRow("64-bit unsigned")
            << QByteArray(R"({"id":18446744073709551615,"pinTime":1700000000000})")
            << "18446744073709551615"
            << ""
            << "未命名会话"
            << "" << true;
        // A name made of blanks or a tab counts as missing. With both names blank, the fallback
        // title is used.
        QTest::newRow("blank names")
            << QByteArray(R"({"customName":"   ","sessionName":"\t"})") << ""
            << ""
            << "未命名会话"
            << "" << false;
        // A null id gives an empty string instead of the word null, and a pin time that is not a
        // number counts as unpinned.
        QTest::newRow("no names, odd pin") << QByteArray(R"({"id":null,"pinTime":"abc"})") << ""
                                           << ""
                                           << "未命名会话"
                                           << "" << false;
        QTest::newRow("negative pin") << QByteArray(R"({"pinTime":-3,"customName":"x"})") << ""
                                      << ""
                                      << "x"
                                      << "" << false;
    }
    void sessionItemFromJson() {
        QFETCH(QByteArray, json);
        const auto item =
            ProjectSessionItem::fromJson(boost::json::parse(json.toStdString()).as_object());
        QTEST(item.id, "id");
        QTEST(item.conversationId, "conversationId");
        QTEST(item.title, "title");
        QTEST(item.assistantType, "assistantType");
        QTEST(item.pinned, "pinned");
    }

    // Each row changes something while the first search for A is still held. The resulting
    // sessions and the exact requests show whether the first answer was used or a fresh one was
    // needed.
    void sessionLoadFollowsTheLatestAsk_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("sessions");
        QTest::addColumn<QStringList>("requests");
        const QString a = "GET /api/admin/session/user/folder/A/search?current=1&size=100";
        QTest::newRow("other project")
            << "open B"
            << "B::"
            << QStringList{a, "GET /api/admin/session/user/folder/B/search?current=1&size=100"};
        QTest::newRow("keyword")
            << "search"
            << "A:k:"
            << QStringList{
                   a, "GET /api/admin/session/user/folder/A/search?keyword=k&current=1&size=100"};
        QTest::newRow("category") << "category"
                                  << "A::ORVS"
                                  << QStringList{a,
                                                 "GET "
                                                 "/api/admin/session/user/folder/A/"
                                                 "search?businessCategory=ORVS&current=1&size=100"};
        // Opening the project that is already being loaded sends no second request; both calls are
        // served by the one under way.
        QTest::newRow("same project again") << "open A"
                                            << "A::" << QStringList{a};
        // A is asked again although the filters are the same, because an answer requested before
        // the move could still list the moved session.
        QTest::newRow("a move meanwhile")
            << "move"
            << "A::" << QStringList{a, "PUT /api/admin/session/user/m/folder?folderId=B", a};
    }
    void sessionLoadFollowsTheLatestAsk() {
        QFETCH(QString, change);
        Fixture x;
        auto& server = x.f.server;
        server.onApi("GET", "/session/user/folder/A/search",
                     holdFirst(server, "a", echoSessions("A")));
        server.onApi("GET", "/session/user/folder/B/search", echoSessions("B"));
        server.onApi("PUT", "/session/user/m/folder", FakeBackend::json(200, okEnvelope("null")));
        ProjectController c(std::make_shared<ApiProjectRepository>(&x.f.services.folders()));
        awaitTask(c.load());
        const int before = server.requestCount();
        QList<bool> flags;
        connect(&c, &ProjectController::changed, this, [&] { flags << c.loadingSessions(); });
        auto opening = c.openFolder(QStringLiteral("A"));
        // Waits until the first search has reached the server. Otherwise the change could come
        // first, and the order of requests would be down to chance.
        QTRY_COMPARE(server.requestCount(), before + 1);
        // Kept instead of awaited at once: the first answer is still held, and waiting for the
        // second task before the release could block the test.
        std::optional<QCoro::Task<>> second;
        if (change == "open B") second.emplace(c.openFolder(QStringLiteral("B")));
        if (change == "open A") second.emplace(c.openFolder(QStringLiteral("A")));
        if (change == "search") second.emplace(c.search(QStringLiteral(" k ")));
        if (change == "category") second.emplace(c.setBusinessCategory(QStringLiteral("ORVS")));
        // Awaited before the release, so a move must finish without waiting for the session search
        // that is still open.
        if (change == "move") {
            awaitTask(c.moveSession({QStringLiteral("m"), {}, {}, {}, false}, QStringLiteral("B")));
        }
        QVERIFY(c.loadingSessions());
        server.release("a");
        awaitTask(std::move(opening));
        if (second) awaitTask(std::move(*second));
        QTEST(sessionText(c), "sessions");
        QTEST(linesFrom(server, before), "requests");
        QVERIFY(!c.loadingSessions());
        QVERIFY(!c.errorMessage());
        // The spinner stays on across a rerun: it goes off once, at the very end.
        const QList<bool> fromStart = flags.mid(flags.indexOf(true));
        // The list starts at the first true, so signals from before the search do not count. A
        // second false would mean that the flag flickered between the first answer and the rerun.
        QCOMPARE(fromStart.count(false), 1);
        QCOMPARE(fromStart.last(), false);
    }

    void reopeningKeepsTheListUntilTheAnswer() {
        Fixture x;
        auto& server = x.f.server;
        server.onApi("GET", "/session/user/folder/A/search", FakeBackend::json(200, kSessions));
        ProjectController c(std::make_shared<ApiProjectRepository>(&x.f.services.folders()));
        awaitTask(c.load());
        awaitTask(c.openFolder(QStringLiteral("A")));
        QCOMPARE(sessionText(c), QStringLiteral("s/1 s2"));
        server.onApi("GET", "/session/user/folder/A/search",
                     server.held("again", echoSessions("A")));
        const int before = server.requestCount();
        auto opening = c.openFolder(QStringLiteral("A"));
        QTRY_COMPARE(server.requestCount(), before + 1);
        // Reopening the open project must not blank the list while the answer is held; the old
        // sessions stay until new ones can replace them.
        QCOMPARE(sessionText(c), QStringLiteral("s/1 s2"));
        server.release("again");
        awaitTask(std::move(opening));
        QCOMPARE(sessionText(c), QStringLiteral("A::"));
    }

    void olderTreeAnswerIsDropped() {
        Fixture x;
        auto& server = x.f.server;
        server.onApi("GET", "/conversationFolder/list",
                     holdFirst(server, "first", FakeBackend::json(200, kTree)));
        server.onApi("POST", "/conversationFolder/create",
                     FakeBackend::json(200, okEnvelope(R"({"id":"Z","folderName":"新"})")));
        ProjectController c(std::make_shared<ApiProjectRepository>(&x.f.services.folders()));
        auto loading = c.load();
        QTRY_COMPARE(server.requestCount(), 1);
        // The first request is already waiting in the old handler, so the new route serves only
        // the reload made by create().
        server.onApi("GET", "/conversationFolder/list", FakeBackend::json(200, kSmallTree));
        awaitTask(c.create(QStringLiteral("新")));
        QCOMPARE(ids(c.folders()), QStringList{"Z"});
        server.release("first");
        // The older request finishes last. Were its answer applied, the nine folders of kTree
        // would come back and Z would vanish.
        awaitTask(std::move(loading));
        QCOMPARE(ids(c.folders()), QStringList{"Z"});
        QCOMPARE(show(c.selectedFolderId()), QStringLiteral("Z"));
        QVERIFY(!c.loading());
    }

    // A tree asked for before a rename, deletion or pin would undo it: the reload asks again
    // once the change is made.
    void aLateTreeDoesNotUndoAChange_data() {
        QTest::addColumn<QString>("reload");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("tree");
        // Three ways of getting a tree request under way, crossed with three local changes. The
        // expected trees contain N because even the first answer is the list from after a create
        // or sort.
        for (const char* reload : {"load", "create", "sort"}) {
            QTest::addRow("%s, then rename", reload) << reload << "rename"
                                                     << "P Q=R a/b N=New a/b/c";
            QTest::addRow("%s, then remove", reload) << reload << "remove"
                                                     << "P a/b N=New a/b/c";
            QTest::addRow("%s, then pin", reload) << reload << "pin"
                                                  << "Q P a/b N=New a/b/c";
        }
    }
    void aLateTreeDoesNotUndoAChange() {
        QFETCH(QString, reload);
        QFETCH(QString, change);
        OpsFixture x;
        auto& server = x.f.server;
        server.onPrefix("POST", "/api/admin/", FakeBackend::json(200, okEnvelope("null")));
        server.onPrefix("PUT", "/api/admin/", FakeBackend::json(200, okEnvelope("null")));
        server.onPrefix("DELETE", "/api/admin/", FakeBackend::json(200, okEnvelope("null")));
        server.onApi("POST", "/conversationFolder/create",
                     FakeBackend::json(
                         200, okEnvelope(R"({"id":"N","folderName":"New","parentId":"a/b"})")));
        // The first tree is the one before the change; the server lists the change after it.
        std::string after = kOpsTreeAfter;
        const std::string q = R"({"id":"Q","folderName":"Q","sortOrder":3})";
        const std::size_t at = after.find(q);
        // The search text must match kOpsTreeAfter to the letter. Failing here is clearer than the
        // exception that replace() or rfind-based erasing could raise further down.
        QVERIFY(at != std::string::npos);
        if (change == u"rename")
            after.replace(at, q.size(), R"({"id":"Q","folderName":"R","sortOrder":3})");
        // Q is the last entry, so the comma in front of it has to go as well; a trailing comma is
        // not valid JSON. The length runs from that comma to the end of Q's object.
        if (change == u"remove") {
            const std::size_t comma = after.rfind(',', at);
            after.erase(comma, at + q.size() - comma);
        }
        // 500 is later than P's 100, so Q leads in the expected tree.
        if (change == u"pin")
            after.replace(at, q.size(),
                          R"({"id":"Q","folderName":"Q","sortOrder":3,"pinTime":500})");
        auto trees = std::make_shared<std::atomic<int>>(0);
        server.onApi("GET", "/conversationFolder/list",
                     [&server, trees, after](const httplib::Request& req, httplib::Response& res) {
                         // The first request waits at the gate and then answers without the
                         // change; later ones answer with it. A controller that accepted the first
                         // answer would show the old Q.
                         if ((*trees)++ == 0) {
                             (void)server.waitFor("tree");
                             FakeBackend::json(200, kOpsTreeAfter)(req, res);
                         } else {
                             FakeBackend::json(200, after)(req, res);
                         }
                     });
        auto reloading = operation(reload)(x.c);
        // For create and sort this also means that their POST is done and the reload is what
        // waits. Making the change earlier would let the tree be requested after it, and no race
        // would be left to test.
        QTRY_COMPARE(trees->load(), 1);
        const QString q1 = QStringLiteral("Q");
        // Each change is awaited while the tree is still held, so it must not queue behind the
        // reload.
        if (change == u"rename") awaitTask(x.c.rename(q1, QStringLiteral("R")));
        if (change == u"remove") awaitTask(x.c.remove(q1));
        if (change == u"pin") awaitTask(x.c.setPinned(q1, true));
        QVERIFY(!x.c.errorMessage());
        server.release("tree");
        awaitTask(std::move(reloading));
        QTEST(treeText(x.c), "tree");
        // Exactly two: the outdated answer is thrown away, and one further request brings the tree
        // that includes the change.
        QCOMPARE(trees->load(), 2);  // asked again
        QVERIFY(!x.c.errorMessage());
        QVERIFY(!x.c.loading());
    }

    void signOutWhileWaiting_data() {
        QTest::addColumn<QString>("op");
        for (const char* op :
             {"load", "open", "search", "create", "rename", "remove", "pin", "sort", "move"})
            QTest::newRow(op) << QString::fromLatin1(op);
    }
    void signOutWhileWaiting() {
        QFETCH(QString, op);
        OpsFixture x;
        auto& server = x.f.server;
        // The answer carries an id, so a create that wrongly carried on would have a folder to
        // select and be noticed.
        const auto held = server.held("late", FakeBackend::json(200, okEnvelope(R"({"id":"N"})")));
        for (const char* method : {"POST", "PUT", "DELETE"})
            server.onPrefix(method, "/api/admin/", held);
        // The same gate holds every route an operation in the table can hit, so one release lets
        // whichever request is waiting go on.
        server.onApi("GET", "/conversationFolder/list",
                     server.held("late", FakeBackend::json(200, kOpsTreeAfter)));
        server.onApi("GET", "/session/user/folder/a/b/c/search",
                     server.held("late", FakeBackend::json(200, kSessions)));
        server.onApi("GET", "/session/user/folder/Q/search",
                     server.held("late", FakeBackend::json(200, kSessions)));
        const int before = server.requestCount();
        auto running = operation(op)(x.c);
        QTRY_COMPARE(server.requestCount(), before + 1);
        x.c.clearRemoteState();
        // Created after clearRemoteState(), whose own signal is not of interest. From here on the
        // late answer must not cause a single one.
        QSignalSpy spy(&x.c, &ProjectController::changed);
        server.release("late");
        awaitTask(std::move(running));
        QCOMPARE(spy.count(), 0);
        // For create and sort this also rules out the follow-up reload, which would be sent on
        // behalf of a user who has left.
        QCOMPARE(server.requestCount(), before + 1);
        QVERIFY(x.c.folders().isEmpty());
        QVERIFY(!x.c.selectedFolderId());
        QVERIFY(x.c.sessions().isEmpty());
        QVERIFY(!x.c.errorMessage());
        QVERIFY(!x.c.loading());
        QVERIFY(!x.c.loadingSessions());
    }

    void demonstrationEdits() {
        ProjectController c(std::make_shared<DemoProjectRepository>());
        // Edits work without a service: the new folder gets an id with a local prefix, its name is
        // trimmed, and it becomes the selection just as with a server.
        awaitTask(c.create(QStringLiteral(" 本地 ")));
        QCOMPARE(c.folders().size(), 2);
        const ConversationFolderDto local = c.folders().at(1);
        QVERIFY(local.id.startsWith(QStringLiteral("local-")));
        QCOMPARE(local.folderName, QStringLiteral("本地"));
        QCOMPARE(c.selectedFolderId(), std::optional<QString>(local.id));
        awaitTask(c.create(QStringLiteral("子"), QStringLiteral("demo-project")));
        QCOMPARE(c.folders().size(), 3);
        const QString child = *c.selectedFolderId();
        QCOMPARE(c.folderDepth(child), 1);  // under its parent, not at the top
        awaitTask(c.rename(local.id, QStringLiteral("改")));
        awaitTask(c.setPinned(local.id, true));
        // Pinning moves the folder from behind the demonstration folder to index 0, so the local
        // edits follow the same ordering as a loaded tree.
        QCOMPARE(c.folders().at(0).folderName, QStringLiteral("改"));
        QVERIFY(c.folders().at(0).pinTime > 0);
        awaitTask(c.reorderFolders(0, 2));
        QCOMPARE(show(c.errorMessage()), QStringLiteral("置顶项目不参与拖拽排序"));
        // Without a service there are no sessions to fetch, so the loading flag must not be left
        // on. The refusal text from the reorder survives this call.
        awaitTask(c.openFolder(local.id));
        QVERIFY(c.sessions().isEmpty());
        QVERIFY(!c.loadingSessions());
        awaitTask(c.moveSession({QStringLiteral("s"), {}, {}, {}, false},
                                QStringLiteral("demo-project")));
        // Moving does nothing without a service, not even clearing the text.
        QCOMPARE(show(c.errorMessage()), QStringLiteral("置顶项目不参与拖拽排序"));
        // Takes the child folder along. The selection is on another folder and therefore stays,
        // and the successful edit clears the old text.
        awaitTask(c.remove(QStringLiteral("demo-project")));
        QCOMPARE(ids(c.folders()), QStringList{local.id});
        QCOMPARE(c.selectedFolderId(), std::optional<QString>(local.id));
        QVERIFY(!c.errorMessage());
    }

    void filtersWithoutAProject() {
        Fixture x;
        x.f.server.onApi("GET", "/session/user/folder/A/search", echoSessions("A"));
        ProjectController c(std::make_shared<ApiProjectRepository>(&x.f.services.folders()));
        awaitTask(c.load());
        const int before = x.f.server.requestCount();
        QSignalSpy spy(&c, &ProjectController::changed);
        // Blanks trim to an empty keyword, which equals the current one, so nothing is announced.
        awaitTask(c.search(QStringLiteral("  ")));
        QCOMPARE(spy.count(), 0);
        QCOMPARE(c.query(), QString());
        // Without an open project the filter is stored and announced, but no search is sent.
        // Setting the same value again is a no-op.
        awaitTask(c.setBusinessCategory(QStringLiteral("SZYG")));
        QCOMPARE(spy.count(), 1);
        awaitTask(c.setBusinessCategory(QStringLiteral("SZYG")));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(x.f.server.requestCount(), before);
        // The category chosen earlier applies as soon as a project is opened.
        awaitTask(c.openFolder(QStringLiteral("A")));
        QCOMPARE(sessionText(c), QStringLiteral("A::SZYG"));  // blank keyword left out
        // With a project open, a changed keyword searches at once and is combined with the stored
        // category.
        awaitTask(c.search(QStringLiteral(" 词 ")));
        QCOMPARE(c.query(), QStringLiteral("词"));
        QCOMPARE(sessionText(c), QStringLiteral("A:词:SZYG"));
    }
};

// Provides an application object without a GUI, which signals, timers and pending network tasks
// need for their event loop. The moc include has to follow the class because its Q_OBJECT lives in
// this source file rather than in a header.
QTEST_GUILESS_MAIN(TestProjectController)
#include "tst_projectcontroller.moc"
