#include "core/network/FolderApi.h"
#include "features/projects/application/ProjectController.h"
#include "support/FakeEndpoints.h"

#include <QSignalSpy>
#include <QTest>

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
const char* kSmallTree = R"({"code":0,"data":[{"id":"Z","folderName":"新"}]})";

struct Fixture {
    Fixture() {
        f.signIn();
        f.server.onApi("GET", "/conversationFolder/list", FakeBackend::json(200, kTree));
    }
    ServicesFixture f;
};

QStringList ids(const QList<ConversationFolderDto>& folders) {
    QStringList out;
    for (const auto& folder : folders) out << folder.id;
    return out;
}

}  // namespace

class TestProjectController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void demonstrationFolder() {
        ProjectController c(nullptr);
        QCOMPARE(c.folders().size(), 1);
        const ConversationFolderDto demo = c.folders().at(0);
        QCOMPARE(demo.id, QStringLiteral("demo-project"));
        QCOMPARE(demo.folderName, QStringLiteral("决策官"));
        QVERIFY(demo.parentId.isEmpty());
        QVERIFY(demo.children.isEmpty());
        QSignalSpy spy(&c, &ProjectController::changed);
        awaitTask(c.load());
        c.clearRemoteState();
        QCOMPARE(spy.count(), 0);
        QCOMPARE(ids(c.folders()), QStringList{"demo-project"});
    }

    void loadReplacesTheTree() {
        Fixture x;
        ProjectController c(&x.f.services.folders());
        QVERIFY(c.folders().isEmpty());
        QList<bool> loadingSeen;
        connect(&c, &ProjectController::changed, this, [&] { loadingSeen << c.loading(); });
        QSignalSpy resets(&c, &ProjectController::foldersReset);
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
        awaitTask(c.load());
        QCOMPARE(ids(c.folders()), QStringList{"Z"});
    }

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
        ProjectController c(&x.f.services.folders());
        awaitTask(c.load());
        answerApi(x.f.server, "GET", "/conversationFolder/list", status, answer);
        QSignalSpy resets(&c, &ProjectController::foldersReset);
        awaitTask(c.load());  // never throws
        QCOMPARE(resets.count(), 0);
        QCOMPARE(c.errorMessage(), std::optional<QString>(QStringLiteral("项目列表加载失败")));
        QCOMPARE(ids(c.rootFolders()), (QStringList{"A", "C", "B", "D"}));
        QVERIFY(!c.loading());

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
        x.f.server.onApi(
            "GET", "/conversationFolder/list",
            x.f.server.delayed(200ms, FakeBackend::json(status, answer.toStdString())));
        ProjectController c(&x.f.services.folders());
        auto loading = c.load();
        QVERIFY(c.loading());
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
        ProjectController c(&x.f.services.folders());
        auto loading = c.load();
        int notified = 0;
        connect(&c, &ProjectController::changed, this, [&notified] { ++notified; });
        connect(&c, &ProjectController::foldersReset, this, [&notified] { ++notified; });
        c.dispose();
        c.clearRemoteState();
        awaitTask(std::move(loading));
        QCOMPARE(notified, 0);
        QVERIFY(c.folders().isEmpty());  // the late answer is not applied
    }
};

QTEST_GUILESS_MAIN(TestProjectController)
#include "tst_projectcontroller.moc"
