#include "core/files/FileDownloadService.h"
#include "core/files/FileTestSupport.h"
#include "core/network/ChatExportApi.h"
#include "core/network/MaterialApi.h"
#include "features/downloads/application/DownloadController.h"
#include "features/downloads/data/ApiDownloadRepository.h"
#include "features/downloads/data/DemoDownloadRepository.h"
#include "support/FakeEndpoints.h"
#include "support/ManualTimerSource.h"

#include <QSignalSpy>

#include <QTest>
#include <atomic>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

// m-3 has no file; m-7 has no time.
const char* kMaterials = R"({"code":0,"data":{"records":[
  {"id":1,"materialType":"IMAGE","sessionName":" 猫 ","localUrl":"/m/1.png","fileName":"cat.png","fileSize":"2048","createTime":"2024-05-03 10:00:00"},
  {"id":2,"materialType":"VIDEO","localUrl":"","originalUrl":"/cdn/2.mp4","fileSize":"1.5","createTime":"2024-05-01T08:00:00"},
  {"id":3,"prompt":"无文件"},
  "skipped",
  {"id":7,"materialType":"IMAGE","originalPrompt":"七","originalUrl":"/m/7.png","createTime":"soon"}]}})";
// e-8 and e-9 are pinned; e-7 is still being made.
const char* kExports = R"({"code":0,"data":{"records":[
  {"id":7,"sessionName":"会话七","fileName":"","fileUrl":"/e/7.docx","status":"pending","createTime":"2024-05-02 00:00:00"},
  {"id":8,"fileName":"报告.md","fileUrl":"/e/8.md","fileSize":300,"status":"SUCCESS","pinTime":5,"completedTime":"2024-04-01 00:00:00","createTime":"2024-03-01 00:00:00"},
  {"id":9,"status":"FAILED","errorMessage":"太长","pinTime":9,"createTime":"2024-05-05 00:00:00"}]}})";
const char* kMaterials2 =
    R"({"code":0,"data":{"records":[{"id":5,"originalUrl":"/m/5.png","createTime":"2024-06-01 00:00:00"}]}})";
const char* kExports2 =
    R"({"code":0,"data":{"records":[{"id":10,"fileName":"新.xlsx","fileUrl":"/e/10.xlsx","status":"success","createTime":"2024-06-02 00:00:00"}]}})";
const char* kExportsDone =
    R"({"code":0,"data":{"records":[{"id":7,"fileUrl":"/e/7.docx","status":"SUCCESS"}]}})";
const char* kExportsPending = R"({"code":0,"data":{"records":[{"id":7,"status":"GENERATING"}]}})";
const char* kNoList = R"({"code":0,"data":{"records":"x"}})";
const char* kRefused = R"({"code":1,"msg":"no"})";
const char* kCreated = R"({"code":0,"data":{"id":11}})";
const char* kExportsWithNew = R"({"code":0,"data":{"records":[
  {"id":11,"sessionName":"新导出","status":"PENDING","createTime":"2024-06-03 00:00:00"}]}})";

struct Fixture {
    Fixture() {
        f.signIn();
        f.server.onApi("GET", "/aiMaterialLog/page", FakeBackend::json(200, kMaterials));
        f.server.onApi("GET", "/aiChatExport/page", FakeBackend::json(200, kExports));
    }
    DownloadController& controller() {
        if (!c) {
            auto service = std::make_unique<FileDownloadService>(
                &f.services.client(), std::make_shared<RecordingFilePlatform>());
            c = std::make_unique<DownloadController>(
                std::make_shared<ApiDownloadRepository>(&f.services.materials(),
                                                        &f.services.chatExports()),
                std::move(service));
        }
        return *c;
    }
    int count(const std::string& apiPath) const {
        int n = 0;
        for (const auto& r : f.server.requests()) n += r.path == "/api/admin" + apiPath ? 1 : 0;
        return n;
    }
    // No wait passes unless the test moves this clock.
    ManualTimerSource timers;
    ServicesFixture f;
    std::unique_ptr<DownloadController> c;
};

QStringList keys(const QList<DownloadItem>& items) {
    QStringList out;
    for (const auto& i : items) out << i.key();
    return out;
}

QString statusOf(const DownloadController& c, const QString& key) {
    for (const auto& i : c.items()) {
        if (i.key() == key) return i.status;
    }
    return QStringLiteral("<missing>");
}

}  // namespace

class TestDownloadController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutServicesNothingHappens() {
        auto service = std::make_unique<FileDownloadService>(
            nullptr, std::make_shared<RecordingFilePlatform>());
        FileDownloadService* given = service.get();
        DownloadController c(std::make_shared<DemoDownloadRepository>(), std::move(service));
        QCOMPARE(&c.downloadService(), given);
        QSignalSpy spy(&c, &DownloadController::changed);
        awaitTask(c.load());
        c.clearRemoteState();
        QCOMPARE(spy.count(), 0);
        QVERIFY(c.items().isEmpty());
        QVERIFY(!c.errorMessage());
    }

    void loadMergesBothSources() {
        Fixture x;
        DownloadController& c = x.controller();
        QList<bool> loadingSeen;
        connect(&c, &DownloadController::changed, this, [&] { loadingSeen << c.loading(); });
        QSignalSpy resets(&c, &DownloadController::itemsReset);
        SessionController& session = c;
        awaitTask(session.firstLoad());
        QCOMPARE(loadingSeen, (QList<bool>{true, false}));
        QCOMPARE(resets.count(), 1);
        QStringList lines;
        for (const auto& r : x.f.server.requests()) lines << requestLine(r);
        lines.sort();
        QCOMPARE(lines,
                 (QStringList{
                     "GET /api/admin/aiChatExport/page?current=1&size=100",
                     "GET /api/admin/aiMaterialLog/page?excludeFolder=true&current=1&size=100"}));

        const auto items = c.items();
        // Pinned first, then newest first; no time goes last.
        QCOMPARE(keys(items), (QStringList{"chatExport:9", "chatExport:8", "material:1",
                                           "chatExport:7", "material:2", "material:7"}));
        const DownloadItem failed = items.at(0);
        QCOMPARE(failed.title, QStringLiteral("会话导出"));
        QCOMPARE(failed.status, QStringLiteral("FAILED"));
        QCOMPARE(failed.errorMessage, QStringLiteral("太长"));
        QVERIFY(failed.pinned);
        const DownloadItem report = items.at(1);
        QCOMPARE(report.title, QStringLiteral("报告.md"));
        QCOMPARE(report.category, QStringLiteral("会话导出"));
        QCOMPARE(report.url, QStringLiteral("/e/8.md"));  // resolved only by the download service
        QCOMPARE(report.fileSize, 300);
        QCOMPARE(show(report.time),
                 QStringLiteral("local 2024-04-01T00:00:00.000"));  // completed time
        const DownloadItem cat = items.at(2);
        QCOMPARE(cat.title, QStringLiteral("猫"));
        QCOMPARE(cat.category, QStringLiteral("IMAGE"));
        QCOMPARE(cat.url, QStringLiteral("/m/1.png"));
        QCOMPARE(cat.fileName, QStringLiteral("cat.png"));
        QCOMPARE(cat.fileSize, 2048);
        QVERIFY(cat.status.isEmpty());
        QVERIFY(!cat.pinned);
        const DownloadItem pending = items.at(3);
        QCOMPARE(pending.title, QStringLiteral("会话七"));
        QCOMPARE(pending.status, QStringLiteral("PENDING"));
        QVERIFY(pending.generating());
        const DownloadItem clip = items.at(4);
        QCOMPARE(clip.title, QStringLiteral("未命名文件"));
        QCOMPARE(clip.url, QStringLiteral("/cdn/2.mp4"));
        QCOMPARE(clip.fileSize, 0);
        QCOMPARE(items.at(5).title, QStringLiteral("七"));
        QVERIFY(!items.at(5).time);
        QVERIFY(!c.errorMessage());
        QVERIFY(!c.isDownloading(cat));
        QVERIFY(!c.progressFor(cat));
    }

    void failedSourceKeepsItsEntries_data() {
        QTest::addColumn<int>("materialStatus");
        QTest::addColumn<QByteArray>("materials");
        QTest::addColumn<int>("exportStatus");
        QTest::addColumn<QByteArray>("exports");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("error");
        QTest::newRow("material log fails")
            << 500 << QByteArray(kRefused) << 200 << QByteArray(kExports2)
            << QStringList{"chatExport:10", "material:1", "material:2", "material:7"} << "<none>";
        QTest::newRow("exports fail")
            << 200 << QByteArray(kMaterials2) << 200 << QByteArray(kRefused)
            << QStringList{"chatExport:9", "chatExport:8", "material:5", "chatExport:7"}
            << "<none>";
        QTest::newRow("both fail")
            << 502 << QByteArray("<html>down</html>") << 500 << QByteArray(kRefused)
            << QStringList{"chatExport:9", "chatExport:8", "material:1",
                           "chatExport:7", "material:2",   "material:7"}
            << "下载记录加载失败";
        QTest::newRow("material records not a list count as none")
            << 200 << QByteArray(kNoList) << 200 << QByteArray(kExports2)
            << QStringList{"chatExport:10"} << "<none>";
    }
    void failedSourceKeepsItsEntries() {
        QFETCH(int, materialStatus);
        QFETCH(QByteArray, materials);
        QFETCH(int, exportStatus);
        QFETCH(QByteArray, exports);
        QFETCH(QStringList, keys);
        QFETCH(QString, error);
        Fixture x;
        DownloadController& c = x.controller();
        awaitTask(c.load());
        answerApi(x.f.server, "GET", "/aiMaterialLog/page", materialStatus, materials);
        answerApi(x.f.server, "GET", "/aiChatExport/page", exportStatus, exports);
        awaitTask(c.load());  // never throws
        QCOMPARE(::keys(c.items()), keys);
        QCOMPARE(show(c.errorMessage()), error);
        QVERIFY(!c.loading());
    }

    void silentLoadNotifiesOnlyAtTheEnd() {
        Fixture x;
        DownloadController& c = x.controller();
        QSignalSpy spy(&c, &DownloadController::changed);
        awaitTask(c.load(true));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(c.items().size(), 6);
    }

    void pendingExportsArePolled() {
        Fixture x;
        x.f.server.onApi("GET", "/aiChatExport/page", FakeBackend::json(200, kExportsPending));
        DownloadController& c = x.controller();
        QSignalSpy spy(&c, &DownloadController::changed);
        awaitTask(c.load());
        QCOMPARE(spy.count(), 2);
        QCOMPARE(x.timers.pendingCount(), 1);
        QCOMPARE(x.timers.nextDueInMs(), 3000);

        // Each poll is a whole silent reload, 3 s after the previous load ended.
        for (int round = 2; round <= 3; ++round) {
            x.timers.advance(2999);
            QCOMPARE(x.count("/aiChatExport/page"), round - 1);
            spy.clear();
            x.timers.advance(1);
            QVERIFY(c.loading());
            QCOMPARE(spy.count(), 0);  // silent: no notification at the start
            QTRY_VERIFY_WITH_TIMEOUT(!c.loading(), 2000);
            QCOMPARE(spy.count(), 1);
            QCOMPARE(x.count("/aiChatExport/page"), round);
            QCOMPARE(x.count("/aiMaterialLog/page"), round);
            QCOMPARE(x.timers.nextDueInMs(), 3000);
        }

        // Once every export is done no further poll is set.
        x.f.server.onApi("GET", "/aiChatExport/page", FakeBackend::json(200, kExportsDone));
        x.timers.advance(3000);
        QTRY_VERIFY_WITH_TIMEOUT(!c.loading(), 2000);
        QCOMPARE(statusOf(c, QStringLiteral("chatExport:7")), QStringLiteral("SUCCESS"));
        QCOMPARE(x.timers.pendingCount(), 0);
        x.timers.advance(60'000);
        QCOMPARE(x.count("/aiChatExport/page"), 4);
    }

    void materialsAloneAreNotPolled() {
        ManualTimerSource timers;
        ServicesFixture f;
        f.signIn();
        f.server.onApi("GET", "/aiMaterialLog/page", FakeBackend::json(200, kMaterials));
        DownloadController c(
            std::make_shared<ApiDownloadRepository>(&f.services.materials(), nullptr),
            std::make_unique<FileDownloadService>(&f.services.client(),
                                                  std::make_shared<RecordingFilePlatform>()));
        awaitTask(c.load());
        QCOMPARE(keys(c.items()), (QStringList{"material:1", "material:2", "material:7"}));
        QCOMPARE(timers.pendingCount(), 0);
        timers.advance(60'000);
        QCOMPARE(f.server.requestCount(), 1);
    }

    void disposeAndSignOutStopThePoll_data() {
        QTest::addColumn<bool>("dispose");
        QTest::newRow("dispose") << true;
        QTest::newRow("sign-out") << false;
    }
    void disposeAndSignOutStopThePoll() {
        QFETCH(bool, dispose);
        Fixture x;
        DownloadController& c = x.controller();
        awaitTask(c.load());  // e-7 is pending: a poll is set
        QCOMPARE(x.timers.pendingCount(), 1);
        int notified = 0;
        connect(&c, &DownloadController::changed, this, [&notified] { ++notified; });
        connect(&c, &DownloadController::itemsReset, this, [&notified] { ++notified; });
        if (dispose) {
            c.dispose();
            c.clearRemoteState();  // nobody listens any more
            QCOMPARE(notified, 0);
        } else {
            c.clearRemoteState();
            QCOMPARE(notified, 2);
            QVERIFY(c.items().isEmpty());
        }
        QCOMPARE(x.timers.pendingCount(), 0);
        x.timers.advance(60'000);
        QCOMPARE(x.f.server.requestCount(), 2);
        if (dispose) {
            // A load after the end sets no poll either.
            awaitTask(c.load());
            QCOMPARE(x.f.server.requestCount(), 4);
            QCOMPARE(x.timers.pendingCount(), 0);
        }
    }

    void createChatExport_data() {
        QTest::addColumn<bool>("exportService");
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("sent");  // create requests with their bodies
        QTest::addColumn<int>("reloads");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("notifications");
        const QString cannot = QStringLiteral("当前会话暂时无法导出");
        const QString failed = QStringLiteral("创建会话导出任务失败");
        const QStringList create{"POST /api/admin/aiChatExport/create/1001 {\"format\":\"docx\"}"};
        QTest::newRow("created, then listed silently")
            << true << " 1001 " << 200 << QByteArray(kCreated) << true << create << 1 << "<none>"
            << 2;
        QTest::newRow("no export service") << false << "1001" << 200 << QByteArray(kCreated)
                                           << false << QStringList{} << 0 << cannot << 1;
        QTest::newRow("blank conversation id") << true << " \t　" << 200 << QByteArray(kCreated)
                                               << false << QStringList{} << 0 << cannot << 1;
        QTest::newRow("refused") << true << "1001" << 200 << QByteArray(kRefused) << false << create
                                 << 0 << failed << 2;
        QTest::newRow("server error")
            << true << "1001" << 500 << QByteArray(kRefused) << false << create << 0 << failed << 2;
        QTest::newRow("answer not an object")
            << true << "1001" << 200 << QByteArray(R"({"code":0,"data":"ok"})") << false << create
            << 0 << failed << 2;
    }
    void createChatExport() {
        QFETCH(bool, exportService);
        QFETCH(QString, sessionId);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(bool, result);
        QFETCH(QStringList, sent);
        QFETCH(int, reloads);
        QFETCH(QString, error);
        QFETCH(int, notifications);
        Fixture x;
        x.f.server.onApi("GET", "/aiChatExport/page", FakeBackend::json(200, kExportsWithNew));
        answerApi(x.f.server, "POST", "/aiChatExport/create/1001", status, answer);
        auto service = std::make_unique<FileDownloadService>(
            &x.f.services.client(), std::make_shared<RecordingFilePlatform>());
        DownloadController c(
            std::make_shared<ApiDownloadRepository>(
                &x.f.services.materials(), exportService ? &x.f.services.chatExports() : nullptr),
            std::move(service));
        QList<bool> loadingSeen;
        connect(&c, &DownloadController::changed, this, [&] { loadingSeen << c.loading(); });
        const bool answered = awaitTask(c.createChatExport(sessionId, QStringLiteral("docx")));
        QCOMPARE(answered, result);
        QStringList creates;
        for (const auto& r : x.f.server.requests()) {
            if (r.method == "POST") creates << requestLine(r) + u' ' + bodyText(r);
        }
        QCOMPARE(creates, sent);
        QCOMPARE(x.count("/aiChatExport/page"), reloads);
        QCOMPARE(x.count("/aiMaterialLog/page"), reloads);
        QCOMPARE(show(c.errorMessage()), error);
        // The text shows at once: the notification that carries it is the last one.
        QCOMPARE(loadingSeen.size(), notifications);
        QVERIFY(!loadingSeen.contains(true));  // the reload is silent
        if (result) {
            QCOMPARE(statusOf(c, QStringLiteral("chatExport:11")), QStringLiteral("PENDING"));
            QCOMPARE(x.timers.pendingCount(), 1);  // and polled while it is made
        }
    }

    // A load already running may have read the list before the export existed: the export's
    // own reload runs after it instead of being dropped.
    void exportCreatedDuringALoadIsListed() {
        Fixture x;
        std::atomic<bool> created = false;
        x.f.server.onApi("GET", "/aiChatExport/page",
                         [&x, &created](const httplib::Request& req, httplib::Response& res) {
                             const bool listed = created;
                             if (!listed) x.f.server.waitFor("old");
                             FakeBackend::json(200, listed ? kExportsWithNew : kExports2)(req, res);
                         });
        x.f.server.onApi("POST", "/aiChatExport/create/1001",
                         [&created](const httplib::Request& req, httplib::Response& res) {
                             created = true;
                             FakeBackend::json(200, kCreated)(req, res);
                         });
        DownloadController& c = x.controller();
        auto loading = c.load();
        QTRY_COMPARE(x.count("/aiChatExport/page"), 1);
        auto exporting = c.createChatExport(QStringLiteral("1001"), QStringLiteral("md"));
        QTRY_VERIFY(created);
        QTest::qWait(50);  // the export's answer is in; the old load still waits
        QCOMPARE(x.count("/aiChatExport/page"), 1);
        x.f.server.release("old");
        QVERIFY(awaitTask(std::move(exporting)));
        awaitTask(std::move(loading));
        QCOMPARE(x.count("/aiChatExport/page"), 2);
        QCOMPARE(statusOf(c, QStringLiteral("chatExport:11")), QStringLiteral("PENDING"));
        QVERIFY(!c.loading());
    }

    void signOutDropsALateExport_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("late success") << 200;
        QTest::newRow("late failure") << 500;
    }
    void signOutDropsALateExport() {
        QFETCH(int, status);
        Fixture x;
        x.f.server.onApi("POST", "/aiChatExport/create/1001",
                         x.f.server.held("create", FakeBackend::json(status, kCreated)));
        DownloadController& c = x.controller();
        auto exporting = c.createChatExport(QStringLiteral("1001"), QStringLiteral("xlsx"));
        QTRY_COMPARE(x.f.server.requestCount(), 1);
        c.clearRemoteState();
        QSignalSpy spy(&c, &DownloadController::changed);
        x.f.server.release("create");
        QVERIFY(!awaitTask(std::move(exporting)));
        QCOMPARE(spy.count(), 0);
        QVERIFY(!c.errorMessage());
        QCOMPARE(x.f.server.requestCount(), 1);  // no reload for the old session
        QVERIFY(c.items().isEmpty());
    }

    void signOutDropsALateList_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("late list") << 200 << QByteArray(kMaterials);
        QTest::newRow("late failure of both") << 500 << QByteArray(kRefused);
    }
    void signOutDropsALateList() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        Fixture x;
        const std::string body = answer.toStdString();
        x.f.server.onApi("GET", "/aiMaterialLog/page",
                         x.f.server.delayed(200ms, FakeBackend::json(status, body)));
        if (status != 200)
            x.f.server.onApi("GET", "/aiChatExport/page", FakeBackend::json(status, body));
        DownloadController& c = x.controller();
        auto loading = c.load();
        QVERIFY(c.loading());
        QSignalSpy spy(&c, &DownloadController::changed);
        c.clearRemoteState();
        QCOMPARE(spy.count(), 1);
        QVERIFY(!c.loading());
        awaitTask(std::move(loading));
        QCOMPARE(spy.count(), 1);
        QVERIFY(c.items().isEmpty());
        QVERIFY(!c.errorMessage());  // nothing is written for the old session, not even a failure
        QCOMPARE(x.timers.pendingCount(), 0);  // the old session's pending export is not polled
        QCOMPARE(x.f.server.requestCount(), 2);

        // The next session loads at once.
        x.f.server.onApi("GET", "/aiMaterialLog/page", FakeBackend::json(200, kMaterials2));
        x.f.server.onApi("GET", "/aiChatExport/page", FakeBackend::json(200, kExports2));
        awaitTask(c.load());
        QCOMPARE(keys(c.items()), (QStringList{"chatExport:10", "material:5"}));
    }
};

QTEST_GUILESS_MAIN(TestDownloadController)
#include "tst_downloadcontroller.moc"
