/*
 * Runs a DownloadController against a fake HTTP server and checks the merged download list, export
 * polling, creation, deletion, pinning, retry, file transfers and sign-out. The shared fixture
 * answers the two list pages, owns a hand-moved clock and a recording file platform, and builds
 * the controller on first use. A typical test loads the list, replaces a route with a held or
 * failing answer, starts an operation and then compares the requests sent, the signals seen and
 * the error text. Gates on the server fix the order of racing answers, so a test releases an
 * answer only after the competing step has happened. Network answers arrive in real time through
 * the event loop, while poll delays pass only when the test advances the clock.
 */
#include "core/files/FileDownloadService.h"
#include "core/files/FileTestSupport.h"
#include "core/network/ChatExportApi.h"
#include "core/network/MaterialApi.h"
#include "features/downloads/application/DownloadController.h"
#include "features/downloads/data/ApiDownloadRepository.h"
#include "features/downloads/data/DemoDownloadRepository.h"
#include "support/FakeEndpoints.h"
#include "support/ManualTimerSource.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QTest>
#include <atomic>
#include <functional>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

// QtTest needs this to carry an entry in a data column, as derivedValues does. The macro has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(vorlane::DownloadItem)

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
// One material dated 1 June, newer than everything dated in the default lists, so its place in the
// merged order shows that it was sorted in and not appended.
const char* kMaterials2 =
    R"({"code":0,"data":{"records":[{"id":5,"originalUrl":"/m/5.png","createTime":"2024-06-01 00:00:00"}]}})";
// A finished export dated 2 June, one day after the material above, so it comes first when both
// are listed. It is not pending, hence a load that receives it leaves no poll behind.
const char* kExports2 =
    R"({"code":0,"data":{"records":[{"id":10,"fileName":"新.xlsx","fileUrl":"/e/10.xlsx","status":"success","createTime":"2024-06-02 00:00:00"}]}})";
// The same id 7 that is pending in the other lists, now done. Swapping this in is what ends the
// polling.
const char* kExportsDone =
    R"({"code":0,"data":{"records":[{"id":7,"fileUrl":"/e/7.docx","status":"SUCCESS"}]}})";
// GENERATING, unlike the default list's pending, proves that both unfinished statuses keep the
// poll alive.
const char* kExportsPending = R"({"code":0,"data":{"records":[{"id":7,"status":"GENERATING"}]}})";
// A successful answer whose records are not an array. It counts as an empty list, whereas the
// refused answer below counts as a failure and keeps the old entries.
const char* kNoList = R"({"code":0,"data":{"records":"x"}})";
// Sent with HTTP 200 as well as with 500: the nonzero code alone must make the call fail.
const char* kRefused = R"({"code":1,"msg":"no"})";
// Id 11 is the entry that the list below then contains, so a reload after the creation can find
// it.
const char* kCreated = R"({"code":0,"data":{"id":11}})";
// The new export is still pending, so listing it must also set a poll.
const char* kExportsWithNew = R"({"code":0,"data":{"records":[
  {"id":11,"sessionName":"新导出","status":"PENDING","createTime":"2024-06-03 00:00:00"}]}})";

const char* kOk = R"({"code":0,"data":null})";
// Unlike pin and delete, a retry is answered with the export itself, back in the pending state.
const char* kRetried = R"({"code":0,"data":{"id":9,"status":"PENDING"}})";

// Gives each test its own server, folders, clock and controller. Because the default export list
// holds the pending export 7, a plain load through this fixture leaves one poll waiting on the
// clock.
struct Fixture {
    // Sets the default answers. A test that registers the same method and path again replaces
    // them, before the first load or between two loads.
    Fixture() {
        f.signIn();
        f.server.onApi("GET", "/aiMaterialLog/page", FakeBackend::json(200, kMaterials));
        f.server.onApi("GET", "/aiChatExport/page", FakeBackend::json(200, kExports));
        // Both folders lie under the temporary root, so whatever a transfer writes disappears with
        // the fixture. They differ so that a test can tell a saved download from a preview.
        platform->downloads = root.filePath(QStringLiteral("Downloads"));
        platform->temporary = root.filePath(QStringLiteral("tmp"));
    }
    DownloadController& controller() {
        // Built on first use and then kept. Tests that need a controller wired differently build
        // their own and leave this one unset.
        if (!c) {
            auto service = std::make_unique<FileDownloadService>(&f.services.client(), platform);
            // The repository and the download service share one set of services, so list requests
            // and file requests both land in the same server log.
            c = std::make_unique<DownloadController>(
                std::make_shared<ApiDownloadRepository>(&f.services.materials(),
                                                        &f.services.chatExports()),
                std::move(service));
        }
        return *c;
    }
    // Counts requests whose path equals the given one after the API prefix. The query is not part
    // of the compared path, so a list page matches without its paging parameters.
    int count(const std::string& apiPath) const {
        int n = 0;
        for (const auto& r : f.server.requests()) n += r.path == "/api/admin" + apiPath ? 1 : 0;
        return n;
    }
    // The entry of `key` in the list; an empty entry when it is not listed.
    DownloadItem item(const QString& key) {
        // Searches the visible list, so an entry hidden by a search or already removed is not
        // found. It returns a copy, which stays usable after a later reload replaces the list.
        for (const auto& i : controller().items()) {
            if (i.key() == key) return i;
        }
        return DownloadItem();
    }
    // Requests other than the two list pages.
    QStringList writes() const {
        QStringList out;
        for (const auto& r : f.server.requests()) {
            // The two list pages are recognised by the "/page" in their path. Pin requests are
            // kept although they are GETs, since they change state on the server. A body, when
            // there is one, follows the request line after a space.
            if (r.path.find("/page") == std::string::npos)
                out << requestLine(r) + (r.body.empty() ? QString() : u' ' + bodyText(r));
        }
        return out;
    }
    // No wait passes unless the test moves this clock.
    ManualTimerSource timers;
    // Members are destroyed in reverse order of declaration, so the controller goes first, while
    // the services it points into, the platform and the clock still exist. Keep that order when
    // adding a member.
    QTemporaryDir root;
    // Shared with the download service, so the test can switch its behaviour and read which files
    // were opened while the service is using it.
    std::shared_ptr<RecordingFilePlatform> platform = std::make_shared<RecordingFilePlatform>();
    ServicesFixture f;
    // Last on purpose: its repository and its download service hold raw pointers into the services
    // above.
    std::unique_ptr<DownloadController> c;
};

// Builds an entry directly, without server or repository, for tests of values computed from its
// fields alone. The id is fixed because those values do not depend on it.
DownloadItem entry(DownloadItemSource source, const QString& status, const QString& url,
                   const QString& fileName = {}, const QString& errorMessage = {}) {
    DownloadItem i;
    i.id = QStringLiteral("1");
    i.source = source;
    i.status = status;
    i.url = url;
    i.fileName = fileName;
    i.errorMessage = errorMessage;
    // Mirrors what a load yields: exports have a fixed category text, while a material's category
    // is its type.
    i.category = source == DownloadItemSource::chatExport ? QStringLiteral("会话导出")
                                                          : QStringLiteral("IMAGE");
    return i;
}

// Keys combine source and id, such as "material:7" and "chatExport:7", so a list of them checks
// order and identity even where two sources use the same id.
QStringList keys(const QList<DownloadItem>& items) {
    QStringList out;
    for (const auto& i : items) out << i.key();
    return out;
}

// The placeholder for an absent entry cannot be confused with the empty status that materials
// have, and it shows up readably in a failed comparison.
QString statusOf(const DownloadController& c, const QString& key) {
    for (const auto& i : c.items()) {
        if (i.key() == key) return i.status;
    }
    return QStringLiteral("<missing>");
}

}  // namespace

// QtTest runs each private slot as a test and calls a slot named with the suffix "_data" first to
// fill the rows of its partner. The body then runs once per row, and a fixture declared inside it
// starts afresh each time.
class TestDownloadController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With the demo repository and a download service without a client, a load and a sign-out must
    // both stay silent: no signal, no entries, no error.
    void withoutServicesNothingHappens() {
        auto service = std::make_unique<FileDownloadService>(
            nullptr, std::make_shared<RecordingFilePlatform>());
        // The raw pointer is taken before the move, since the unique pointer is empty afterwards.
        // It lets the test check that the controller keeps and exposes the very object it was
        // given.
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

    // Loads both default lists once and checks the requests, the merged order and how each raw
    // record becomes an entry.
    void loadMergesBothSources() {
        Fixture x;
        DownloadController& c = x.controller();
        QList<bool> loadingSeen;
        connect(&c, &DownloadController::changed, this, [&] { loadingSeen << c.loading(); });
        QSignalSpy resets(&c, &DownloadController::itemsReset);
        // Called through the base class, as code that knows only sessions would do. The result
        // must equal a normal, not silent, load.
        SessionController& session = c;
        awaitTask(session.firstLoad());
        // A normal load notifies twice, with loading on at the start and off at the end, while the
        // list itself is reset once.
        QCOMPARE(loadingSeen, (QList<bool>{true, false}));
        QCOMPARE(resets.count(), 1);
        QStringList lines;
        for (const auto& r : x.f.server.requests()) lines << requestLine(r);
        // Sorted so that the comparison does not depend on which of the two list requests reaches
        // the server first.
        lines.sort();
        QCOMPARE(lines,
                 (QStringList{
                     "GET /api/admin/aiChatExport/page?current=1&size=100",
                     "GET /api/admin/aiMaterialLog/page?excludeFolder=true&current=1&size=100"}));

        // Of eight raw records six remain: material 3 has no file and the bare string is not a
        // record.
        const auto items = c.items();
        // Pinned first, then newest first; no time goes last.
        QCOMPARE(keys(items), (QStringList{"chatExport:9", "chatExport:8", "material:1",
                                           "chatExport:7", "material:2", "material:7"}));
        // Export 9 has neither a session name nor a file name, so the title falls back to the
        // general export text.
        const DownloadItem failed = items.at(0);
        QCOMPARE(failed.title, QStringLiteral("会话导出"));
        QCOMPARE(failed.status, QStringLiteral("FAILED"));
        QCOMPARE(failed.errorMessage, QStringLiteral("太长"));
        QVERIFY(failed.pinned);
        // Without a session name the file name becomes the title. Its April completion time wins
        // over the March creation time.
        const DownloadItem report = items.at(1);
        QCOMPARE(report.title, QStringLiteral("报告.md"));
        QCOMPARE(report.category, QStringLiteral("会话导出"));
        QCOMPARE(report.url, QStringLiteral("/e/8.md"));  // resolved only by the download service
        QCOMPARE(report.fileSize, 300);
        QCOMPARE(show(report.time),
                 QStringLiteral("local 2024-04-01T00:00:00.000"));  // completed time
        // The session name is trimmed before it becomes the title, and the size sent as the string
        // "2048" is read as a number.
        const DownloadItem cat = items.at(2);
        QCOMPARE(cat.title, QStringLiteral("猫"));
        QCOMPARE(cat.category, QStringLiteral("IMAGE"));
        QCOMPARE(cat.url, QStringLiteral("/m/1.png"));
        QCOMPARE(cat.fileName, QStringLiteral("cat.png"));
        QCOMPARE(cat.fileSize, 2048);
        // Materials carry no status, which is why polling and the failure checks apply to exports
        // only.
        QVERIFY(cat.status.isEmpty());
        QVERIFY(!cat.pinned);
        const DownloadItem pending = items.at(3);
        QCOMPARE(pending.title, QStringLiteral("会话七"));
        // The server sent "pending" in lower case. Statuses are stored in upper case, so later
        // comparisons need only one spelling.
        QCOMPARE(pending.status, QStringLiteral("PENDING"));
        QVERIFY(pending.generating());
        // This record exercises three fallbacks: no name gives the untitled text, an empty local
        // address gives way to the original one, and the size "1.5" is not a whole number and
        // becomes 0.
        const DownloadItem clip = items.at(4);
        QCOMPARE(clip.title, QStringLiteral("未命名文件"));
        QCOMPARE(clip.url, QStringLiteral("/cdn/2.mp4"));
        QCOMPARE(clip.fileSize, 0);
        // With no session name or file name, the original prompt serves as the title.
        QCOMPARE(items.at(5).title, QStringLiteral("七"));
        // "soon" does not parse as a time. The entry is kept without one instead of being dropped,
        // and so it sorts last.
        QVERIFY(!items.at(5).time);
        QVERIFY(!c.errorMessage());
        QVERIFY(!c.isDownloading(cat));
        QVERIFY(!c.progressFor(cat));
    }

    // Each row is the answer to a second load made after a successful first one. A source that
    // fails keeps its earlier entries, and the error text appears only when both sources fail.
    void failedSourceKeepsItsEntries_data() {
        QTest::addColumn<int>("materialStatus");
        QTest::addColumn<QByteArray>("materials");
        QTest::addColumn<int>("exportStatus");
        QTest::addColumn<QByteArray>("exports");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("error");
        // The old materials 1, 2 and 7 stay while the exports are replaced by export 10, whose
        // June date puts it ahead of them.
        QTest::newRow("material log fails")
            << 500 << QByteArray(kRefused) << 200 << QByteArray(kExports2)
            << QStringList{"chatExport:10", "material:1", "material:2", "material:7"} << "<none>";
        // The refusal comes with HTTP 200, so only the code in the body marks it as a failure. The
        // new material 5 from June sorts below the two kept pinned exports and above export 7 from
        // May.
        QTest::newRow("exports fail")
            << 200 << QByteArray(kMaterials2) << 200 << QByteArray(kRefused)
            << QStringList{"chatExport:9", "chatExport:8", "material:5", "chatExport:7"}
            << "<none>";
        // Nothing is replaced, so the order of the first load is expected again, now with the
        // error text. The HTML body checks that an unreadable answer is treated as a failure too.
        QTest::newRow("both fail")
            << 502 << QByteArray("<html>down</html>") << 500 << QByteArray(kRefused)
            << QStringList{"chatExport:9", "chatExport:8", "material:1",
                           "chatExport:7", "material:2",   "material:7"}
            << "下载记录加载失败";
        // An answer that succeeds but has no list empties its source: the three materials of the
        // first load must go.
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
        // Fills the list with the six default entries, which give the second load something to
        // keep or replace.
        awaitTask(c.load());
        answerApi(x.f.server, "GET", "/aiMaterialLog/page", materialStatus, materials);
        answerApi(x.f.server, "GET", "/aiChatExport/page", exportStatus, exports);
        awaitTask(c.load());  // never throws
        // The column variable of the same name hides the helper inside this function, so the
        // helper is called with a leading scope operator.
        QCOMPARE(::keys(c.items()), keys);
        QCOMPARE(show(c.errorMessage()), error);
        QVERIFY(!c.loading());
    }

    // A normal load notifies at the start and at the end. A silent one leaves out the first
    // notification, so a refresh in the background does not flash a loading state.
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
        // This first load is a normal one, hence two notifications. The silent polls below are
        // counted from a cleared spy.
        QCOMPARE(spy.count(), 2);
        // Exactly one timer may wait. A second one would double the polling from then on.
        QCOMPARE(x.timers.pendingCount(), 1);
        QCOMPARE(x.timers.nextDueInMs(), 3000);

        // Each poll is a whole silent reload, 3 s after the previous load ended.
        for (int round = 2; round <= 3; ++round) {
            // One millisecond short of the interval nothing may be sent. In round 2 the count is
            // therefore still 1, the first load alone.
            x.timers.advance(2999);
            QCOMPARE(x.count("/aiChatExport/page"), round - 1);
            spy.clear();
            x.timers.advance(1);
            QVERIFY(c.loading());
            QCOMPARE(spy.count(), 0);  // silent: no notification at the start
            // The clock is moved by hand but the answers come over a real connection, so the test
            // has to run the event loop until the load ends.
            QTRY_VERIFY_WITH_TIMEOUT(!c.loading(), 2000);
            QCOMPARE(spy.count(), 1);
            QCOMPARE(x.count("/aiChatExport/page"), round);
            QCOMPARE(x.count("/aiMaterialLog/page"), round);
            // The next poll is set after the load has ended and again waits the full interval, so
            // slow answers cannot make polls overlap.
            QCOMPARE(x.timers.nextDueInMs(), 3000);
        }

        // Once every export is done no further poll is set.
        x.f.server.onApi("GET", "/aiChatExport/page", FakeBackend::json(200, kExportsDone));
        // This poll is the one that learns of the finished export. It must run, and only its
        // successor is left out.
        x.timers.advance(3000);
        QTRY_VERIFY_WITH_TIMEOUT(!c.loading(), 2000);
        QCOMPARE(statusOf(c, QStringLiteral("chatExport:7")), QStringLiteral("SUCCESS"));
        QCOMPARE(x.timers.pendingCount(), 0);
        x.timers.advance(60'000);
        // Four loads in all: the first one, the two rounds of the loop and the final poll. A
        // further minute on the clock adds none.
        QCOMPARE(x.count("/aiChatExport/page"), 4);
    }

    // Polls repeat every three seconds, so a lasting outage must not look like a new failure each
    // time. The serial number of the error text tells a repeated failure from a new one.
    void aPollFailingAgainSaysNothingNew() {
        Fixture x;
        x.f.server.onApi("GET", "/aiChatExport/page", FakeBackend::json(200, kExportsPending));
        DownloadController& c = x.controller();
        awaitTask(c.load());
        // Both sources have to fail, since a single failing source sets no error text.
        answerApi(x.f.server, "GET", "/aiMaterialLog/page", 500, "{}");
        answerApi(x.f.server, "GET", "/aiChatExport/page", 500, "{}");
        x.timers.advance(3000);
        QTRY_VERIFY_WITH_TIMEOUT(!c.loading(), 2000);
        QCOMPARE(show(c.errorMessage()), QStringLiteral("下载记录加载失败"));
        // The text is the same for every load failure here, so comparing texts could not tell the
        // cases apart. The serial can.
        const auto first = c.errorText().serial();
        // The entries stay pending, so the poll goes on and fails the same way.
        x.timers.advance(3000);
        // The count of three covers the first load and two polls. Waiting for it together with the
        // end of loading makes sure that the second poll has really run before the serial is
        // compared.
        QTRY_VERIFY_WITH_TIMEOUT(x.count("/aiChatExport/page") == 3 && !c.loading(), 2000);
        QCOMPARE(show(c.errorMessage()), QStringLiteral("下载记录加载失败"));
        QCOMPARE(c.errorText().serial(), first);
        // A load the user asks for that fails is a new failure.
        awaitTask(c.load());
        QCOMPARE(show(c.errorMessage()), QStringLiteral("下载记录加载失败"));
        QVERIFY(c.errorText().serial() != first);
    }

    // Without an export service the repository asks only for materials. These have no status, so
    // nothing is pending and no timer may be set.
    void materialsAloneAreNotPolled() {
        // Declared before the controller so that it outlives it.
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
        // The single request is the material page. A missing export service must not lead to a
        // request for exports.
        QCOMPARE(f.server.requestCount(), 1);
    }

    void disposeAndSignOutStopThePoll_data() {
        QTest::addColumn<bool>("dispose");
        QTest::newRow("dispose") << true;
        QTest::newRow("sign-out") << false;
    }
    // Both ways of ending must cancel the waiting poll. They differ in their signals: sign-out
    // tells listeners that the list is now empty, while a disposed controller stays quiet.
    void disposeAndSignOutStopThePoll() {
        QFETCH(bool, dispose);
        Fixture x;
        DownloadController& c = x.controller();
        awaitTask(c.load());  // e-7 is pending: a poll is set
        QCOMPARE(x.timers.pendingCount(), 1);
        // One counter serves both signals, so the disposed case proves silence on either of them
        // and the sign-out case expects two calls in total.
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
        // The two list pages of the first load are still the only requests after a minute on the
        // clock.
        QCOMPARE(x.f.server.requestCount(), 2);
        if (dispose) {
            // A load after the end sets no poll either.
            awaitTask(c.load());
            // The load itself still runs after dispose and sends its two requests, making four.
            // What must not follow is a new timer, although export 7 is pending again.
            QCOMPARE(x.f.server.requestCount(), 4);
            QCOMPARE(x.timers.pendingCount(), 0);
        }
    }

    // Rows vary the service, the conversation id and the server's answer. Each states the requests
    // sent, the number of reloads and the notifications, so a refused creation can be told from
    // one that was never sent.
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
        // The id has spaces around it and the expected request does not: it is trimmed before it
        // goes into the path. Success leads to one reload of both lists.
        QTest::newRow("created, then listed silently")
            << true << " 1001 " << 200 << QByteArray(kCreated) << true << create << 1 << "<none>"
            << 2;
        // Without an export service the attempt ends before any request, with a single
        // notification that carries the error text.
        QTest::newRow("no export service") << false << "1001" << 200 << QByteArray(kCreated)
                                           << false << QStringList{} << 0 << cannot << 1;
        // A space, a tab and a full-width space all trim away. The empty id is rejected locally,
        // since it would leave the request path without its last part.
        QTest::newRow("blank conversation id") << true << " \t　" << 200 << QByteArray(kCreated)
                                               << false << QStringList{} << 0 << cannot << 1;
        // The request was sent but refused, so the list cannot have changed and no reload follows.
        QTest::newRow("refused") << true << "1001" << 200 << QByteArray(kRefused) << false << create
                                 << 0 << failed << 2;
        QTest::newRow("server error")
            << true << "1001" << 500 << QByteArray(kRefused) << false << create << 0 << failed << 2;
        // The code reports success, but the data is a string instead of the created export. That
        // counts as a failure, so no reload is made.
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
        // The list already contains export 11. Whether it shows up in the controller thus depends
        // only on whether the reload happens.
        x.f.server.onApi("GET", "/aiChatExport/page", FakeBackend::json(200, kExportsWithNew));
        answerApi(x.f.server, "POST", "/aiChatExport/create/1001", status, answer);
        auto service = std::make_unique<FileDownloadService>(
            &x.f.services.client(), std::make_shared<RecordingFilePlatform>());
        // Built here and not taken from the fixture, because one row needs a repository without an
        // export service.
        DownloadController c(
            std::make_shared<ApiDownloadRepository>(
                &x.f.services.materials(), exportService ? &x.f.services.chatExports() : nullptr),
            std::move(service));
        // Records the loading flag at each notification. The length gives the number of
        // notifications and the values show whether a reload was silent.
        QList<bool> loadingSeen;
        connect(&c, &DownloadController::changed, this, [&] { loadingSeen << c.loading(); });
        const bool answered = awaitTask(c.createChatExport(sessionId, QStringLiteral("docx")));
        QCOMPARE(answered, result);
        QStringList creates;
        for (const auto& r : x.f.server.requests()) {
            // Only the creation is a POST here, so the reload's GETs stay out of the comparison.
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
        // Atomic because the handlers run on the server's threads while the test waits on its own.
        std::atomic<bool> created = false;
        x.f.server.onApi("GET", "/aiChatExport/page",
                         [&x, &created](const httplib::Request& req, httplib::Response& res) {
                             // The flag is read before the wait, not after it. The held answer
                             // therefore shows the list as it was when the request arrived, which
                             // is the stale read this test needs.
                             const bool listed = created;
                             // Holds the first list request only. Once the export exists, later
                             // requests pass straight through.
                             if (!listed) x.f.server.waitFor("old");
                             FakeBackend::json(200, listed ? kExportsWithNew : kExports2)(req, res);
                         });
        x.f.server.onApi("POST", "/aiChatExport/create/1001",
                         [&created](const httplib::Request& req, httplib::Response& res) {
                             created = true;
                             FakeBackend::json(200, kCreated)(req, res);
                         });
        DownloadController& c = x.controller();
        // Started but not awaited: the load has to be still running when the export is created.
        auto loading = c.load();
        QTRY_COMPARE(x.count("/aiChatExport/page"), 1);
        auto exporting = c.createChatExport(QStringLiteral("1001"), QStringLiteral("md"));
        QTRY_VERIFY(created);
        // The flag is set before the creation is answered, so the test gives that answer a moment
        // to arrive.
        QTest::qWait(50);  // the export's answer is in; the old load still waits
        // Still one list request: the export's reload waits its turn and does not run next to the
        // old load.
        QCOMPARE(x.count("/aiChatExport/page"), 1);
        x.f.server.release("old");
        QVERIFY(awaitTask(std::move(exporting)));
        awaitTask(std::move(loading));
        // The second request is the reload that ran after the old load. Had it been dropped, the
        // count would stay at 1 and export 11 would be missing below.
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
        // The answer is held at the server, which lets the sign-out happen at a known point
        // between request and answer.
        x.f.server.onApi("POST", "/aiChatExport/create/1001",
                         x.f.server.held("create", FakeBackend::json(status, kCreated)));
        DownloadController& c = x.controller();
        auto exporting = c.createChatExport(QStringLiteral("1001"), QStringLiteral("xlsx"));
        QTRY_COMPARE(x.f.server.requestCount(), 1);
        c.clearRemoteState();
        // Attached after the sign-out, so its own notification is not counted and any signal seen
        // here comes from the late answer.
        QSignalSpy spy(&c, &DownloadController::changed);
        x.f.server.release("create");
        // The task reports false even in the row where the server succeeded, because the session
        // that asked for the export is gone.
        QVERIFY(!awaitTask(std::move(exporting)));
        QCOMPARE(spy.count(), 0);
        QVERIFY(!c.errorMessage());
        QCOMPARE(x.f.server.requestCount(), 1);  // no reload for the old session
        QVERIFY(c.items().isEmpty());
    }

    // Each row gives an entry and the three flags and the label computed from it. Ready needs an
    // address and a status that is neither unfinished nor failed.
    void derivedValues_data() {
        QTest::addColumn<DownloadItem>("item");
        QTest::addColumn<bool>("generating");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("label");
        const auto exported = DownloadItemSource::chatExport;
        const auto material = DownloadItemSource::material;
        // The address is already there, yet the entry is not ready: the status decides first.
        QTest::newRow("pending") << entry(exported, "PENDING", "/e/1") << true << false << false
                                 << "等待导出";
        QTest::newRow("generating")
            << entry(exported, "GENERATING", "") << true << false << false << "正在导出";
        QTest::newRow("success") << entry(exported, "SUCCESS", "/e/1") << false << false << true
                                 << "导出完成";
        // The reverse case: the export is done but has no address, so it is not ready although the
        // label still says it is finished.
        QTest::newRow("success without url")
            << entry(exported, "SUCCESS", "") << false << false << false << "导出完成";
        // The server's error text replaces the general failure label when there is one. The
        // address does not make a failed export ready.
        QTest::newRow("failed with text")
            << entry(exported, "FAILED", "/e/1", {}, "太长") << false << true << false << "太长";
        QTest::newRow("failed without text")
            << entry(exported, "FAILED", "") << false << true << false << "导出失败";
        QTest::newRow("material") << entry(material, "", "/m/1") << false << false << true
                                  << "IMAGE";
        // With the type cleared there is nothing left to show, so the label is empty and not a
        // made-up text.
        DownloadItem untyped = entry(material, "", "/m/1");
        untyped.category.clear();
        QTest::newRow("material without type") << untyped << false << false << true << "";
        // An unknown status counts as neither unfinished nor failed. With an address the entry can
        // be downloaded, and the label falls back to the category.
        QTest::newRow("unknown status shows the category")
            << entry(exported, "CANCELLED", "/e/1") << false << false << true << "会话导出";
    }
    void derivedValues() {
        QFETCH(DownloadItem, item);
        QFETCH(bool, generating);
        QFETCH(bool, failed);
        QFETCH(bool, ready);
        QFETCH(QString, label);
        QCOMPARE(item.generating(), generating);
        QCOMPARE(item.failed(), failed);
        QCOMPARE(item.ready(), ready);
        QCOMPARE(item.statusLabel(), label);
    }

    // The file name decides whenever it is not empty, even if it yields no extension. The address
    // is consulted only when there is no file name.
    void extension_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("extension");
        // The address ends in .pdf, so the expected "gz" shows that the name wins, that only the
        // part after the last dot counts and that it is put in lower case.
        QTest::newRow("last dot, lower case") << "a.TAR.GZ"
                                              << "/x.pdf"
                                              << "gz";
        // The leading dot is treated like any other, so the whole rest of the name is the
        // extension.
        QTest::newRow("only a leading dot") << ".bashrc"
                                            << ""
                                            << "bashrc";
        // Nothing follows the dot, so the result is empty. It must not fall back to the .pdf in
        // the address.
        QTest::newRow("dot at the end") << "x."
                                        << "/x.pdf"
                                        << "";
        QTest::newRow("no dot") << "README"
                                << "/x.pdf"
                                << "";
        // The query holds dots of its own: taking the text after the last dot of the whole address
        // would give "b". Only the path counts, and its last segment gives "docx".
        QTest::newRow("from the address, query left out")
            << ""
            << "https://cdn.example.com/a/Report.DOCX?v=1.2&x=a.b"
            << "docx";
        QTest::newRow("relative address") << ""
                                          << "/files/2024/sheet.xlsx"
                                          << "xlsx";
        // The dots of the host name must not be read as an extension, which would give "com/" or
        // "com" here.
        QTest::newRow("address without a path segment") << ""
                                                        << "https://cdn.example.com/"
                                                        << "";
        QTest::newRow("no name, no address") << ""
                                             << ""
                                             << "";
        // The bracket opens an IPv6 host and is never closed, so the address is invalid. The
        // result is empty even though the text ends in .pdf.
        QTest::newRow("address does not parse") << ""
                                                << "http://[bad/x.pdf"
                                                << "";
    }
    void extension() {
        QFETCH(QString, fileName);
        QFETCH(QString, url);
        QFETCH(QString, extension);
        DownloadItem item = entry(DownloadItemSource::material, "", url, fileName);
        QCOMPARE(item.extension(), extension);
    }

    // The rows sit on both sides of the unit limits. Below 1024 the bytes are shown whole, above
    // that with one decimal.
    void sizeText_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("999") << qint64(999) << "999 B";
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << qint64(1024) << "1.0 KB";
        QTest::newRow("1536") << qint64(1536) << "1.5 KB";
        // The unit is chosen from the byte count before rounding: 1048575 is below the megabyte
        // limit, and 1023.999 KB then rounds up to 1024.0 KB.
        QTest::newRow("1048575") << qint64(1048575) << "1024.0 KB";
        QTest::newRow("1048576") << qint64(1048576) << "1.0 MB";
        // Megabytes are the largest unit: 5637144576 / 1048576 is 5376, and the size is not turned
        // into gigabytes.
        QTest::newRow("5.25 GB") << qint64(5637144576) << "5376.0 MB";
    }
    void sizeText() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(downloadSizeText(bytes), text);
    }

    // The search text is trimmed and compared without regard to case with title, file name and
    // category. Matches keep the order of the full list.
    void searchFiltersByTitleFileNameAndCategory_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("title, any case, trimmed") << "  猫 " << QStringList{"material:1"};
        QTest::newRow("file name") << "CAT.PNG" << QStringList{"material:1"};
        // Matches the type IMAGE of materials 1 and 7. Material 2 is a VIDEO and the exports have
        // another category.
        QTest::newRow("category") << "image" << QStringList{"material:1", "material:7"};
        // Blanks trim to an empty text, which means no filter at all and not a search for spaces.
        QTest::newRow("blanks show everything")
            << " \t " << QStringList{"chatExport:9", "chatExport:8", "material:1",
                                     "chatExport:7", "material:2",   "material:7"};
        QTest::newRow("no match") << "nothing" << QStringList{};
    }
    void searchFiltersByTitleFileNameAndCategory() {
        QFETCH(QString, text);
        QFETCH(QStringList, keys);
        Fixture x;
        DownloadController& c = x.controller();
        awaitTask(c.load());
        QSignalSpy changed(&c, &DownloadController::changed);
        c.search(text);
        QCOMPARE(::keys(c.items()), keys);
        // The trimmed text is what the controller stores and gives back.
        QCOMPARE(c.query(), text.trimmed());
        QCOMPARE(changed.count(), 1);
        // Clearing the text brings back all six entries, so a search hides entries without
        // discarding them.
        c.search(QString());
        QCOMPARE(c.items().size(), 6);
    }

    void removeDeletesByKey_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("polls");  // export polls pending afterwards
        // Both sources contain an id 7, so deleting by id alone would hit the wrong entry or both.
        // The requests differ as well: exports send a POST with an object of ids, materials a
        // DELETE with a bare array.
        QTest::newRow("export 7, material 7 stays")
            << "chatExport:7"
            << R"(POST /api/admin/aiChatExport/delete {"ids":[7]})" << 0;
        // The pending export 7 stays in the list, so one poll must still be waiting afterwards.
        QTest::newRow("material 7, export 7 stays") << "material:7"
                                                    << "DELETE /api/admin/aiMaterialLog [7]" << 1;
    }
    void removeDeletesByKey() {
        QFETCH(QString, key);
        QFETCH(QString, request);
        QFETCH(int, polls);
        Fixture x;
        x.f.server.onApi("POST", "/aiChatExport/delete", FakeBackend::json(200, kOk));
        x.f.server.onApi("DELETE", "/aiMaterialLog", FakeBackend::json(200, kOk));
        DownloadController& c = x.controller();
        awaitTask(c.load());
        QSignalSpy resets(&c, &DownloadController::itemsReset);
        awaitTask(c.remove(x.item(key)));
        QCOMPARE(x.writes(), QStringList{request});
        QStringList expected{"chatExport:9", "chatExport:8", "material:1",
                             "chatExport:7", "material:2",   "material:7"};
        // Only the deleted key leaves the expected order, which shows that the remaining entries
        // keep their places.
        expected.removeOne(key);
        QCOMPARE(keys(c.items()), expected);
        QCOMPARE(resets.count(), 1);
        QVERIFY(!c.errorMessage());
        // The poll is set again from what is left: only export 7 was pending.
        QCOMPARE(x.timers.pendingCount(), polls);
    }

    // The refusal comes with HTTP 200. The entry may leave the list only once the server has
    // confirmed the deletion, so all six stay, the list is not reset and the poll goes on.
    void removeFailureKeepsTheEntry() {
        Fixture x;
        x.f.server.onApi("POST", "/aiChatExport/delete", FakeBackend::json(200, kRefused));
        DownloadController& c = x.controller();
        awaitTask(c.load());
        QSignalSpy resets(&c, &DownloadController::itemsReset);
        awaitTask(c.remove(x.item(QStringLiteral("chatExport:8"))));
        QCOMPARE(c.items().size(), 6);
        QCOMPARE(show(c.errorMessage()), QStringLiteral("下载记录删除失败"));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(x.timers.pendingCount(), 1);
    }

    // The operation "pin" toggles: the entry's present state decides which request is sent.
    // Success is followed by one silent reload, failure by an error text and no reload.
    void pinAndRetry_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<int>("reloads");
        QTest::addColumn<QString>("error");
        const QStringList unpin8{"GET /api/admin/aiChatExport/8/unpin"};
        const QStringList pin7{"GET /api/admin/aiChatExport/7/pin"};
        const QStringList retry9{"POST /api/admin/aiChatExport/9/retry"};
        // Export 8 is pinned in the default list, so the same call sends the unpin request.
        QTest::newRow("unpin") << "pin"
                               << "chatExport:8" << true << unpin8 << 1 << "<none>";
        QTest::newRow("pin") << "pin"
                             << "chatExport:7" << true << pin7 << 1 << "<none>";
        // The failure text follows the direction of the toggle: this one speaks of unpinning, the
        // row after next of pinning.
        QTest::newRow("unpin fails") << "pin"
                                     << "chatExport:8" << false << unpin8 << 0 << "取消置顶失败";
        QTest::newRow("pin fails") << "pin"
                                   << "chatExport:7" << false << pin7 << 0 << "置顶失败";
        // Only exports can be pinned. For a material the call ends without a request and without
        // an error text.
        QTest::newRow("a material cannot be pinned")
            << "pin"
            << "material:1" << true << QStringList{} << 0 << "<none>";
        QTest::newRow("retry a failed export") << "retry"
                                               << "chatExport:9" << true << retry9 << 1 << "<none>";
        QTest::newRow("retry fails")
            << "retry"
            << "chatExport:9" << false << retry9 << 0 << "文件任务重试失败";
        // Retry acts on failed exports only. A finished one, and the pending one below, cause
        // neither a request nor an error.
        QTest::newRow("retry a done export")
            << "retry"
            << "chatExport:8" << true << QStringList{} << 0 << "<none>";
        QTest::newRow("retry a pending export")
            << "retry"
            << "chatExport:7" << true << QStringList{} << 0 << "<none>";
        QTest::newRow("retry a material") << "retry"
                                          << "material:1" << true << QStringList{} << 0 << "<none>";
    }
    void pinAndRetry() {
        QFETCH(QString, operation);
        QFETCH(QString, key);
        QFETCH(bool, succeeds);
        QFETCH(QStringList, writes);
        QFETCH(int, reloads);
        QFETCH(QString, error);
        Fixture x;
        const auto answer = FakeBackend::json(200, succeeds ? kOk : kRefused);
        // Both pin paths are registered as GET, which is what the client sends although the call
        // changes state.
        for (const char* path : {"/aiChatExport/8/unpin", "/aiChatExport/7/pin"})
            x.f.server.onApi("GET", path, answer);
        x.f.server.onApi("POST", "/aiChatExport/9/retry",
                         FakeBackend::json(200, succeeds ? kRetried : kRefused));
        DownloadController& c = x.controller();
        awaitTask(c.load());
        // A failure text of an earlier operation is cleared by the next one.
        c.search(QString());
        QList<bool> loadingSeen;
        connect(&c, &DownloadController::changed, this, [&] { loadingSeen << c.loading(); });
        // Copied before the operation, because the last check compares the reloaded entry with
        // this earlier state.
        const DownloadItem item = x.item(key);
        awaitTask(operation == u"pin" ? c.togglePinned(item) : c.retry(item));
        QCOMPARE(x.writes(), writes);
        // The 1 is the load at the top of the test. The material list is counted as well, since a
        // reload fetches both sources.
        QCOMPARE(x.count("/aiChatExport/page"), 1 + reloads);
        QCOMPARE(x.count("/aiMaterialLog/page"), 1 + reloads);
        QCOMPARE(show(c.errorMessage()), error);
        QVERIFY(!loadingSeen.contains(true));  // reloads are silent
        // Nothing is flipped locally: the list shows what the server sent.
        QCOMPARE(x.item(key).pinned, item.pinned);
    }

    // Entries that cannot be transferred are refused locally with a text that names the reason.
    // Download and preview apply the same checks.
    void transferGuards_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QString>("error");
        QTest::newRow("generating") << "chatExport:7" << false << "文件仍在生成中，请稍后再试";
        QTest::newRow("generating, preview")
            << "chatExport:7" << true << "文件仍在生成中，请稍后再试";
        QTest::newRow("failed with a text") << "chatExport:9" << false << "太长";
        // The server gave no reason for export 19, so a general failure text stands in for it.
        QTest::newRow("failed without a text") << "chatExport:19" << true << "文件生成失败";
        // Export 20 is done but has no address. It gets the same text as a transfer that is
        // already running.
        QTest::newRow("no address") << "chatExport:20" << false << "文件暂不可下载";
        QTest::newRow("already running") << "chatExport:8" << false << "文件暂不可下载";
        QTest::newRow("already running, preview") << "chatExport:8" << true << "文件暂不可下载";
    }
    void transferGuards() {
        QFETCH(QString, key);
        QFETCH(bool, preview);
        QFETCH(QString, error);
        Fixture x;
        x.f.server.onApi("GET", "/aiChatExport/page",
                         FakeBackend::json(200, R"({"code":0,"data":{"records":[
          {"id":7,"fileUrl":"/e/7.docx","status":"PENDING"},
          {"id":8,"fileName":"报告.md","fileUrl":"/e/8.md","status":"SUCCESS"},
          {"id":9,"fileUrl":"/e/9.md","status":"FAILED","errorMessage":"太长"},
          {"id":19,"fileUrl":"/e/19.md","status":"FAILED"},
          {"id":20,"status":"SUCCESS"}]}})"));
        // Registered without the API prefix, since file addresses are not API paths. The held
        // answer keeps the first transfer running while the refused ones are tried.
        x.f.server.on("GET", "/e/8.md", x.f.server.held("file", FakeBackend::text(200, "# 报告")));
        DownloadController& c = x.controller();
        awaitTask(c.load());
        const DownloadItem running = x.item(QStringLiteral("chatExport:8"));
        // Not awaited: the transfer has to stay open until the gate is released further down.
        auto first = c.download(running);
        // Two list pages and the file make three requests. The same number is checked again after
        // the refusal.
        QTRY_COMPARE(x.f.server.requestCount(), 3);
        QVERIFY(!c.errorMessage());
        QSignalSpy changed(&c, &DownloadController::changed);
        const DownloadItem item = x.item(key);
        const auto refused = awaitTask(preview ? c.open(item) : c.download(item));
        QVERIFY(!refused);
        QCOMPARE(show(c.errorMessage()), error);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(x.f.server.requestCount(), 3);  // nothing requested for the refused entry
        // In the rows for export 8 the refused entry is the running one itself, so there the flag
        // is rightly on.
        QVERIFY(!c.isDownloading(item) || key == u"chatExport:8");
        // The running transfer goes on.
        QVERIFY(c.isDownloading(running));
        x.f.server.release("file");
        const auto file = awaitTask(std::move(first));
        QVERIFY(file);
        QVERIFY(!c.isDownloading(running));
        // Exactly one file was opened, the one of the first transfer. The refused attempt opened
        // nothing.
        QCOMPARE(x.platform->opened, QStringList{file->file});
    }

    // The rows differ in whether the server announces the length and in whether the first file is
    // previewed. Without a length there is no fraction to show, only the fact that a transfer
    // runs.
    void progress_data() {
        QTest::addColumn<bool>("withLength");
        QTest::addColumn<bool>("preview");
        QTest::newRow("length announced") << true << false;
        QTest::newRow("no length") << false << false;
        QTest::newRow("preview, length announced") << true << true;
    }
    void progress() {
        QFETCH(bool, withLength);
        QFETCH(bool, preview);
        Fixture x;
        // The server sends 500 of 2000 bytes and then waits at the gate, which holds the progress
        // at 500 / 2000 = 0.25.
        x.f.server.on("GET", "/e/8.md",
                      x.f.server.inTwoParts("rest", std::string(2000, 'x'), 500, withLength));
        // 200 of 800 bytes give 0.25 as well. Both files wait at the same gate, so one release
        // finishes both.
        x.f.server.on("GET", "/m/1.png",
                      x.f.server.inTwoParts("rest", std::string(800, 'p'), 200, true));
        DownloadController& c = x.controller();
        awaitTask(c.load());
        const DownloadItem report = x.item(QStringLiteral("chatExport:8"));
        const DownloadItem cat = x.item(QStringLiteral("material:1"));
        QSignalSpy transfers(&c, &DownloadController::transferChanged);
        // Neither transfer is awaited yet, so their state can be read while they overlap.
        auto first = preview ? c.open(report) : c.download(report);
        QVERIFY(c.isDownloading(report));
        QVERIFY(!c.progressFor(report));  // none until the first report
        auto second = c.download(cat);    // another entry transfers at once
        QVERIFY(c.isDownloading(cat));
        if (withLength) {
            QTRY_COMPARE(c.progressFor(report), std::optional<double>(0.25));
        } else {
            // Its start and at least one report of bytes without a length.
            const auto reportsOf = [&transfers](const QString& key) {
                int n = 0;
                for (const QList<QVariant>& args : transfers)
                    if (args.first().toString() == key) ++n;
                return n;
            };
            // The start of the transfer gives the first signal and received bytes give the next.
            // Two signals with still no progress value prove that bytes without a length are not
            // turned into a fraction.
            QTRY_VERIFY(reportsOf(report.key()) >= 2);
            QVERIFY(c.isDownloading(report));
            QVERIFY(!c.progressFor(report));
        }
        QTRY_COMPARE(c.progressFor(cat), std::optional<double>(0.25));
        QVERIFY(c.isDownloading(report));
        // The signal carries the key of the entry it concerns, so a view can update that row
        // alone. The report started first and its signal comes first.
        QCOMPARE(transfers.first().first().toString(), report.key());
        x.f.server.release("rest");
        const auto reportFile = awaitTask(std::move(first));
        const auto catFile = awaitTask(std::move(second));
        QVERIFY(reportFile && catFile);
        // Each file was fetched anew, not taken from an earlier transfer.
        QVERIFY(!reportFile->reused);
        QCOMPARE(QFileInfo(reportFile->file).fileName(), QStringLiteral("报告.md"));
        QCOMPARE(QFileInfo(reportFile->file).size(), 2000);
        QCOMPARE(QFileInfo(catFile->file).fileName(), QStringLiteral("cat.png"));
        QVERIFY(!c.isDownloading(report) && !c.isDownloading(cat));
        QVERIFY(!c.progressFor(report) && !c.progressFor(cat));
        QVERIFY(!c.errorMessage());
        // Both files were handed to the platform to be opened, the downloaded one as well as the
        // previewed one.
        QCOMPARE(x.platform->opened.size(), 2);
    }

    // After a failure the entry must be free again: neither running nor showing progress, so that
    // another attempt is not refused as already running.
    void transferFailureClearsItsState() {
        Fixture x;
        x.f.server.on("GET", "/e/8.md", FakeBackend::text(404, "gone"));
        DownloadController& c = x.controller();
        awaitTask(c.load());
        const DownloadItem report = x.item(QStringLiteral("chatExport:8"));
        QVERIFY(!awaitTask(c.download(report)));
        QCOMPARE(show(c.errorMessage()), QStringLiteral("文件下载失败，请检查网络后重试"));
        QVERIFY(!c.isDownloading(report));
        QVERIFY(!c.progressFor(report));
        // A file that cannot be opened fails the same way.
        x.f.server.on("GET", "/e/8.md", FakeBackend::text(200, "ok"));
        // The file now arrives, but the platform refuses to open it. The user sees the same text
        // as for a failed request.
        x.platform->openSucceeds = false;
        QVERIFY(!awaitTask(c.open(report)));
        QCOMPARE(show(c.errorMessage()), QStringLiteral("文件下载失败，请检查网络后重试"));
        x.platform->openSucceeds = true;
        QVERIFY(awaitTask(c.download(report)));
        // A transfer that succeeds clears the text left by the failure before it.
        QVERIFY(!c.errorMessage());
    }

    // Each operation is caught by a sign-out between its request and its answer. Whatever arrives
    // late must change nothing, send nothing and tell nobody.
    void signOutWhileAnOperationWaits_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        for (int status : {200, 500}) {
            const QString late =
                status == 200 ? QStringLiteral(", late answer") : QStringLiteral(", late failure");
            QTest::newRow(qPrintable("delete" + late))
                << "delete" << QByteArray("POST") << QByteArray("/aiChatExport/delete") << status;
            QTest::newRow(qPrintable("pin" + late))
                << "pin" << QByteArray("GET") << QByteArray("/aiChatExport/7/pin") << status;
            QTest::newRow(qPrintable("retry" + late))
                << "retry" << QByteArray("POST") << QByteArray("/aiChatExport/9/retry") << status;
            QTest::newRow(qPrintable("export" + late))
                << "export" << QByteArray("POST") << QByteArray("/aiChatExport/create/5") << status;
            QTest::newRow(qPrintable("download" + late))
                << "download" << QByteArray("GET") << QByteArray("/e/8.md") << status;
            // Here the pin itself is answered at once and the list reload after it is the part
            // that waits.
            QTest::newRow(qPrintable("pin's reload" + late))
                << "reload" << QByteArray("GET") << QByteArray("/aiChatExport/page") << status;
        }
    }
    void signOutWhileAnOperationWaits() {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        Fixture x;
        // Retry and creation expect an object in their answer. The other operations are content
        // with null.
        const std::string body = operation == u"retry"    ? kRetried
                                 : operation == u"export" ? kCreated
                                                          : kOk;
        const bool onApi = path.startsWith("/aiChatExport");
        // For the reload row the list page cannot be held yet, because the load below needs its
        // answer. Only the pin route is set up here.
        if (operation == u"reload") {
            x.f.server.onApi("GET", "/aiChatExport/7/pin", FakeBackend::json(200, kOk));
        } else if (onApi) {
            x.f.server.onApi(method.toStdString(), path.toStdString(),
                             x.f.server.held("op", FakeBackend::json(status, body)));
        } else {
            // The file is cut in half, so the sign-out meets a transfer that has already received
            // 500 bytes.
            x.f.server.on(method.toStdString(), path.toStdString(),
                          x.f.server.inTwoParts("op", std::string(1000, 'x'), 500, true));
        }
        DownloadController& c = x.controller();
        awaitTask(c.load());
        if (operation == u"reload") {
            // Swapped in after the first load, so the next list request, the pin's reload, is the
            // one that waits.
            x.f.server.onApi("GET", "/aiChatExport/page",
                             x.f.server.held("op", FakeBackend::json(status, kExports)));
        }
        const int before = x.f.server.requestCount();
        bool told = false;
        // The outer lambda is a plain function that picks a task and returns it. Its captures by
        // reference are used only during this immediate call.
        QCoro::Task<> running = [&]() -> QCoro::Task<> {
            if (operation == u"delete") return c.remove(x.item(QStringLiteral("chatExport:7")));
            if (operation == u"pin" || operation == u"reload")
                return c.togglePinned(x.item(QStringLiteral("chatExport:7")));
            if (operation == u"retry") return c.retry(x.item(QStringLiteral("chatExport:9")));
            if (operation == u"export") {
                // The creation yields a bool, so a small coroutine wraps it to fit the common task
                // type. It takes the controller as a parameter and captures nothing: parameters
                // live in the coroutine's frame, while captures would die with the temporary
                // lambda at the first suspension.
                return [](DownloadController& c) -> QCoro::Task<> {
                    co_await c.createChatExport(QStringLiteral("5"), QStringLiteral("md"));
                }(c);
            }
            // The entry is passed by value and so stays alive in the coroutine's frame. The flag
            // outlives the task because the test awaits it before returning.
            return [](DownloadController& c, DownloadItem item, bool* told) -> QCoro::Task<> {
                *told = bool(co_await c.download(item));
            }(c, x.item(QStringLiteral("chatExport:8")), &told);
        }();
        // Wait until the operation's request (for the reload: the list pages) is on its way.
        QTRY_VERIFY(x.f.server.requestCount() >= before + (operation == u"reload" ? 3 : 1));
        // For a download the request alone is not enough: the test waits until the first half has
        // been reported, so that the sign-out interrupts a running stream.
        if (operation == u"download") QTRY_VERIFY(c.progressFor(x.item("chatExport:8")));
        c.clearRemoteState();
        const int sent = x.f.server.requestCount();
        // Attached after the sign-out, so the signals of the sign-out itself are not counted.
        QSignalSpy changed(&c, &DownloadController::changed);
        QSignalSpy transfers(&c, &DownloadController::transferChanged);
        x.f.server.release("op");
        awaitTask(std::move(running));
        // Gives leftover events a chance to run, since checks made at once could miss a late
        // signal.
        QTest::qWait(50);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(transfers.count(), 0);
        QVERIFY(!told);  // nobody is told of a transfer of the old session
        QVERIFY(c.items().isEmpty());
        QVERIFY(!c.errorMessage());
        QVERIFY(!c.loading());
        QCOMPARE(x.f.server.requestCount(), sent);  // no reload, no poll
        QCOMPARE(x.timers.pendingCount(), 0);
        x.timers.advance(60'000);
        QCOMPARE(x.f.server.requestCount(), sent);
    }

    // A sign-out while a file streams in ends its transfer: the partial file goes at once, and
    // when the server sends the rest nothing is written, opened or told.
    void signOutCancelsATransfer_data() {
        QTest::addColumn<bool>("preview");
        QTest::newRow("download") << false;
        QTest::newRow("preview") << true;
    }
    // Runs for both folders, because a preview writes to the temporary folder and a download to
    // the downloads folder.
    void signOutCancelsATransfer() {
        QFETCH(bool, preview);
        Fixture x;
        x.f.server.on("GET", "/e/8.md",
                      x.f.server.inTwoParts("rest", std::string(2000, 'x'), 500, true));
        DownloadController& c = x.controller();
        awaitTask(c.load());
        const DownloadItem report = x.item(QStringLiteral("chatExport:8"));
        bool told = false;
        // Again a coroutine lambda without captures. What it needs is passed in, so nothing
        // depends on the lambda object, which is gone after this statement.
        QCoro::Task<> running = [](DownloadController& c, DownloadItem item, bool preview,
                                   bool* told) -> QCoro::Task<> {
            // Not a conditional inside the co_await: GCC 12 destroys its temporary twice.
            std::optional<DownloadedFile> file;
            if (preview) {
                file = co_await c.open(item);
            } else {
                file = co_await c.download(item);
            }
            *told = bool(file);
        }(c, report, preview, &told);
        // 500 of 2000 bytes have arrived, so the partial file must exist when the sign-out comes.
        QTRY_COMPARE(c.progressFor(report), std::optional<double>(0.25));
        const QString folder = preview ? x.platform->temporary : *x.platform->downloads;
        QCOMPARE(filesUnder(folder).size(), 1);  // the partial file
        c.clearRemoteState();
        // At once, well before the transfer's own 5 s stall limit.
        QTRY_COMPARE_WITH_TIMEOUT(filesUnder(folder), QStringList(), 1000);
        // The task ends while the server still holds the second half, so it was cancelled and did
        // not merely run out of data.
        QTRY_VERIFY_WITH_TIMEOUT(running.isReady(), 1000);
        x.f.server.release("rest");
        awaitTask(std::move(running));
        QTest::qWait(50);
        QVERIFY(!told);
        // No file may be opened in the new session on behalf of the old one, even though the
        // server goes on to send the rest.
        QVERIFY(x.platform->opened.isEmpty());
        QCOMPARE(filesUnder(folder), QStringList());
        QVERIFY(!c.errorMessage());
    }

    // With the real timers and a 1 ms poll: nothing runs for the old session afterwards.
    void signOutStopsAShortPoll_data() {
        QTest::addColumn<bool>("duringLoad");
        QTest::newRow("poll waiting") << false;
        QTest::newRow("poll's load running") << true;
    }
    void signOutStopsAShortPoll() {
        QFETCH(bool, duringLoad);
        // Declared before the guard and the fixture, so it is destroyed after both. The controller
        // is gone and the current source is reset before these timers disappear.
        QtTimerSource realTimers;
        TimerSource::setCurrent(&realTimers);
        // Resets the source even when a check fails, since a failed check leaves the function at
        // once.
        const auto restore = qScopeGuard([] { TimerSource::setCurrent(nullptr); });
        Fixture x;
        TimerSource::setCurrent(&realTimers);  // over the fixture's manual clock
        DownloadController& c = x.controller();
        // Short enough that several polls would fit into the 100 ms wait below if the sign-out
        // failed to stop them.
        c.setExportPollInterval(1ms);
        awaitTask(c.load());  // export 7 is pending
        if (duringLoad) {
            // Holds the next poll at the server, so that the sign-out falls into a running load
            // and not between two loads.
            x.f.server.onApi("GET", "/aiChatExport/page",
                             x.f.server.held("poll", FakeBackend::json(200, kExports)));
            QTRY_VERIFY(c.loading());
        }
        c.clearRemoteState();
        QSignalSpy changed(&c, &DownloadController::changed);
        QSignalSpy reset(&c, &DownloadController::itemsReset);
        x.f.server.release("poll");
        // Taken after the sign-out, so a request already on its way is included and only new ones
        // would change the count.
        const int sent = x.f.server.requestCount();
        QTest::qWait(100);
        QCOMPARE(x.f.server.requestCount(), sent);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(reset.count(), 0);
        QVERIFY(c.items().isEmpty());
        QVERIFY(!c.errorMessage());
        QVERIFY(!c.loading());
    }

    // A pin answered while a poll's load runs: the list that load read is older than the pin, so
    // one more load follows it and shows the pin.
    void pinDuringAPollShowsAfterTheFollowUpLoad() {
        Fixture x;
        // Both flags are shared between the test and the server's threads, hence atomic.
        std::atomic<bool> pinned = false;
        std::atomic<bool> holdNext = false;
        x.f.server.onApi("GET", "/aiChatExport/page",
                         [&](const httplib::Request& req, httplib::Response& res) {
                             const bool listed = pinned;  // read when the request arrives
                             // The exchange reads and clears the flag in one step, so a single
                             // request is held and the follow-up load passes.
                             if (holdNext.exchange(false)) x.f.server.waitFor("poll");
                             FakeBackend::json(200, listed ? R"({"code":0,"data":{"records":[
                                 {"id":7,"status":"PENDING","pinTime":3}]}})"
                                                           : R"({"code":0,"data":{"records":[
                                 {"id":7,"status":"PENDING"}]}})")(req, res);
                         });
        x.f.server.onApi("GET", "/aiChatExport/7/pin",
                         [&](const httplib::Request& req, httplib::Response& res) {
                             pinned = true;
                             FakeBackend::json(200, kOk)(req, res);
                         });
        DownloadController& c = x.controller();
        awaitTask(c.load());
        QVERIFY(!x.item(QStringLiteral("chatExport:7")).pinned);
        holdNext = true;
        x.timers.advance(3000);  // the poll's load starts and waits at the server
        QVERIFY(c.loading());
        // Makes sure that the poll has read the unpinned state before the pin request is sent.
        QTRY_COMPARE(x.count("/aiChatExport/page"), 2);
        auto pinning = c.togglePinned(x.item(QStringLiteral("chatExport:7")));
        // Set by the handler before it answers, so this alone does not show that the client has
        // the answer. The next wait covers that.
        QTRY_VERIFY(pinned);
        QTRY_VERIFY(c.reloadWaiting());  // the pin's answer is in; its reload waits
        // A second pin request while the follow-up waits adds no further load: it ends once its
        // answer is in, before the poll's load does.
        auto again = c.togglePinned(x.item(QStringLiteral("chatExport:7")));
        awaitTask(std::move(again));
        // Both requests reached the server. Only the reloads are merged, not the pins. The list
        // still shows export 7 as unpinned, so both calls ask for a pin.
        QCOMPARE(x.writes().size(), 2);
        QVERIFY(c.loading());
        x.f.server.release("poll");
        awaitTask(std::move(pinning));
        QVERIFY(x.item(QStringLiteral("chatExport:7")).pinned);
        // The first load, the held poll and one shared follow-up. Two pins must not lead to a
        // fourth load.
        QCOMPARE(x.count("/aiChatExport/page"), 3);
        QVERIFY(!c.loading());
        QVERIFY(!c.errorMessage());
    }

    // A list asked for before a deletion answers after it: the deleted entry stays gone.
    void aLateListKeepsADeletionDone_data() {
        // The stale list can come from a timer or from the reload after another operation. Both
        // must respect the deletion.
        QTest::addColumn<QString>("load");
        QTest::newRow("export poll") << "poll";
        QTest::newRow("pin reload") << "pin";
    }
    void aLateListKeepsADeletionDone() {
        QFETCH(QString, load);
        Fixture x;
        std::atomic<bool> deleted = false;
        std::atomic<bool> holdNext = false;
        x.f.server.onApi("GET", "/aiMaterialLog/page",
                         FakeBackend::json(200, R"({"code":0,"data":{"records":[]}})"));
        x.f.server.onApi("GET", "/aiChatExport/page",
                         [&](const httplib::Request& req, httplib::Response& res) {
                             const bool gone = deleted;  // the server's list when it is asked
                             // Holds one request after its view of the list was taken, so the
                             // answer still names export 1 although it has been deleted by then.
                             if (holdNext.exchange(false)) x.f.server.waitFor("late");
                             FakeBackend::json(200, gone ? R"({"code":0,"data":{"records":[
                                 {"id":2,"status":"PENDING","createTime":"2024-05-01 00:00:00"}]}})"
                                                         : R"({"code":0,"data":{"records":[
                                 {"id":1,"status":"PENDING","createTime":"2024-05-02 00:00:00"},
                                 {"id":2,"status":"PENDING","createTime":"2024-05-01 00:00:00"}]}})")(
                                 req, res);
                         });
        x.f.server.onApi("GET", "/aiChatExport/2/pin", FakeBackend::json(200, kOk));
        x.f.server.onApi("POST", "/aiChatExport/delete",
                         [&](const httplib::Request& req, httplib::Response& res) {
                             deleted = true;
                             FakeBackend::json(200, kOk)(req, res);
                         });
        DownloadController& c = x.controller();
        awaitTask(c.load());
        QCOMPARE(keys(c.items()), (QStringList{"chatExport:1", "chatExport:2"}));
        const DownloadItem first = x.item(QStringLiteral("chatExport:1"));
        holdNext = true;
        // Only the pin row has a task to await. The poll runs on its own, so the optional stays
        // empty there.
        std::optional<QCoro::Task<>> pinning;
        if (load == u"poll") {
            x.timers.advance(3000);
        } else {
            pinning.emplace(c.togglePinned(x.item(QStringLiteral("chatExport:2"))));
        }
        QTRY_COMPARE(x.count("/aiChatExport/page"), 2);  // asked, not yet answered
        QVERIFY(c.loading());
        // The deletion is sent and finished while the list request is still held. It does not wait
        // for the running load.
        awaitTask(c.remove(first));
        QCOMPARE(keys(c.items()), QStringList{"chatExport:2"});
        // The released answer contains both exports. The controller has to leave out export 1, or
        // the deleted entry would come back.
        x.f.server.release("late");
        QTRY_VERIFY(!c.loading());
        // Awaited so that no coroutine is left suspended in the controller when the fixture is
        // destroyed.
        if (pinning) awaitTask(std::move(*pinning));
        QCOMPARE(keys(c.items()), QStringList{"chatExport:2"});
        QVERIFY(!c.errorMessage());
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
        // The delay leaves room for the sign-out while the load is certainly still waiting for its
        // materials.
        x.f.server.onApi("GET", "/aiMaterialLog/page",
                         x.f.server.delayed(200ms, FakeBackend::json(status, body)));
        // An error text needs both sources to fail, so the failure row makes the exports fail as
        // well. Otherwise its check would prove nothing.
        if (status != 200)
            x.f.server.onApi("GET", "/aiChatExport/page", FakeBackend::json(status, body));
        DownloadController& c = x.controller();
        auto loading = c.load();
        QVERIFY(c.loading());
        // Attached once the load has begun, so its starting notification is not counted. The one
        // signal expected is that of the sign-out.
        QSignalSpy spy(&c, &DownloadController::changed);
        c.clearRemoteState();
        QCOMPARE(spy.count(), 1);
        // The loading flag drops at the sign-out, not when the old answer finally arrives, so the
        // next session is not blocked by it.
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
        // Export 10 is dated one day after material 5, and nothing of the old session's lists is
        // mixed in.
        QCOMPARE(keys(c.items()), (QStringList{"chatExport:10", "material:5"}));
    }
};

// Runs the tests on a QCoreApplication without a GUI. The event loop it offers is enough for the
// network, the timers and the coroutines used here.
QTEST_GUILESS_MAIN(TestDownloadController)
#include "tst_downloadcontroller.moc"
