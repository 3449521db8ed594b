/*
 * Tests how GenerationController turns the server's history of generation records into image and
 * video jobs, and what becomes of those jobs when loads fail, overlap or outlast their session.
 * Most tests script a fake HTTP backend, load through ApiGenerationRepository, and then compare
 * jobs, signal counts and the requests the server received; one uses the seeded demonstration
 * repository instead. An answer has to be set before the load that should receive it, and a spy is
 * attached only after the steps it must not count. Each test builds its own fixture and
 * controller.
 */
#include "GenerationTestNames.h"
#include "core/network/CompletionApi.h"
#include "core/network/MaterialApi.h"
#include "features/employees/application/GenerationController.h"
#include "features/employees/data/ApiGenerationRepository.h"
#include "features/employees/data/DemoGenerationRepository.h"
#include "support/DisposeCheck.h"
#include "support/FakeEndpoints.h"
#include "support/ItemIds.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

using vorlane::test::phaseName;

// Three entries that give two jobs: the text entry is skipped, and the last record has no id, so
// its taskId t-2 becomes the job id. The status also sits under two different keys here, status
// and materialStatus.
const char* kImages = R"({"code":0,"data":{"records":[
  {"id":1024,"taskId":"t-1","prompt":"一只猫","status":"SUCCESS","imageUrl":"https://cdn.example/cat.png"},
  "not a record",
  {"taskId":"t-2","originalPrompt":"草原","materialStatus":"PROCESSING"}]}})";
// The media URL is a bare server path, so it shows whether paths get the backend's origin put in
// front.
const char* kVideos = R"({"code":0,"data":{"records":[
  {"id":"v-9","sessionName":"海边","prompt":"海浪","state":"FAILED","videoUrl":"/media/wave.mp4"}]}})";
// A non-zero code makes the answer a failure even under HTTP 200, which is how one of the tables
// below sends it.
const char* kRefused = R"({"code":1,"msg":"no"})";
// The key "a" comes first in the text, yet the address under "output" is the one expected, so the
// search cannot simply take the first address it meets.
const char* kNamedKeys =
    R"({"id":10,"a":"https://x.example/a.png","output":["https://x.example/b.png"]})";
const char* kUpperCase = R"({"id":11,"result":"HTTP://X.EXAMPLE/A.PNG"})";
// The envelope reports success but records is a text, so the load has to fail on the shape of the
// data.
const char* kNoList = R"({"code":0,"data":{"records":"none"}})";

// Answers the material log by the requested material type.
FakeBackend::Handler byType(FakeBackend::Handler image, FakeBackend::Handler video) {
    // Both handlers are captured by value because the returned handler is registered with the
    // server and called long after byType has returned.
    return [image, video](const httplib::Request& req, httplib::Response& res) {
        (req.get_param_value("materialType") == "IMAGE" ? image : video)(req, res);
    };
}

// The controller is declared after the services, so it is destroyed before the fixture its
// repository was built from.
struct Fixture {
    Fixture() { f.signIn(); }
    // Tests call this again between two loads to change what the next load receives.
    void answer(FakeBackend::Handler image, FakeBackend::Handler video) {
        f.server.onApi("GET", "/aiMaterialLog/page", byType(std::move(image), std::move(video)));
    }
    // Creates the controller on the first call and returns the same one afterwards, so a test can
    // set its answers first and then keep the reference.
    GenerationController& controller() {
        if (!c) {
            c = std::make_unique<GenerationController>(
                std::make_shared<ApiGenerationRepository>(f.services));
        }
        return *c;
    }
    ServicesFixture f;
    std::unique_ptr<GenerationController> c;
};

// A record whose media URL sits `depth` containers deep below it.
QByteArray nestedRecord(int depth) {
    // The loop adds depth - 1 objects and the record itself is the last container. Depth 1 gives
    // {"id":"r","x":"https…"}, depth 2 gives {"id":"r","x":{"x":"https…"}}.
    QByteArray value = "\"https://cdn.example/deep.png\"";
    for (int i = 1; i < depth; ++i) value = "{\"x\":" + value + "}";
    return "{\"id\":\"r\",\"x\":" + value + "}";
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table, and the slot of
// the same name without the suffix then runs once for each row.
class TestGenerationController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Beside a signed-in backend, too.
    void demonstrationModeSeedsAndSendsNothing() {
        ServicesFixture f;
        // The backend is up and signed in, yet the controller is given only the demonstration
        // repository, so the request count must still be 0 at the end.
        f.signIn();
        GenerationController c(std::make_shared<DemoGenerationRepository>());
        // The extra parentheses keep the preprocessor from splitting the braced list at its
        // commas. A list with one entry, as further down, does not need them.
        QCOMPARE(ids(c.jobsFor(GenerationKind::image)),
                 (QStringList{"image-original-coffee", "image-original-1", "image-original-2",
                              "image-original-3"}));
        QCOMPARE(ids(c.jobsFor(GenerationKind::video)),
                 (QStringList{"video-original-1", "video-original-2", "video-original-3"}));
        const GenerationJob coffee = c.jobsFor(GenerationKind::image).at(0);
        // The demonstration picture is a bundled asset path in mediaAsset, not an address in
        // mediaUrl.
        QCOMPARE(
            coffee.mediaAsset,
            std::optional<QString>(QStringLiteral("assets/images/original/generated_coffee.png")));
        QCOMPARE(coffee.title, QStringLiteral("Awhiteceramiccoffee粗品哦那啊…"));
        const GenerationJob running = c.jobsFor(GenerationKind::video).at(1);
        QCOMPARE(running.phase, GenerationPhase::generating);
        QCOMPARE(running.progress, 0.46);
        QCOMPARE(running.durationSeconds, 38);
        QVERIFY(running.prompt.startsWith(QStringLiteral("一个身穿白色职业套装的美女。站")));
        QCOMPARE(c.jobsFor(GenerationKind::video).at(0).phase, GenerationPhase::failed);

        // Neither loading nor clearing may touch the seeded jobs: no signal is sent, and the four
        // images and three videos are still there afterwards.
        QSignalSpy spy(&c, &GenerationController::changed);
        awaitTask(c.loadHistories());
        c.clearRemoteState();
        QCOMPARE(spy.count(), 0);
        QCOMPARE(c.jobsFor(GenerationKind::image).size(), 4);
        QCOMPARE(c.jobsFor(GenerationKind::video).size(), 3);
        QCOMPARE(f.server.requestCount(), 0);
    }

    void loadHistoriesAsksImageThenVideo() {
        Fixture x;
        x.answer(FakeBackend::json(200, kImages), FakeBackend::json(200, kVideos));
        GenerationController& c = x.controller();
        QVERIFY(c.jobsFor(GenerationKind::image).isEmpty());  // no demonstration with a backend
        QSignalSpy spy(&c, &GenerationController::changed);
        QSignalSpy resets(&c, &GenerationController::jobsReset);
        // The load is started through the SessionController interface, which shows that the first
        // load of a session asks for the same two histories as loadHistories.
        SessionController& session = c;
        awaitTask(session.firstLoad());
        const auto requests = x.f.server.requests();
        QCOMPARE(requests.size(), size_t(2));
        // The whole request line is compared, so the order of the query parameters counts as well
        // as their values.
        QCOMPARE(requestLine(requests.at(0)),
                 QStringLiteral("GET "
                                "/api/admin/aiMaterialLog/"
                                "page?materialType=IMAGE&excludeFolder=true&current=1&size=20"));
        QCOMPARE(requestLine(requests.at(1)),
                 QStringLiteral("GET "
                                "/api/admin/aiMaterialLog/"
                                "page?materialType=VIDEO&excludeFolder=true&current=1&size=20"));
        QCOMPARE(spy.count(), 2);  // once per kind
        QCOMPARE(resets.count(), 2);
        QCOMPARE(resets.at(0).at(0).value<GenerationKind>(), GenerationKind::image);
        QCOMPARE(resets.at(1).at(0).value<GenerationKind>(), GenerationKind::video);

        const auto images = c.jobsFor(GenerationKind::image);
        QCOMPARE(ids(images), (QStringList{"1024", "t-2"}));
        QCOMPARE(images.at(0).title, QStringLiteral("一只猫"));
        QCOMPARE(images.at(0).phase, GenerationPhase::completed);
        QCOMPARE(images.at(0).mediaUrl,
                 std::optional<QString>(QStringLiteral("https://cdn.example/cat.png")));
        QCOMPARE(images.at(0).taskId, std::optional<QString>(QStringLiteral("t-1")));
        // The record names no quality and no ratio, so these are the values filled in for an
        // image. A video without a quality gets 普清480p instead.
        QCOMPARE(images.at(0).quality, QStringLiteral("1K"));
        QCOMPARE(images.at(0).ratio, QStringLiteral("1:1"));
        QCOMPARE(images.at(1).prompt, QStringLiteral("草原"));
        QCOMPARE(images.at(1).phase, GenerationPhase::generating);
        QVERIFY(!images.at(1).mediaUrl);

        const auto videos = c.jobsFor(GenerationKind::video);
        QCOMPARE(ids(videos), QStringList{"v-9"});
        // The session name wins over the prompt 海浪 as the title.
        QCOMPARE(videos.at(0).title, QStringLiteral("海边"));
        QCOMPARE(videos.at(0).quality, QStringLiteral("普清480p"));
        QCOMPARE(videos.at(0).phase, GenerationPhase::failed);
        // A failed record still gets the progress 0.4; in these tests only a completed one gets
        // 1.0.
        QCOMPARE(videos.at(0).progress, 0.4);
        // A server path is resolved against the backend's host.
        QCOMPARE(videos.at(0).mediaUrl,
                 std::optional<QString>(x.f.server.origin() + "/media/wave.mp4"));
        // The fallback goes one way: a taskId can serve as the id, as for t-2 above, but an id is
        // not taken as a taskId.
        QVERIFY(!videos.at(0).taskId);
        QVERIFY(!c.errorMessage());
    }

    void recordBecomesJob_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("mediaUrl");

        const QString thirty =
            QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十");
        // A prompt used as the title is cut to its first 18 characters plus the ellipsis, so 30
        // characters become 19. The session name in the first row has the same 30 characters and
        // stays whole.
        const QString cut = thirty.left(18) + QStringLiteral("…");
        QTest::newRow("long session name kept whole")
            << (R"({"id":1,"sessionName":")" + thirty.toUtf8() + R"(","prompt":"p"})") << "1"
            << thirty << "generating" << 0.4 << "<none>";
        QTest::newRow("long prompt shortened")
            << (R"({"taskId":"t","prompt":")" + thirty.toUtf8() + R"("})") << "t" << cut
            << "generating" << 0.4 << "<none>";
        QTest::newRow("neither") << QByteArray(R"({"id":2})") << "2"
                                 << "未命名任务"
                                 << "generating" << 0.4 << "<none>";
        QTest::newRow("SUCCESS") << QByteArray(R"({"id":3,"status":"SUCCESS"})") << "3"
                                 << "未命名任务"
                                 << "completed" << 1.0 << "<none>";
        QTest::newRow("FAILED") << QByteArray(R"({"id":4,"status":"FAILED"})") << "4"
                                << "未命名任务"
                                << "failed" << 0.4 << "<none>";
        // The status may be a number or a text, under any of several keys: 3 means failed and "2"
        // means completed, while 1 leaves the job generating.
        QTest::newRow("3") << QByteArray(R"({"id":5,"taskStatus":3})") << "5"
                           << "未命名任务"
                           << "failed" << 0.4 << "<none>";
        QTest::newRow("2") << QByteArray(R"({"id":6,"materialStatus":"2"})") << "6"
                           << "未命名任务"
                           << "completed" << 1.0 << "<none>";
        QTest::newRow("1") << QByteArray(R"({"id":7,"status":1})") << "7"
                           << "未命名任务"
                           << "generating" << 0.4 << "<none>";
        QTest::newRow("null status passed over")
            << QByteArray(R"({"id":8,"status":null,"state":"completed"})") << "8"
            << "未命名任务"
            << "completed" << 1.0 << "<none>";
        // These two rows mark the limit of the search for an address: eight containers deep is
        // still found, nine is not.
        QTest::newRow("depth 8 found") << nestedRecord(8) << "r"
                                       << "未命名任务"
                                       << "generating" << 0.4 << "https://cdn.example/deep.png";
        QTest::newRow("depth 9 not found") << nestedRecord(9) << "r"
                                           << "未命名任务"
                                           << "generating" << 0.4 << "<none>";
        // A url that is no address does not stop the search. It goes on into the nested object,
        // where a path is accepted under a key of any name.
        QTest::newRow("path under any key")
            << QByteArray(R"({"id":9,"url":"not media","extra":{"file":"/files/a.bin"}})") << "9"
            << "未命名任务"
            << "generating" << 0.4 << "{origin}/files/a.bin";
        QTest::newRow("named keys first") << QByteArray(kNamedKeys) << "10"
                                          << "未命名任务"
                                          << "generating" << 0.4 << "https://x.example/b.png";
        // An address with a port that is not a number does not convert: the search goes on.
        QTest::newRow("address that does not convert passed over")
            << QByteArray(
                   "{\"id\":12,\"imageUrl\":\"https:\\/\\/h:,43\\/a.png\","
                   "\"extra\":{\"file\":\"/files/b.png\"}}")
            << "12"
            << "未命名任务"
            << "generating" << 0.4 << "{origin}/files/b.png";
        // With nothing else to find, the job is still made, only without a media URL.
        QTest::newRow("only an address that does not convert")
            << QByteArray("{\"id\":13,\"imageUrl\":\"https:\\/\\/h:,43\\/a.png\"}") << "13"
            << "未命名任务"
            << "generating" << 0.4 << "<none>";
        QTest::newRow("upper-case extension") << QByteArray(kUpperCase) << "11"
                                              << "未命名任务"
                                              << "generating" << 0.4 << "http://x.example/A.PNG";
    }
    void recordBecomesJob() {
        QFETCH(QByteArray, record);
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, phase);
        QFETCH(double, progress);
        QFETCH(QString, mediaUrl);
        Fixture x;
        const std::string page = okEnvelope(R"({"records":[)" + record.toStdString() + "]}");
        x.answer(FakeBackend::json(200, page), FakeBackend::json(200, kVideos));
        GenerationController& c = x.controller();
        awaitTask(c.loadHistories());
        const auto jobs = c.jobsFor(GenerationKind::image);
        // A failed QCOMPARE leaves the function, so at(0) below is reached only when there is
        // exactly one job.
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs.at(0).id, id);
        QCOMPARE(jobs.at(0).title, title);
        QCOMPARE(phaseName(jobs.at(0).phase), phase);
        QCOMPARE(jobs.at(0).progress, progress);
        QCOMPARE(show(jobs.at(0).mediaUrl),
                 QString(mediaUrl).replace("{origin}", x.f.server.origin()));
    }

    // The counter for records without an id is shared by both kinds and goes on across loads. The
    // first load gives remote-1 and remote-2 to images and remote-3 and remote-4 to videos, so the
    // second load begins at remote-5. The record with id 5 uses up no number.
    void recordsWithoutIdGetNewNumbers() {
        Fixture x;
        const char* anonymous =
            R"({"code":0,"data":{"records":[{"prompt":"a"},{"id":5},{"prompt":"b"}]}})";
        x.answer(FakeBackend::json(200, anonymous), FakeBackend::json(200, anonymous));
        GenerationController& c = x.controller();
        awaitTask(c.loadHistories());
        QCOMPARE(ids(c.jobsFor(GenerationKind::image)), (QStringList{"remote-1", "5", "remote-2"}));
        QCOMPARE(ids(c.jobsFor(GenerationKind::video)), (QStringList{"remote-3", "5", "remote-4"}));
        awaitTask(c.loadHistories());
        QCOMPARE(ids(c.jobsFor(GenerationKind::image)), (QStringList{"remote-5", "5", "remote-6"}));
    }

    // The status and answer columns describe the second load. The first one always succeeds, so
    // that a failing kind has a list it could lose.
    void failedKindKeepsItsList_data() {
        QTest::addColumn<int>("imageStatus");
        QTest::addColumn<QByteArray>("imageAnswer");
        QTest::addColumn<int>("videoStatus");
        QTest::addColumn<QByteArray>("videoAnswer");
        QTest::addColumn<QStringList>("imageIds");
        QTest::addColumn<QStringList>("videoIds");
        QTest::addColumn<int>("notifications");
        const QStringList images{"1024", "t-2"};
        const QStringList videos{"v-9"};
        // Failures are swallowed per kind: the list stays and nothing is shown.
        QTest::newRow("records not a list")
            << 200 << QByteArray(kNoList) << 200 << QByteArray(kNoList) << images << videos << 0;
        QTest::newRow("records not a list, video refused")
            << 200 << QByteArray(kNoList) << 500 << QByteArray(kRefused) << images << videos << 0;
        // An empty list is a valid answer and replaces v-9, while the refused image list stays.
        // Only the kind that loaded notifies, hence 1.
        QTest::newRow("image refused, video loads")
            << 200 << QByteArray(kRefused) << 200
            << QByteArray(R"({"code":0,"data":{"records":[]}})") << images << QStringList() << 1;
        QTest::newRow("both fail") << 502 << QByteArray("<html>down</html>") << 200
                                   << QByteArray(kRefused) << images << videos << 0;
    }
    void failedKindKeepsItsList() {
        QFETCH(int, imageStatus);
        QFETCH(QByteArray, imageAnswer);
        QFETCH(int, videoStatus);
        QFETCH(QByteArray, videoAnswer);
        QFETCH(QStringList, imageIds);
        QFETCH(QStringList, videoIds);
        QFETCH(int, notifications);
        Fixture x;
        x.answer(FakeBackend::json(200, kImages), FakeBackend::json(200, kVideos));
        GenerationController& c = x.controller();
        awaitTask(c.loadHistories());

        const std::string image = imageAnswer.toStdString();
        const std::string video = videoAnswer.toStdString();
        x.answer(FakeBackend::json(imageStatus, image), FakeBackend::json(videoStatus, video));
        // Attached after the first load, so only the signals of the second one are counted.
        QSignalSpy spy(&c, &GenerationController::changed);
        awaitTask(c.loadHistories());            // never throws
        QCOMPARE(x.f.server.requestCount(), 4);  // a failed image history does not stop the video
        QCOMPARE(ids(c.jobsFor(GenerationKind::image)), imageIds);
        QCOMPARE(ids(c.jobsFor(GenerationKind::video)), videoIds);
        QVERIFY(!c.errorMessage());
        QCOMPARE(spy.count(), notifications);
    }

    void signOutDropsALateHistory_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("late history") << 200 << QByteArray(kImages);
        QTest::newRow("late failure") << 500 << QByteArray(kRefused);
    }
    void signOutDropsALateHistory() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        Fixture x;
        // The image answer is held back for 200 ms, so that the sign-out below happens while the
        // request is still under way.
        x.answer(x.f.server.delayed(200ms, FakeBackend::json(status, answer.toStdString())),
                 FakeBackend::json(200, kVideos));
        GenerationController& c = x.controller();
        // The task starts running at once, without being awaited, and stops at the image request.
        auto loading = c.loadHistories();
        QSignalSpy spy(&c, &GenerationController::changed);
        QSignalSpy resets(&c, &GenerationController::jobsReset);
        c.clearRemoteState();
        // Clearing sends changed once for both kinds together, but jobsReset once for each kind.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(resets.count(), 2);  // both kinds
        // The old load still has to finish after the sign-out, without sending another signal.
        awaitTask(std::move(loading));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(resets.count(), 2);
        QVERIFY(c.jobsFor(GenerationKind::image).isEmpty());
        QVERIFY(c.jobsFor(GenerationKind::video).isEmpty());
        QVERIFY(!c.errorMessage());  // nothing is written for the old session, not even a failure
        QCOMPARE(x.f.server.requestCount(),
                 1);  // the video history of the old session is not asked for

        // The same controller loads normally again after a clear, and a second clear empties the
        // storage state along with the jobs.
        x.answer(FakeBackend::json(200, kImages), FakeBackend::json(200, kVideos));
        awaitTask(c.loadHistories());
        QCOMPARE(c.jobsFor(GenerationKind::image).size(), 2);
        c.clearRemoteState();
        QVERIFY(c.jobsFor(GenerationKind::image).isEmpty());
        QVERIFY(c.jobsFor(GenerationKind::video).isEmpty());
        QVERIFY(!c.activeJobIdFor(GenerationKind::image));
        QVERIFY(c.storageFiles().isEmpty());
        QVERIFY(!c.loadingStorage());
        QVERIFY(!c.storageError());
    }

    // Of two overlapping loads, the one started last keeps its answer for a kind.
    void overlappingLoadsKeepTheLastStarted() {
        Fixture x;
        // Counts image requests only, because the video handler does not touch it. It is atomic
        // because the server runs its handlers on its own threads.
        std::atomic<int> calls{0};
        x.answer(
            [&](const httplib::Request& req, httplib::Response& res) {
                // The first image request is paused and then answers the older list; the second
                // answers "b" at once and so overtakes it.
                if (calls++ == 0) {
                    x.f.server.pause(300ms);
                    FakeBackend::json(200, kImages)(req, res);
                } else {
                    FakeBackend::json(200, okEnvelope("{\"records\":[{\"id\":\"b\"}]}"))(req, res);
                }
            },
            FakeBackend::json(200, kVideos));
        GenerationController& c = x.controller();
        auto first = c.loadHistories();
        // The first load's request must have arrived before the second load starts, otherwise the
        // second one could receive the paused answer.
        QVERIFY(QTest::qWaitFor([&] { return x.f.server.requestCount() >= 1; }, 5000));
        awaitTask(c.loadHistories());
        QCOMPARE(ids(c.jobsFor(GenerationKind::image)), QStringList{"b"});
        awaitTask(std::move(first));
        QCOMPARE(ids(c.jobsFor(GenerationKind::image)), QStringList{"b"});
        QCOMPARE(ids(c.jobsFor(GenerationKind::video)), QStringList{"v-9"});
        // The overtaken load still goes on to its video request, so both loads send two requests.
        QCOMPARE(x.f.server.requestCount(), 4);
    }

    void disposeReleasesListeners() {
        Fixture x;
        // The delay keeps the load running while the check disposes of the controller.
        x.answer(x.f.server.delayed(150ms, FakeBackend::json(200, kImages)),
                 FakeBackend::json(200, kVideos));
        GenerationController& c = x.controller();
        checkDisposeReleasesListeners(
            c, c.loadHistories(), [&c] { c.clearRemoteState(); }, &GenerationController::changed);
        QVERIFY(c.jobsFor(GenerationKind::image).isEmpty());  // the late answer is not applied
    }
};

QTEST_GUILESS_MAIN(TestGenerationController)
#include "tst_generationcontroller.moc"
