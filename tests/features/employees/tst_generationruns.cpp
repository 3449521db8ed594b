/*
 * Tests what GenerationController does while something is running: creating and polling generation
 * jobs, deleting and renaming them, and loading, filling and clearing the material library. A run
 * goes from an optional clip upload to the creation request, then through waits and status
 * requests until the job completes or fails. Backend tests script the answers on a fake server and
 * step a manual clock, so polling intervals pass without real waiting; the demonstration tests use
 * only the clock. Many tests end the session, delete a job or start a second operation in the
 * middle, and then check that late answers change nothing and send nothing.
 */
#include "GenerationTestNames.h"
#include "core/json/Json.h"
#include "features/employees/application/GenerationController.h"
#include "features/employees/data/ApiGenerationRepository.h"
#include "features/employees/data/DemoGenerationRepository.h"
#include "support/FakeEndpoints.h"
#include "support/ManualTimerSource.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

using vorlane::test::phaseName;

constexpr auto image = GenerationKind::image;
constexpr auto video = GenerationKind::video;
using Form = GenerationController::PageForm;

// Gives the page form as text so that the tables can hold it in a string column.
QString formName(Form f) {
    switch (f) {
        case Form::editor:
            return QStringLiteral("editor");
        case Form::editorWithProgress:
            return QStringLiteral("progress");
        case Form::result:
            return QStringLiteral("result");
    }
    // Reached only with a value outside the enumerators; the empty text then matches no row.
    return {};
}

// The prompt is a parameter because tests with two runs tell their requests apart by it on the
// server side.
GenerationRequest imageRequest(QString prompt = QStringLiteral("一杯咖啡")) {
    GenerationRequest r;
    r.prompt = std::move(prompt);
    r.ratio = QStringLiteral("1:1");
    r.quality = QStringLiteral("标准");
    return r;
}

// The mode decides which reference fields go into the request body; the bodies table below shows
// both modes.
GenerationRequest videoRequest(QString mode) {
    GenerationRequest r;
    r.prompt = QStringLiteral("海浪");
    r.ratio = QStringLiteral("16:9");
    r.quality = QStringLiteral("高清720p");
    r.durationSeconds = 5;
    r.generateAudio = true;
    r.mode = std::move(mode);
    return r;
}

// The backend form with a manual clock.
struct Backend {
    Backend() { f.signIn(); }
    // Creates the controller on first use. The other helpers read c directly, so a test has to
    // call this before job(), finished() or drive().
    GenerationController& controller() {
        if (!c) {
            c = std::make_unique<GenerationController>(
                std::make_shared<ApiGenerationRepository>(f.services));
        }
        return *c;
    }
    // Returns a copy, which stays valid when the controller changes its list, or nothing when the
    // job is gone.
    std::optional<GenerationJob> job(GenerationKind kind, const QString& id) const {
        for (const auto& j : c->jobsFor(kind)) {
            if (j.id == id) return j;
        }
        return std::nullopt;
    }
    // A job that is no longer in the list counts as finished, so that drive() does not keep
    // waiting for it.
    bool finished(GenerationKind kind, const QString& id) const {
        const auto j = job(kind, id);
        return !j || j->phase == GenerationPhase::completed || j->phase == GenerationPhase::failed;
    }
    // Answers and waits until the run ends, moving the clock 2 s whenever it waits.
    bool drive(GenerationKind kind, const QString& id, int maxWaits = 70) {
        // Each turn waits for one of two things: the run has ended, or it has set a timer for its
        // next poll. Then the clock moves by one interval. The default limit leaves room for the
        // longest run, which polls 60 times.
        for (int i = 0; i <= maxWaits; ++i) {
            // While a request is under way no timer is pending, so a new timer shows that the last
            // answer was dealt with. If neither event comes within 5 s of real time, the run is
            // stuck and drive() returns false.
            if (!QTest::qWaitFor([&] { return finished(kind, id) || clock.pendingCount() > 0; },
                                 5000)) {
                return false;
            }
            if (finished(kind, id)) return true;
            clock.advance(2000);
        }
        // The last step of the clock may have been the one that ended the run, so the state is
        // read once more.
        return finished(kind, id);
    }
    // Counts requests that have arrived, whether answered or not. It is satisfied by more than n
    // as well, so tests that need an exact number compare the count again afterwards.
    bool requestsReach(int n) {
        return QTest::qWaitFor([&] { return f.server.requestCount() >= n; }, 5000);
    }
    QStringList requestLines() const {
        QStringList out;
        for (const auto& r : f.server.requests()) out << requestLine(r);
        return out;
    }
    // Declared first and so destroyed last: the clock is there before the controller sets a timer
    // and still there when the controller is destroyed.
    ManualTimerSource clock;
    ServicesFixture f;
    std::unique_ptr<GenerationController> c;
};

const QString kCreateImage = QStringLiteral("POST /api/admin/completions/image");

}  // namespace

// Each test has its own controller, so the first job started in a test is always generation-1.
class TestGenerationRuns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // (state, operation) → (active id, foreground id, notified, page form), in demonstration mode.
    void idMachine_data() {
        // A step is written as operation:argument. The steps run in order on one controller, and
        // the other columns describe the state after the last one.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("foreground");
        QTest::addColumn<int>("notified");  // by the last step; -1: not counted
        QTest::addColumn<QString>("form");
        QTest::newRow("select unknown") << QStringList{"select:nope"} << "<none>"
                                        << "<none>" << 0 << "editor";
        // Selecting a job makes it active without making it the foreground job, so the page shows
        // its result form and not the progress form.
        QTest::newRow("select a job")
            << QStringList{"select:image-original-1"} << "image-original-1"
            << "<none>" << 1 << "result";
        // The second selection changes nothing, so it must not notify.
        QTest::newRow("select the active job again")
            << QStringList{"select:image-original-1", "select:image-original-1"}
            << "image-original-1"
            << "<none>" << 0 << "result";
        QTest::newRow("start") << QStringList{"start"} << "generation-1"
                               << "generation-1" << 1 << "progress";
        // Selecting the running job keeps it active but ends its foreground state, so the page
        // turns from the progress form to the result form while the job goes on.
        QTest::newRow("select the running foreground job")
            << QStringList{"start", "select:generation-1"} << "generation-1"
            << "<none>" << 1 << "result";
        QTest::newRow("select another job while running")
            << QStringList{"start", "select:image-original-2"} << "image-original-2"
            << "<none>" << 1 << "result";
        QTest::newRow("editor without active job") << QStringList{"editor"} << "<none>"
                                                   << "<none>" << 0 << "editor";
        // Opening the editor clears the active and the foreground id together, with a single
        // notification.
        QTest::newRow("editor during a run") << QStringList{"start", "editor"} << "<none>"
                                             << "<none>" << 1 << "editor";
        QTest::newRow("delete the active job")
            << QStringList{"select:image-original-2", "delete:image-original-2"} << "<none>"
            << "<none>" << 1 << "editor";
        // Deleting a job that is not active notifies too, because the list changed, but leaves
        // both ids alone.
        QTest::newRow("delete another job")
            << QStringList{"start", "delete:image-original-1"} << "generation-1"
            << "generation-1" << 1 << "progress";
        QTest::newRow("delete the running job")
            << QStringList{"start", "delete:generation-1"} << "<none>"
            << "<none>" << 1 << "editor";
        QTest::newRow("delete unknown") << QStringList{"delete:nope"} << "<none>"
                                        << "<none>" << 0 << "editor";
        // The run takes 700 ms plus eight steps of 260 ms, 2,780 ms in all. The progress steps
        // notify along the way, so the count is left out with -1.
        QTest::newRow("demonstration run ends")
            << QStringList{"start", "advance:2780"} << "generation-1"
            << "<none>" << -1 << "result";
        QTest::newRow("rename keeps the ids")
            << QStringList{"start", "rename:generation-1"} << "generation-1"
            << "generation-1" << 1 << "progress";
        // The end of a demonstration run leaves a later run's foreground id alone.
        QTest::newRow("earlier demonstration run ends")
            << QStringList{"start", "advance:100", "start", "advance:2690"} << "generation-2"
            << "generation-2" << -1 << "progress";
    }
    // In the last row the first job starts at 0 and the second at 100 ms. The clock ends at 2,790
    // ms, past the first job's end at 2,780 ms but before the second's at 2,880 ms, so
    // generation-2 is still running in the foreground.
    void idMachine() {
        QFETCH(QStringList, steps);
        QFETCH(QString, active);
        QFETCH(QString, foreground);
        QFETCH(int, notified);
        QFETCH(QString, form);
        // The clock is not handed to the controller; it only has to exist before the controller
        // sets its timers.
        ManualTimerSource clock;
        GenerationController c(std::make_shared<DemoGenerationRepository>());
        int count = 0;
        connect(&c, &GenerationController::changed, this, [&count] { ++count; });
        for (const QString& step : steps) {
            // Reset before each step, so that only the signals of the last one remain in the
            // count.
            count = 0;
            // For "advance:2780" the operation is "advance" and the argument "2780"; for a plain
            // "start" the argument is empty.
            const QString op = step.section(u':', 0, 0);
            const QString arg = step.section(u':', 1);
            if (op == u"select") c.selectJob(image, arg);
            if (op == u"start") c.start(image, imageRequest());
            if (op == u"editor") c.showEditor(image);
            // Deletion is a task and has to be awaited, even in demonstration mode; the other
            // operations take effect before they return.
            if (op == u"delete") awaitTask(c.deleteJob(image, arg));
            if (op == u"rename") c.renameJob(image, arg, QStringLiteral(" 新名字 "));
            if (op == u"advance") clock.advance(arg.toInt());
        }
        QCOMPARE(show(c.activeJobIdFor(image)), active);
        // The active id and the active job must agree: an id whose job no longer exists would show
        // up here.
        QCOMPARE(c.activeJobFor(image).has_value(), active != u"<none>");
        QCOMPARE(formName(c.pageFormFor(image)), form);
        QCOMPARE(c.isForegroundGenerating(image), form == u"progress");
        if (notified >= 0) QCOMPARE(count, notified);
        // The foreground id is read through the page form; a foreground id that is not the
        // active one never exists.
        QVERIFY(foreground == u"<none>" || foreground == active);
        QVERIFY(c.jobsFor(video).size() == 3);  // the other kind is untouched
    }

    // The expected title is that of image-original-1 in each row, so the row with an unknown id
    // checks that this job was left alone.
    void rename_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("notified");
        QTest::newRow("trimmed") << "image-original-1"
                                 << "  咖啡  "
                                 << "咖啡" << 1;
        // Only blanks remain nothing after trimming, so the old title stays and no signal is sent.
        QTest::newRow("blank") << "image-original-1"
                               << "   "
                               << "为花露水打造简洁高级的电商…" << 0;
        QTest::newRow("unknown id") << "nope"
                                    << "咖啡"
                                    << "为花露水打造简洁高级的电商…" << 0;
    }
    void rename() {
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, expected);
        QFETCH(int, notified);
        GenerationController c(std::make_shared<DemoGenerationRepository>());
        QSignalSpy spy(&c, &GenerationController::changed);
        // A rename sends changed for the page and jobChanged for the single row, once each or not
        // at all.
        QSignalSpy rows(&c, &GenerationController::jobChanged);
        c.renameJob(image, id, title);
        QCOMPARE(c.jobsFor(image).at(1).title, expected);
        QCOMPARE(spy.count(), notified);
        QCOMPARE(rows.count(), notified);
    }

    // Numbered records are deleted on the server first; other ids only in the client.
    void deletion_data() {
        // The status column is the server's answer to the DELETE. An empty body column means that
        // no request is expected, so there is no body to compare.
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("error");
        const QString del = QStringLiteral("DELETE /api/admin/aiMaterialLog");
        QTest::newRow("number, server deletes")
            << "1024" << 200 << QStringList{del} << "[1024]" << true << "<none>";
        // When the server refuses, the job stays in the list and stays active, and the message
        // appears.
        QTest::newRow("number, server refuses")
            << "1024" << 500 << QStringList{del} << "[1024]" << false << "生成记录删除失败";
        // The server would answer 500 here, so a request sent by mistake would show as a failure
        // and not only in the request list.
        QTest::newRow("generation- id")
            << "generation-7" << 500 << QStringList() << "" << true << "<none>";
        QTest::newRow("remote- id") << "remote-1" << 500 << QStringList() << "" << true << "<none>";
    }
    void deletion() {
        QFETCH(QString, id);
        QFETCH(int, status);
        QFETCH(QStringList, requests);
        QFETCH(QString, body);
        QFETCH(bool, removed);
        QFETCH(QString, error);
        Backend x;
        // The three records become 1024, generation-7 and remote-1: a number, a text id, and an id
        // made up for the record that has none.
        const std::string page = okEnvelope(
            "{\"records\":[{\"id\":1024},{\"id\":\"generation-7\"},{\"prompt\":\"no id\"}]}");
        x.f.server.onApi("GET", "/aiMaterialLog/page", FakeBackend::json(200, page));
        x.f.server.onApi("DELETE", "/aiMaterialLog",
                         FakeBackend::json(status, status == 200 ? "{\"code\":0,\"data\":true}"
                                                                 : "{\"code\":1,\"msg\":\"no\"}"));
        GenerationController& c = x.controller();
        awaitTask(c.loadHistories());
        QCOMPARE(c.jobsFor(image).size(), 3);
        // The job is made active first, so that the test also sees the active id cleared on
        // removal and kept on refusal.
        c.selectJob(image, id);
        // The two history requests are already in the log; only what comes after them is compared.
        const int before = x.f.server.requestCount();
        QSignalSpy spy(&c, &GenerationController::changed);
        awaitTask(c.deleteJob(image, id));
        QCOMPARE(x.requestLines().mid(before), requests);
        if (!body.isEmpty()) QCOMPARE(bodyText(x.f.server.lastRequest()), body);
        QCOMPARE(c.jobsFor(image).size(), removed ? 2 : 3);
        QCOMPARE(show(c.errorMessage()), error);
        QCOMPARE(c.activeJobIdFor(image).has_value(), !removed);
        // One signal in each case, whether the job was removed or the message was set.
        QCOMPARE(spy.count(), 1);
        // The message lasts until the next deletion.
        awaitTask(c.deleteJob(image, QStringLiteral("nope")));
        // A deletion clears the old message when it starts afresh, even if its id matches no job.
        QVERIFY(!c.errorMessage());
    }

    // A demonstration run: queued 700 ms, then n/8 every 260 ms, completed at 2,780 ms.
    void demonstrationTimeline_data() {
        // The kind is stored as a number and cast back in the test: 0 is image and 1 is video.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("asset");
        const QString none = QStringLiteral("<none>");
        const QString coffee = QStringLiteral("assets/images/original/generated_coffee.png");
        // The rows sit on both sides of each change. The job is queued up to 699 ms, the first
        // eighth comes at 700 + 260 = 960 ms, the seventh at 700 + 7 × 260 = 2,520 ms, and the
        // eighth completes the job at 2,780 ms.
        QTest::newRow("699") << 0 << 699 << "queued" << 0.0 << none;
        QTest::newRow("700") << 0 << 700 << "generating" << 0.0 << none;
        QTest::newRow("959") << 0 << 959 << "generating" << 0.0 << none;
        QTest::newRow("960") << 0 << 960 << "generating" << 0.125 << none;
        QTest::newRow("2520") << 0 << 2520 << "generating" << 0.875 << none;
        QTest::newRow("2779") << 0 << 2779 << "generating" << 0.875 << none;
        QTest::newRow("2780 image") << 0 << 2780 << "completed" << 1.0 << coffee;
        // A completed demonstration video gets no asset, while an image gets the coffee picture.
        QTest::newRow("2780 video") << 1 << 2780 << "completed" << 1.0 << none;
    }
    void demonstrationTimeline() {
        QFETCH(int, kind);
        QFETCH(int, at);
        QFETCH(QString, phase);
        QFETCH(double, progress);
        QFETCH(QString, asset);
        ManualTimerSource clock;
        GenerationController c(std::make_shared<DemoGenerationRepository>());
        const auto k = GenerationKind(kind);
        c.start(k, kind == 0 ? imageRequest() : videoRequest(QStringLiteral("reference")));
        clock.advance(at);
        // A new job is put in front of the seeded ones, so it is found at index 0.
        const GenerationJob job = c.jobsFor(k).at(0);
        QCOMPARE(job.id, QStringLiteral("generation-1"));
        QCOMPARE(phaseName(job.phase), phase);
        QCOMPARE(job.progress, progress);
        QCOMPARE(show(job.mediaAsset), asset);
        // A running job has exactly one timer at a time, first the delay and then the steps, and
        // none once it has completed.
        QCOMPARE(clock.pendingCount(), phase == u"completed" ? 0 : 1);
        QCOMPARE(c.isForegroundGenerating(k), phase != u"completed");
    }

    void deletingADemonstrationJobStopsItsTimer_data() {
        // 300 ms falls within the 700 ms delay. At 1,500 ms three progress steps have passed, at
        // 960, 1,220 and 1,480 ms.
        QTest::addColumn<int>("deleteAt");
        QTest::newRow("during the delay") << 300;
        QTest::newRow("during the run") << 1500;
    }
    void deletingADemonstrationJobStopsItsTimer() {
        QFETCH(int, deleteAt);
        ManualTimerSource clock;
        GenerationController c(std::make_shared<DemoGenerationRepository>());
        c.start(image, imageRequest());
        clock.advance(deleteAt);
        awaitTask(c.deleteJob(image, QStringLiteral("generation-1")));
        // The timer must be gone as soon as the deletion is done, not merely be ignored when it
        // fires.
        QCOMPARE(clock.pendingCount(), 0);
        QSignalSpy spy(&c, &GenerationController::changed);
        // Far past the 2,780 ms at which the deleted job would have completed, so a forgotten step
        // would show as a signal.
        clock.advance(5000);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(c.jobsFor(image).size(), 4);
    }

    void demonstrationAnswers() {
        ManualTimerSource clock;
        GenerationController c(std::make_shared<DemoGenerationRepository>());
        // The answer comes after exactly 700 ms of the manual clock: not ready at 699, ready one
        // millisecond later.
        auto polishing = c.polish(image, QStringLiteral("咖啡"));
        QVERIFY(!polishing.isReady());
        clock.advance(699);
        QVERIFY(!polishing.isReady());
        clock.advance(1);
        QCOMPARE(awaitTask(std::move(polishing)),
                 QStringLiteral("咖啡，画面主体清晰，构图高级，光影自然，细节丰富，商业质感。"));
        // Speech needs no step of the clock. A recording with content gives the fixed sentence,
        // and an empty one gives an empty text.
        QCOMPARE(awaitTask(c.transcribeAudio(QByteArray("RIFF"))),
                 QStringLiteral("这是一段语音输入"));
        QCOMPARE(awaitTask(c.transcribeAudio(QByteArray())), QString());
        c.dispose();
        QCOMPARE(clock.pendingCount(), 0);
    }

    void imageDataUrlIsStandardBase64_data() {
        // The sizes cover the three remainders of a division by 3, on which the padding depends: 3
        // bytes need none, 4 bytes need two signs and 5 bytes one.
        QTest::addColumn<int>("size");
        for (int size : {0, 1, 2, 3, 4, 5, 6, 1000}) QTest::addRow("%d bytes", size) << size;
    }
    void imageDataUrlIsStandardBase64() {
        QFETCH(int, size);
        QByteArray bytes(size, Qt::Uninitialized);
        // The pattern runs 7, 138, 13 and so on. As 131 is odd, 256 steps in a row produce all 256
        // byte values, so the largest size covers the whole alphabet.
        for (int i = 0; i < size; ++i) bytes[i] = char((i * 131 + 7) & 0xFF);
        const boost::json::string url = generation::imageDataUrl(bytes);
        // Qt's own encoder gives the expected text. The length is passed along because the bytes
        // are taken from a boost string.
        QCOMPARE(QByteArray(url.data(), qsizetype(url.size())),
                 "data:image/png;base64," + bytes.toBase64());
    }

    // With the services, polish and speech go to the backend and their failures reach the caller.
    void polishAndTranscribeOnTheBackend() {
        Backend x;
        // The polish path names the kind, so the request for a video must reach the video route.
        x.f.server.onApi("POST", "/completions/video/polish",
                         FakeBackend::json(200, okEnvelope("\"更好的海浪\"")));
        x.f.server.onApi("POST", "/chat/audio",
                         FakeBackend::json(500, "{\"code\":1,\"msg\":\"no\"}"));
        GenerationController& c = x.controller();
        QCOMPARE(awaitTask(c.polish(video, QStringLiteral("海浪"))), QStringLiteral("更好的海浪"));
        QCOMPARE(bodyText(x.f.server.lastRequest()), QStringLiteral("{\"prompt\":\"海浪\"}"));
        // Unlike a failed history load, which is swallowed, a failed transcription has to reach
        // the code that awaits it.
        QVERIFY(failureOf(c.transcribeAudio(QByteArray("RIFF"))));
        QCOMPARE(requestLine(x.f.server.lastRequest()),
                 QStringLiteral("POST /api/admin/chat/audio"));
    }

    // Creation answers → phase, media URL, task id and the requests sent; a poll answers a URL.
    void creationAnswers_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("mediaUrl");
        QTest::addColumn<QString>("taskId");
        QTest::addColumn<QStringList>("requests");
        const QString polled = QStringLiteral("https://cdn.example/polled.png");
        // Builds the request line of the status poll expected for a given task id.
        const auto poll = [](const char* id) {
            return QStringLiteral("GET /api/admin/aiMaterialLog/image/status?taskId=") +
                   QString::fromUtf8(id);
        };
        QTest::newRow("numeric text") << QByteArray("\"12345\"") << "completed" << polled << "12345"
                                      << QStringList{kCreateImage, poll("12345")};
        // An address as the answer means that the picture is already there: the job completes with
        // no poll and has no task id.
        QTest::newRow("address text")
            << QByteArray("\"https://cdn.example/now.png\"") << "completed"
            << "https://cdn.example/now.png"
            << "<none>" << QStringList{kCreateImage};
        // With both present, the address ends the run at once and the task id is still kept on the
        // job.
        QTest::newRow("url and taskId")
            << QByteArray("{\"url\":\"https://cdn.example/a.png\",\"taskId\":\"t1\"}")
            << "completed"
            << "https://cdn.example/a.png"
            << "t1" << QStringList{kCreateImage};
        // Neither a number nor a boolean under an unrelated key is taken as a task id, so the job
        // fails without a poll.
        QTest::newRow("neither") << QByteArray("{\"n\":1,\"ok\":true}") << "failed"
                                 << "<none>"
                                 << "<none>" << QStringList{kCreateImage};
        // PENDING is a text as well, but it must not be mistaken for the task id; the id is found
        // in the nested object.
        QTest::newRow("status word before a nested taskId")
            << QByteArray("{\"status\":\"PENDING\",\"result\":{\"taskId\":\"t9\"}}") << "completed"
            << polled << "t9" << QStringList{kCreateImage, poll("t9")};
        // A numeric id is turned into text, both on the job and in the poll.
        QTest::newRow("requestId") << QByteArray("{\"requestId\":77}") << "completed" << polled
                                   << "77" << QStringList{kCreateImage, poll("77")};
        // In a list, the object without an id is passed over and the text after it is used.
        QTest::newRow("list") << QByteArray("[{\"n\":1},\"t-list\"]") << "completed" << polled
                              << "t-list" << QStringList{kCreateImage, poll("t-list")};
    }
    void creationAnswers() {
        QFETCH(QByteArray, data);
        QFETCH(QString, phase);
        QFETCH(QString, mediaUrl);
        QFETCH(QString, taskId);
        QFETCH(QStringList, requests);
        Backend x;
        x.f.server.onApi("POST", "/completions/image",
                         FakeBackend::json(200, okEnvelope(data.toStdString())));
        x.f.server.onApi("GET", "/aiMaterialLog/image/status",
                         FakeBackend::json(
                             200, okEnvelope("{\"imageUrl\":\"https://cdn.example/polled.png\"}")));
        GenerationController& c = x.controller();
        c.start(image, imageRequest());
        const QString id = QStringLiteral("generation-1");
        // Read before the event loop runs again, so no answer can have been applied yet: 0.08 is
        // the progress of a job that has only been sent.
        QCOMPARE(x.job(image, id)->progress, 0.08);
        QVERIFY(x.drive(image, id));
        const GenerationJob job = *x.job(image, id);
        QCOMPARE(phaseName(job.phase), phase);
        QCOMPARE(show(job.mediaUrl), mediaUrl);
        QCOMPARE(show(job.taskId), taskId);
        QCOMPARE(x.requestLines(), requests);
        // The end of the run clears the foreground id but keeps the job active, which is why the
        // page shows the result form.
        QVERIFY(!c.isForegroundGenerating(image));
        QCOMPARE(formName(c.pageFormFor(image)), QStringLiteral("result"));
    }

    // Status answers after a task id: the end of the run and how many polls were sent.
    void statusAnswers_data() {
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<int>("polls");
        QTest::addColumn<double>("progress");
        // An address outweighs the status word: the job completes although the same answer says
        // failed.
        QTest::newRow("URL with status failed")
            << 200 << QByteArray("{\"status\":\"failed\",\"url\":\"https://cdn.example/x.png\"}")
            << "completed" << 1 << 1.0;
        // A failed job keeps the progress it had reached; 0.16 is the value set once the task id
        // is known.
        QTest::newRow("3") << 200 << QByteArray("{\"materialStatus\":3}") << "failed" << 1 << 0.16;
        QTest::newRow("ERROR") << 200 << QByteArray("{\"state\":\"ERROR\"}") << "failed" << 1
                               << 0.16;
        QTest::newRow("failed") << 200 << QByteArray("{\"taskStatus\":\"failed\"}") << "failed" << 1
                                << 0.16;
        // A refusal inside the envelope ends the run at the first poll, and so does a 404 below.
        // Only passing failures are asked again.
        QTest::newRow("envelope failure")
            << 200 << QByteArray("{\"code\":1,\"msg\":\"no\"}") << "failed" << 1 << 0.16;
        QTest::newRow("not found")
            << 404 << QByteArray("{\"code\":1,\"msg\":\"no\"}") << "failed" << 1 << 0.16;
        // A server error is asked again at each turn, up to the 60 polls.
        QTest::newRow("server error every time")
            << 500 << QByteArray("{\"code\":1,\"msg\":\"no\"}") << "failed" << 60 << 0.16;
        // Each answer that says processing moves the progress by 1/75, so 60 polls end at 0.16 +
        // 60/75 = 0.96, still below 1.
        QTest::newRow("never finishes") << 200 << QByteArray("{\"status\":\"PROCESSING\"}")
                                        << "failed" << 60 << 0.16 + 60.0 / 75;
    }
    void statusAnswers() {
        QFETCH(int, httpStatus);
        QFETCH(QByteArray, answer);
        QFETCH(QString, phase);
        QFETCH(int, polls);
        QFETCH(double, progress);
        Backend x;
        x.f.server.onApi("POST", "/completions/video",
                         FakeBackend::json(200, okEnvelope("{\"taskId\":\"v1\"}")));
        // Rows that bring their own envelope, and those with an error status, are sent as written.
        // The others are wrapped in a success envelope first.
        const bool envelope = answer.startsWith("{\"code\"");
        const std::string body = httpStatus == 200 && !envelope ? okEnvelope(answer.toStdString())
                                                                : answer.toStdString();
        x.f.server.onApi("GET", "/aiMaterialLog/video/status", FakeBackend::json(httpStatus, body));
        GenerationController& c = x.controller();
        c.start(video, videoRequest(QStringLiteral("reference")));
        const QString id = QStringLiteral("generation-1");
        // The first pending timer shows that the creation answer was applied and the wait before
        // the first poll has begun.
        QVERIFY(QTest::qWaitFor([&] { return x.clock.pendingCount() > 0; }, 5000));
        QCOMPARE(x.job(video, id)->progress, 0.16);
        QCOMPARE(x.clock.nextDueInMs(), 2000);
        // Only the long runs check the interval by hand. One millisecond before it ends the server
        // has seen just the creation request.
        if (polls == 60) {
            // 2 s from each answer to the next request.
            x.clock.advance(1999);
            QCOMPARE(x.f.server.requestCount(), 1);
            x.clock.advance(1);
            QVERIFY(x.requestsReach(2));
            // Requests are counted on arrival, so the test has to wait for the next timer before
            // it may read what the answer changed.
            QVERIFY(QTest::qWaitFor([&] { return x.clock.pendingCount() > 0; }, 5000));
            if (httpStatus == 200) {
                QVERIFY(qAbs(x.job(video, id)->progress - (0.16 + 1.0 / 75)) < 1e-9);
                QVERIFY(qAbs(x.job(video, id)->progress - 0.173) < 0.001);
            } else {
                // A failed poll reports no progress and ends nothing.
                QCOMPARE(phaseName(x.job(video, id)->phase), QStringLiteral("generating"));
                QCOMPARE(x.job(video, id)->progress, 0.16);
            }
            QCOMPARE(x.clock.nextDueInMs(), 2000);
        }
        QVERIFY(x.drive(video, id));
        const GenerationJob job = *x.job(video, id);
        QCOMPARE(phaseName(job.phase), phase);
        // Sums of such fractions are not exact in binary, hence the small tolerance.
        QVERIFY(qAbs(job.progress - progress) < 1e-9);
        QCOMPARE(job.taskId, std::optional<QString>(QStringLiteral("v1")));
        QCOMPARE(x.f.server.requestCount(), 1 + polls);  // no 61st request
        QCOMPARE(x.clock.pendingCount(), 0);
    }

    // A status request that fails for a passing reason is asked again 2 s after its answer, in
    // the same budget; the job goes on.
    void transientStatusFailures_data() {
        // Two kinds times four failures give eight rows, each named after both.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("failure");
        for (int kind : {0, 1}) {
            for (const char* failure : {"429", "502", "503", "reset"}) {
                QTest::addRow("%s, %s", kind == 0 ? "image" : "video", failure)
                    << kind << QString::fromLatin1(failure);
            }
        }
    }
    void transientStatusFailures() {
        QFETCH(int, kind);
        QFETCH(QString, failure);
        const auto k = GenerationKind(kind);
        const std::string name = k == image ? "image" : "video";
        Backend x;
        x.f.server.onApi("POST", "/completions/" + name,
                         FakeBackend::json(200, okEnvelope("{\"taskId\":\"t1\"}")));
        // "reset" is no status number, so it gets an answer that breaks off in the body; the other
        // words are converted to their HTTP status.
        FakeBackend::Handler failed =
            failure == u"reset"
                ? FakeBackend::truncated("{\"code\":0", 4096)
                : FakeBackend::json(failure.toInt(), "{\"code\":1,\"msg\":\"busy\"}");
        FakeBackend::Handler running =
            FakeBackend::json(200, okEnvelope("{\"status\":\"PROCESSING\"}"));
        FakeBackend::Handler done = FakeBackend::json(
            200, okEnvelope("{\"status\":\"SUCCESS\",\"url\":\"https://cdn.example/r.bin\"}"));
        // The first and the third poll fail; the second says running, the fourth is done.
        auto polls = std::make_shared<std::atomic<int>>(0);
        // The handler captures by value. The counter is a shared pointer, so the handler and the
        // test still look at the same number.
        x.f.server.onApi("GET", "/aiMaterialLog/" + name + "/status",
                         [=](const httplib::Request& q, httplib::Response& r) {
                             // Counting starts at 1: polls 1 and 3 fail, poll 2 says running and
                             // poll 4 brings the address.
                             const int n = ++*polls;
                             (n % 2 == 1 ? failed : n == 2 ? running : done)(q, r);
                         });
        GenerationController& c = x.controller();
        c.start(k, k == image ? imageRequest() : videoRequest(QStringLiteral("reference")));
        const QString id = QStringLiteral("generation-1");
        // Runs through the first three polls one by one. After poll 1 the progress is still 0.16;
        // poll 2 lifts it to 0.16 + 2/75, because the failed poll counts as a turn; poll 3 fails
        // and leaves it there.
        for (int n = 1; n <= 3; ++n) {
            QVERIFY(QTest::qWaitFor([&] { return x.clock.pendingCount() > 0; }, 5000));
            QCOMPARE(x.clock.nextDueInMs(), 2000);
            x.clock.advance(2000);
            QVERIFY(x.requestsReach(1 + n));
            // Waits for the timer that follows the answer, so that the job read below already
            // reflects this poll.
            QVERIFY(QTest::qWaitFor([&] { return x.clock.pendingCount() > 0; }, 5000));
            const GenerationJob job = *x.job(k, id);
            QCOMPARE(phaseName(job.phase), QStringLiteral("generating"));
            QVERIFY(c.isForegroundGenerating(k));
            // Only the answer that says running moves the progress.
            QVERIFY(qAbs(job.progress - (n >= 2 ? 0.16 + 2.0 / 75 : 0.16)) < 1e-9);
        }
        QVERIFY(x.drive(k, id));
        const GenerationJob job = *x.job(k, id);
        QCOMPARE(phaseName(job.phase), QStringLiteral("completed"));
        QCOMPARE(show(job.mediaUrl), QStringLiteral("https://cdn.example/r.bin"));
        QCOMPARE(polls->load(), 4);
        // One creation request and four polls; the failures used up turns but caused no extra
        // requests.
        QCOMPARE(x.f.server.requestCount(), 5);
    }

    // A creation answer whose only task id is not one (a page of text, JSON text, blanks inside,
    // too long) fails the job at once: no status is asked for.
    void creationAnswersThatAreNoTaskId_data() {
        // Each unusable answer is tried for both kinds, since they are created and polled on
        // different routes.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("answer");
        for (int kind : {0, 1}) {
            for (const char* answer :
                 {"page of text", "blank inside", "braces", "257 characters", "line end"}) {
                QTest::addRow("%s, %s", kind == 0 ? "image" : "video", answer)
                    << kind << QString::fromLatin1(answer);
            }
        }
    }
    void creationAnswersThatAreNoTaskId() {
        QFETCH(int, kind);
        QFETCH(QString, answer);
        const auto k = GenerationKind(kind);
        const std::string name = k == image ? "image" : "video";
        Backend x;
        FakeBackend::Handler created;
        // At least 1 MiB of plain text without an envelope. It even contains "task-1", which must
        // not be picked out as an id.
        if (answer == u"page of text") {
            std::string page;
            while (page.size() < (std::size_t(1) << 20)) page += "任务已提交，请稍候 task-1\n";
            created = FakeBackend::text(200, page);
        } else if (answer == u"blank inside") {
            // The envelope is valid in this branch and the ones below, so the run has to reject
            // the text itself.
            created = FakeBackend::json(200, okEnvelope("\"task 1\""));
        } else if (answer == u"braces") {
            created = FakeBackend::json(200, okEnvelope("{\"taskId\":\"{t1}\"}"));
        } else if (answer == u"257 characters") {
            created = FakeBackend::json(200, okEnvelope("\"" + std::string(257, 't') + "\""));
        } else {
            // The JSON escape puts a line end after t1, so the id would look right at a glance and
            // must still be refused.
            created = FakeBackend::json(200, okEnvelope("{\"requestId\":\"t1\\n\"}"));
        }
        x.f.server.onApi("POST", "/completions/" + name, created);
        // This route would hand out an address, so a poll sent in spite of the bad id would
        // complete the job and fail the test.
        x.f.server.onApi("GET", "/aiMaterialLog/" + name + "/status",
                         FakeBackend::json(200, okEnvelope("{\"url\":\"https://cdn.example/x\"}")));
        GenerationController& c = x.controller();
        c.start(k, k == image ? imageRequest() : videoRequest(QStringLiteral("reference")));
        const QString id = QStringLiteral("generation-1");
        QVERIFY(x.drive(k, id));
        const GenerationJob job = *x.job(k, id);
        QCOMPARE(phaseName(job.phase), QStringLiteral("failed"));
        QVERIFY(!job.taskId);
        QCOMPARE(x.f.server.requestCount(), 1);
        QCOMPARE(x.clock.pendingCount(), 0);
        QVERIFY(!c.isForegroundGenerating(k));
        // The failed job stays active, so the page shows its result form and not the editor.
        QCOMPARE(formName(c.pageFormFor(k)), QStringLiteral("result"));
    }

    // Request bodies, byte for byte.
    void bodies_data() {
        // An empty column leaves that field of the request unset. The uploads column says how many
        // requests must come before the creation.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("imageBytes");
        QTest::addColumn<QString>("imageUrl");
        QTest::addColumn<QByteArray>("lastFrame");
        QTest::addColumn<QByteArray>("clip");
        QTest::addColumn<QString>("clipUrl");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("uploads");
        const QByteArray none;
        const QByteArray jpeg("\xFF\xD8\xFF\xE0", 4);  // sent as PNG all the same
        const QByteArray frame("last");
        const QByteArray clip("clip-bytes");
        // This text and the one below are left open on purpose: each row adds its own fields and
        // the closing brace. The order of the keys is part of what is compared.
        const QByteArray img =
            "{\"prompt\":\"一杯咖啡\",\"image_size\":\"1:1\",\"quality\":\"标准\",\"batch_size\":1,"
            "\"save_to_oss\":true,\"enable_prompt_optimization\":false";
        const QByteArray vid =
            "{\"prompt\":\"海浪\",\"ratio\":\"16:9\",\"duration\":5,\"resolution\":\"高清720p\","
            "\"generate_audio\":true,\"mode\":";
        QTest::newRow("image without reference")
            << 0 << "" << none << "" << none << none << "" << img + "}" << 0;
        // Picked bytes win over a library address given with them. The three bytes FF D8 FF encode
        // to /9j/ and the remaining E0 to 4A==.
        QTest::newRow("image with picked bytes")
            << 0 << "" << jpeg << "https://lib.example/x.png" << none << none << ""
            << img + ",\"images\":[\"data:image/png;base64,/9j/4A==\"]}" << 0;
        QTest::newRow("image with library URL")
            << 0 << "" << none << "https://lib.example/x.png" << none << none << ""
            << img + ",\"images\":[\"https://lib.example/x.png\"]}" << 0;
        QTest::newRow("frames, none") << 1 << "first_last_frame" << none << "" << none << none << ""
                                      << vid + "\"first_last_frame\"}" << 0;
        // In this mode the body carries the first and last frame: "a" becomes YQ== and "last"
        // becomes bGFzdA==. The picked clip is still uploaded, so there is one request more, but
        // neither clip appears in the body.
        QTest::newRow("frames, first and last")
            << 1 << "first_last_frame" << QByteArray("a") << "" << frame << clip
            << "https://lib.example/c.mp4"
            << vid +
                   "\"first_last_frame\",\"image\":\"data:image/png;base64,YQ==\","
                   "\"last_frame_image\":\"data:image/png;base64,bGFzdA==\"}"
            << 1;
        QTest::newRow("frames, library first frame only")
            << 1 << "first_last_frame" << none << "https://lib.example/f.png" << none << none << ""
            << vid + "\"first_last_frame\",\"image\":\"https://lib.example/f.png\"}" << 0;
        // A last frame is given here, but reference mode leaves it out of the body.
        QTest::newRow("reference, none")
            << 1 << "reference" << none << "" << frame << none << "" << vid + "\"reference\"}" << 0;
        QTest::newRow("reference, picture and library clip")
            << 1 << "reference" << QByteArray("ab") << "" << none << none
            << "https://lib.example/c.mp4"
            << vid +
                   "\"reference\",\"image_urls\":[\"data:image/png;base64,YWI=\"],"
                   "\"video_urls\":[\"https://lib.example/c.mp4\"]}"
            << 0;
        // The picked clip is uploaded and the address from that answer is sent in place of the
        // library clip. The picture comes from the library because no bytes were picked.
        QTest::newRow("reference, picked clip wins over library clip")
            << 1 << "reference" << none << "https://lib.example/p.png" << none << clip
            << "https://lib.example/c.mp4"
            << vid +
                   "\"reference\",\"image_urls\":[\"https://lib.example/p.png\"],"
                   "\"video_urls\":[\"https://up.example/clip.mp4\"]}"
            << 1;
    }
    void bodies() {
        QFETCH(int, kind);
        QFETCH(QString, mode);
        QFETCH(QByteArray, imageBytes);
        QFETCH(QString, imageUrl);
        QFETCH(QByteArray, lastFrame);
        QFETCH(QByteArray, clip);
        QFETCH(QString, clipUrl);
        QFETCH(QByteArray, body);
        QFETCH(int, uploads);
        Backend x;
        const char* path = kind == 0 ? "/completions/image" : "/completions/video";
        // An address as the answer completes the job without a poll, so the number of requests is
        // exactly the creation plus the uploads.
        x.f.server.onApi("POST", path,
                         FakeBackend::json(200, okEnvelope("\"https://cdn.example/r.mp4\"")));
        // The answer has blanks on both sides; the expected bodies contain the address without
        // them.
        x.f.server.onApi("POST", "/sys-file/upload/url",
                         FakeBackend::json(200, okEnvelope("\" https://up.example/clip.mp4 \"")));
        GenerationRequest r = kind == 0 ? imageRequest() : videoRequest(mode);
        if (!imageBytes.isEmpty()) r.referenceImageBytes = imageBytes;
        if (!imageUrl.isEmpty()) r.referenceImageUrl = imageUrl;
        if (!lastFrame.isEmpty()) r.lastFrameBytes = lastFrame;
        if (!clip.isEmpty()) r.referenceVideoBytes = clip;
        if (!clipUrl.isEmpty()) r.referenceVideoUrl = clipUrl;
        GenerationController& c = x.controller();
        c.start(GenerationKind(kind), r);
        QVERIFY(x.drive(GenerationKind(kind), QStringLiteral("generation-1")));
        const auto requests = x.f.server.requests();
        QCOMPARE(int(requests.size()), 1 + uploads);
        // The upload has to come first, because the creation body needs its address. The request
        // names no file, so the default file name is used, and the slash of the directory is
        // escaped as %2F.
        if (uploads) {
            QVERIFY(requestLine(requests.front()).contains(u"dir=video%2Freference"));
            QVERIFY(requestLine(requests.front()).contains(u"fileName=reference-video.mp4"));
        }
        // The creation is the last request whether or not a clip was uploaded before it.
        QCOMPARE(QByteArray::fromStdString(requests.back().body), body);
    }

    // Answers of the clip upload → the clip URL sent, or a failed run.
    void clipUploadAnswers_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("sent");  // "" when the run fails before creation
        QTest::newRow("text") << QByteArray("\"  https://up.example/a.mp4 \"")
                              << "https://up.example/a.mp4";
        QTest::newRow("url") << QByteArray("{\"url\":\"https://up.example/u.mp4\"}")
                             << "https://up.example/u.mp4";
        // A blank url does not count as an answer; the next known key is tried.
        QTest::newRow("fileUrl after blank url")
            << QByteArray("{\"url\":\"  \",\"fileUrl\":\"https://up.example/f.mp4\"}")
            << "https://up.example/f.mp4";
        QTest::newRow("ossUrl") << QByteArray("{\"ossUrl\":\"https://up.example/o.mp4\"}")
                                << "https://up.example/o.mp4";
        // Unlike the media URL of a history record, this path is sent on just as the server gave
        // it, without the origin.
        QTest::newRow("path, not resolved")
            << QByteArray("{\"path\":\"/files/p.mp4\"}") << "/files/p.mp4";
        // Nothing is left after trimming, so there is no clip to refer to and the run ends before
        // the creation request.
        QTest::newRow("blank") << QByteArray("\"   \"") << "";
        QTest::newRow("object without a URL") << QByteArray("{\"name\":\"a\"}") << "";
    }
    void clipUploadAnswers() {
        QFETCH(QByteArray, data);
        QFETCH(QString, sent);
        Backend x;
        x.f.server.onApi("POST", "/sys-file/upload/url",
                         FakeBackend::json(200, okEnvelope(data.toStdString())));
        x.f.server.onApi("POST", "/completions/video",
                         FakeBackend::json(200, okEnvelope("\"https://cdn.example/r.mp4\"")));
        GenerationRequest r = videoRequest(QStringLiteral("reference"));
        // The bytes trigger the upload, and the name given with them takes the place of the
        // default one.
        r.referenceVideoBytes = QByteArray("clip");
        r.referenceVideoName = QStringLiteral("my.mp4");
        x.controller().start(video, r);
        QVERIFY(x.drive(video, QStringLiteral("generation-1")));
        const auto requests = x.f.server.requests();
        QVERIFY(requestLine(requests.front()).contains(u"fileName=my.mp4"));
        const auto job = *x.job(video, QStringLiteral("generation-1"));
        // Only the upload was sent. Without a clip address the creation is not attempted and the
        // job has failed.
        if (sent.isEmpty()) {
            QCOMPARE(int(requests.size()), 1);
            QCOMPARE(job.phase, GenerationPhase::failed);
            return;
        }
        QCOMPARE(int(requests.size()), 2);
        const auto body = json::tryParse(requests.back().body);
        QVERIFY(body);
        QCOMPARE(json::encode(body->at("video_urls")), "[\"" + sent.toStdString() + "\"]");
        QCOMPARE(job.phase, GenerationPhase::completed);
    }

    // Two image runs in a row, the first ending first: the page turns to the second job's
    // result view, where its progress shows.
    void anEarlierBackendRunClearsTheForeground() {
        Backend x;
        x.f.server.onApi(
            "POST", "/completions/image", [](const httplib::Request& req, httplib::Response& res) {
                // The two runs are told apart by their prompts, not by the order in which the
                // requests arrive.
                const bool first = req.body.find("first") != std::string::npos;
                FakeBackend::json(
                    200, okEnvelope(first ? "{\"taskId\":\"a\"}" : "{\"taskId\":\"b\"}"))(req, res);
            });
        x.f.server.onApi("GET", "/aiMaterialLog/image/status",
                         [](const httplib::Request& req, httplib::Response& res) {
                             const bool first = req.get_param_value("taskId") == "a";
                             FakeBackend::json(
                                 200, okEnvelope(first ? "{\"url\":\"https://c/a.png\"}"
                                                       : "{\"status\":\"RUNNING\"}"))(req, res);
                         });
        GenerationController& c = x.controller();
        c.start(image, imageRequest(QStringLiteral("first")));
        QVERIFY(x.requestsReach(1));
        c.start(image, imageRequest(QStringLiteral("second")));
        // Two pending timers mean that both runs have their task id and are waiting for their
        // first poll.
        QVERIFY(QTest::qWaitFor([&] { return x.clock.pendingCount() == 2; }, 5000));
        // Both polls go out in this one step: task a gets its address and task b is still running.
        x.clock.advance(2000);
        QVERIFY(QTest::qWaitFor([&] { return x.finished(image, QStringLiteral("generation-1")); },
                                5000));
        // The second job stays active, but the end of the first run has cleared the foreground id,
        // so the page leaves the progress form. A demonstration run behaves differently and keeps
        // a later job's foreground id.
        QCOMPARE(show(c.activeJobIdFor(image)), QStringLiteral("generation-2"));
        QCOMPARE(formName(c.pageFormFor(image)), QStringLiteral("result"));
        // The second run is still polling, so it is stopped before the fixture goes away.
        c.dispose();
    }

    // Sign-out or destruction at each await point of a run: nothing changes afterwards, no
    // request follows, and a job started after the next sign-in keeps its foreground id.
    void signOutDuringARun_data() {
        // The four places where a run can be waiting, each once with a sign-out and once with the
        // controller destroyed: eight rows.
        QTest::addColumn<QString>("at");
        QTest::addColumn<bool>("destroy");
        for (const char* at : {"upload", "creation", "wait", "status"}) {
            QTest::addRow("sign-out at %s", at) << at << false;
            QTest::addRow("destruction at %s", at) << at << true;
        }
    }
    void signOutDuringARun() {
        QFETCH(QString, at);
        QFETCH(bool, destroy);
        Backend x;
        // Delays only the route at which the row wants to interrupt the run; the others answer at
        // once, so the run gets there quickly.
        const auto slow = [&x](bool slowHere, FakeBackend::Handler h) {
            return slowHere ? x.f.server.delayed(300ms, std::move(h)) : h;
        };
        x.f.server.onApi(
            "POST", "/sys-file/upload/url",
            slow(at == u"upload", FakeBackend::json(200, okEnvelope("\"https://up/c.mp4\""))));
        x.f.server.onApi(
            "POST", "/completions/video",
            slow(at == u"creation", FakeBackend::json(200, okEnvelope("{\"taskId\":\"v\"}"))));
        x.f.server.onApi(
            "GET", "/aiMaterialLog/video/status",
            slow(at == u"status", FakeBackend::json(200, okEnvelope("{\"status\":\"RUNNING\"}"))));
        GenerationController& c = x.controller();
        GenerationRequest r = videoRequest(QStringLiteral("reference"));
        // A picked clip makes the run begin with an upload, so that this step can be interrupted
        // too.
        r.referenceVideoBytes = QByteArray("clip");
        c.start(video, r);
        // The number of requests sent when the run is interrupted: the upload is the first, the
        // creation the second and the poll the third. During the wait the poll has not been sent
        // yet, so that row expects 2.
        int expected = at == u"upload" ? 1 : at == u"creation" ? 2 : 3;
        if (at == u"wait") {
            expected = 2;
            QVERIFY(QTest::qWaitFor([&] { return x.clock.pendingCount() > 0; }, 5000));
        } else if (at == u"status") {
            QVERIFY(QTest::qWaitFor([&] { return x.clock.pendingCount() > 0; }, 5000));
            x.clock.advance(2000);
        }
        QVERIFY(x.requestsReach(expected));
        const int before = x.f.server.requestCount();
        if (destroy) {
            // From here on the reference c is no longer valid, so these rows return before it is
            // used again.
            x.c.reset();
        } else {
            c.clearRemoteState();
            // The new job gets another task id, so that its polls can be told from those of the
            // old run, which would ask for v.
            x.f.server.onApi("POST", "/completions/video",
                             FakeBackend::json(200, okEnvelope("{\"taskId\":\"new\"}")));
            c.start(video, videoRequest(QStringLiteral("reference")));  // after the next sign-in
        }
        // Let everything in flight answer, and move the clock well past every wait.
        QTest::qWait(500);
        // Each step gives a waiting run the chance to poll, and the short real wait lets the
        // answer come back.
        for (int i = 0; i < 5; ++i) {
            x.clock.advance(2000);
            QTest::qWait(20);
        }
        if (destroy) {
            QCOMPARE(x.f.server.requestCount(), expected);
            return;
        }
        // Only the new job's own run sends; the old run sends nothing more.
        const auto requests = x.f.server.requests();
        // Looks only at what was sent after the sign-out. The new job has no clip, so an upload in
        // this range could come only from the old run.
        for (size_t i = size_t(before); i < requests.size(); ++i) {
            QVERIFY2(!requests[i].target.ends_with("taskId=v"), requests[i].target.c_str());
            QVERIFY(requests[i].path.find("upload") == std::string::npos);
        }
        QCOMPARE(c.jobsFor(video).size(), 1);
        // Clearing empties the list but does not restart the numbering, so the ids of the old and
        // the new job cannot be confused.
        QCOMPARE(c.jobsFor(video).at(0).id, QStringLiteral("generation-2"));
        QCOMPARE(show(c.activeJobIdFor(video)), QStringLiteral("generation-2"));
        // The new job is still running in the foreground; the late end of the old run did not
        // clear its id.
        QVERIFY(c.isForegroundGenerating(video));
        c.dispose();
    }

    // A run whose job was deleted ends without effect: no status request, and a later job's
    // foreground id stays.
    void aRunWhoseJobIsGoneEndsWithoutEffect_data() {
        // Without the deletion, the first answer would fail the job, the second would complete it
        // and the third would start the polling.
        QTest::addColumn<bool>("duringWait");
        QTest::addColumn<QByteArray>("creation");
        QTest::newRow("deleted during creation, answer fails") << false << QByteArray("{\"n\":1}");
        QTest::newRow("deleted during creation, answer completes")
            << false << QByteArray("\"https://c/a.png\"");
        QTest::newRow("deleted during the wait") << true << QByteArray("{\"taskId\":\"a\"}");
    }
    void aRunWhoseJobIsGoneEndsWithoutEffect() {
        QFETCH(bool, duringWait);
        QFETCH(QByteArray, creation);
        Backend x;
        const std::string first = okEnvelope(creation.toStdString());
        x.f.server.onApi("POST", "/completions/image",
                         [&x, first](const httplib::Request& req, httplib::Response& res) {
                             if (req.body.find("first") == std::string::npos) {
                                 FakeBackend::json(200, okEnvelope("{\"taskId\":\"b\"}"))(req, res);
                             } else {
                                 // Holds the first creation answer back long enough for the job to
                                 // be deleted meanwhile. The second creation is answered at once.
                                 x.f.server.pause(200ms);
                                 FakeBackend::json(200, first)(req, res);
                             }
                         });
        x.f.server.onApi("GET", "/aiMaterialLog/image/status",
                         FakeBackend::json(200, okEnvelope("{\"status\":\"RUNNING\"}")));
        GenerationController& c = x.controller();
        c.start(image, imageRequest(QStringLiteral("first")));
        // In this row the deletion must wait until the first run has its task id and has set its
        // timer.
        if (duringWait) {
            QVERIFY(QTest::qWaitFor([&] { return x.clock.pendingCount() == 1; }, 5000));
        }
        // Deleting the job does not cut the run short. It goes on to its next step, finds no job
        // and ends there.
        awaitTask(c.deleteJob(image, QStringLiteral("generation-1")));
        c.start(image, imageRequest(QStringLiteral("second")));
        QVERIFY(x.requestsReach(2));
        QVERIFY(
            QTest::qWaitFor([&] { return x.clock.pendingCount() == (duringWait ? 2 : 1); }, 5000));
        QTest::qWait(500);      // the first creation answers meanwhile
        x.clock.advance(2000);  // one status request: the second job's
        QVERIFY(x.requestsReach(3));
        QTest::qWait(50);
        // Two creation requests and one poll, which the next check assigns to task b.
        QCOMPARE(x.f.server.requestCount(), 3);
        QVERIFY(x.f.server.lastRequest().target.ends_with("taskId=b"));
        QCOMPARE(c.jobsFor(image).size(), 1);
        QVERIFY(c.isForegroundGenerating(image));
        c.dispose();
    }

    // The library on the controller's side: upload answers → requests, error and list.
    void libraryUpload_data() {
        // The requests column begins with the list loaded before the upload, so the upload itself
        // is the second entry.
        QTest::addColumn<int>("uploadStatus");
        QTest::addColumn<QByteArray>("uploadData");
        QTest::addColumn<int>("createStatus");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("ids");
        const QString upload = QStringLiteral(
            "POST "
            "/api/admin/sys-file/upload/url?dir=storage%2Fmaterials&type=image&fileName=a.png");
        const QString create = QStringLiteral("POST /api/admin/storage/file");
        const QString list = QStringLiteral("GET /api/admin/storage/files?current=1&size=50");
        const QString failed = QStringLiteral("素材上传失败，请重试");
        // A successful upload takes three requests: send the bytes, register the file, and load
        // the list again.
        QTest::newRow("text") << 200 << QByteArray("\" https://up.example/a.png \"") << 200
                              << QStringList{list, upload, create, list} << "<none>"
                              << QStringList{"new", "old"};
        // The empty url is passed over and the path is used, so the file is registered as usual.
        QTest::newRow("object") << 200 << QByteArray("{\"url\":\"\",\"path\":\"/f/a.png\"}") << 200
                                << QStringList{list, upload, create, list} << "<none>"
                                << QStringList{"new", "old"};
        // Without an address there is nothing to register: the operation stops after the upload
        // and the old list stays.
        QTest::newRow("blank text") << 200 << QByteArray("\"  \"") << 200
                                    << QStringList{list, upload} << failed << QStringList{"old"};
        QTest::newRow("upload refused") << 500 << QByteArray() << 200 << QStringList{list, upload}
                                        << failed << QStringList{"old"};
        // The file was uploaded but not registered, so the list is not loaded again.
        QTest::newRow("record refused")
            << 200 << QByteArray("\"https://up.example/a.png\"") << 500
            << QStringList{list, upload, create} << failed << QStringList{"old"};
    }
    void libraryUpload() {
        QFETCH(int, uploadStatus);
        QFETCH(QByteArray, uploadData);
        QFETCH(int, createStatus);
        QFETCH(QStringList, requests);
        QFETCH(QString, error);
        QFETCH(QStringList, ids);
        Backend x;
        // The list before the upload holds only the old file. The route is changed afterwards, so
        // "new" can appear only through another load.
        const std::string oldList = okEnvelope(
            "{\"records\":[{\"id\":\"old\",\"fileName\":\"o\",\"fileType\":\"image\"}]}");
        x.f.server.onApi("GET", "/storage/files", FakeBackend::json(200, oldList));
        GenerationController& c = x.controller();
        awaitTask(c.loadStorageFiles());
        x.f.server.onApi(
            "POST", "/sys-file/upload/url",
            FakeBackend::json(uploadStatus, uploadStatus == 200
                                                ? okEnvelope(uploadData.toStdString())
                                                : std::string("{\"code\":1,\"msg\":\"no\"}")));
        x.f.server.onApi(
            "POST", "/storage/file",
            FakeBackend::json(createStatus, createStatus == 200 ? okEnvelope("null")
                                                                : "{\"code\":1,\"msg\":\"no\"}"));
        x.f.server.onApi(
            "GET", "/storage/files",
            FakeBackend::json(200,
                              okEnvelope("{\"records\":[{\"id\":\"new\",\"fileType\":"
                                         "\"image\"},{\"id\":\"old\",\"fileType\":\"image\"}]}")));
        // A failed upload is reported twice: to the caller as a failure and to the page through
        // storageError.
        const auto failure = failureOf(c.uploadStorageFile(
            QByteArray(1234, 'x'), QStringLiteral("a.png"), QStringLiteral("image")));
        QCOMPARE(bool(failure), error != u"<none>");
        QCOMPARE(x.requestLines(), requests);
        QCOMPARE(show(c.storageError()), error);
        QStringList got;
        for (const auto& file : c.storageFiles()) got << file.id;
        QCOMPARE(got, ids);
        QVERIFY(!c.loadingStorage());
        // Rows that stop at the upload have only two requests; in the others, index 2 is the
        // registration. Its file size is the length of the bytes, 1,234.
        if (requests.size() > 2) {
            const auto body = json::tryParse(x.f.server.requests().at(2).body);
            QVERIFY(body);
            QCOMPARE(body->at("fileSize").to_number<qint64>(), qint64(1234));
            QCOMPARE(body->at("fileType").as_string(), "image");
        }
    }

    // The ids column is the list after the operation, and the first load always gives 5 and 6.
    void libraryLoadAndDelete_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("requests");  // after the first load
        QTest::newRow("load fails")
            << "load" << 500 << QStringList{"5", "6"} << "素材加载失败，请重试" << 1;
        QTest::newRow("delete") << "delete:5" << 200 << QStringList{"6"} << "<none>" << 1;
        QTest::newRow("delete fails")
            << "delete:5" << 500 << QStringList{"5", "6"} << "素材删除失败，请重试" << 1;
        // The server confirms the deletion of an id the list does not hold, and the list stays as
        // it is.
        QTest::newRow("delete unknown")
            << "delete:9" << 200 << QStringList{"5", "6"} << "<none>" << 1;
        // Entries with a local- id exist only in the client, so the server is not asked and its
        // 500 is never seen.
        QTest::newRow("delete local id")
            << "delete:local-storage-3" << 500 << QStringList{"5", "6"} << "<none>" << 0;
    }
    void libraryLoadAndDelete() {
        QFETCH(QString, op);
        QFETCH(int, status);
        QFETCH(QStringList, ids);
        QFETCH(QString, error);
        QFETCH(int, requests);
        Backend x;
        // Here the data is a bare list and not an object with records; the library accepts both.
        // The numeric ids become text.
        x.f.server.onApi("GET", "/storage/files",
                         FakeBackend::json(200, okEnvelope("[{\"id\":5,\"fileType\":\"video\"},"
                                                           "{\"id\":6,\"fileType\":\"pdf\"}]")));
        GenerationController& c = x.controller();
        awaitTask(c.loadStorageFiles());
        const std::string answer =
            status == 200 ? okEnvelope("true") : std::string("{\"code\":1,\"msg\":\"no\"}");
        x.f.server.onApi("GET", "/storage/files", FakeBackend::json(status, answer));
        // The id is part of the path, so the route is matched by its prefix.
        x.f.server.onPrefix("DELETE", "/api/admin/storage/file/",
                            FakeBackend::json(status, answer));
        QSignalSpy spy(&c, &GenerationController::changed);
        std::exception_ptr failure;
        if (op == u"load") {
            awaitTask(c.loadStorageFiles());  // never fails
            // A load notifies twice even when it fails, while a deletion notifies once, with or
            // without an effect.
            QCOMPARE(spy.count(), 2);
        } else {
            failure = failureOf(c.deleteStorageFile(op.section(u':', 1)));
            QCOMPARE(spy.count(), 1);
        }
        // Only a failed deletion reaches the caller; a failed load shows in storageError alone.
        QCOMPARE(bool(failure), op != u"load" && error != u"<none>");
        QStringList got;
        for (const auto& file : c.storageFiles()) got << file.id;
        QCOMPARE(got, ids);
        QCOMPARE(show(c.storageError()), error);
        QCOMPARE(x.f.server.requestCount(), 1 + requests);
        if (op.startsWith(u"delete:") && requests) {
            QCOMPARE(requestLine(x.f.server.lastRequest()),
                     QStringLiteral("DELETE /api/admin/storage/file/") + op.section(u':', 1));
        }
    }

    // A list asked for before a deletion answers after it: the deleted entry stays gone.
    void aLateListKeepsADeletionDone_data() {
        QTest::addColumn<QString>("list");
        QTest::newRow("image history") << "history";
        QTest::newRow("material library") << "library";
    }
    void aLateListKeepsADeletionDone() {
        QFETCH(QString, list);
        const bool history = list == u"history";
        Backend x;
        // Both flags are set and read across the test and the server's handler threads, so they
        // are atomic.
        std::atomic<bool> deleted = false;
        std::atomic<bool> holdNext = false;
        // The server's list when it is asked; the video history is empty.
        const auto listed = [&](bool records) {
            // records is captured by value because it is a parameter that is gone once this lambda
            // has been returned; the other names belong to the test and outlive the calls.
            return [&, records](const httplib::Request& req, httplib::Response& res) {
                if (records && req.get_param_value("materialType") == "VIDEO") {
                    FakeBackend::json(200, okEnvelope("{\"records\":[]}"))(req, res);
                    return;
                }
                // Read before the wait below, so a held answer still shows the list as it was when
                // the request arrived, with entry 1 in it.
                const bool gone = deleted;
                // exchange() clears the flag as it reads it, so exactly one request is held, even
                // if others arrive at the same time.
                if (holdNext.exchange(false)) x.f.server.waitFor("late");
                const std::string items = gone ? "{\"id\":2}" : "{\"id\":1},{\"id\":2}";
                FakeBackend::json(200, okEnvelope(records ? "{\"records\":[" + items + "]}"
                                                          : "[" + items + "]"))(req, res);
            };
        };
        // The flag is set before the answer goes out, so a list asked for after the deletion no
        // longer contains entry 1.
        const auto deleting = [&](const httplib::Request& req, httplib::Response& res) {
            deleted = true;
            FakeBackend::json(200, okEnvelope("true"))(req, res);
        };
        x.f.server.onApi("GET", "/aiMaterialLog/page", listed(true));
        x.f.server.onApi("GET", "/storage/files", listed(false));
        x.f.server.onApi("DELETE", "/aiMaterialLog", deleting);
        x.f.server.onPrefix("DELETE", "/api/admin/storage/file/", deleting);
        GenerationController& c = x.controller();
        const auto shown = [&] {
            QStringList out;
            if (history) {
                for (const auto& job : c.jobsFor(image)) out << job.id;
            } else {
                for (const auto& file : c.storageFiles()) out << file.id;
            }
            return out;
        };
        awaitTask(history ? c.loadHistories() : c.loadStorageFiles());
        QCOMPARE(shown(), (QStringList{"1", "2"}));
        // Set only after the first load, so that the next list request is the one held. For the
        // history this is the image request, because the video handler returns earlier.
        holdNext = true;
        const int asked = x.f.server.requestCount();
        auto loading = history ? c.loadHistories() : c.loadStorageFiles();
        QVERIFY(x.requestsReach(asked + 1));  // asked, not yet answered
        // The deletion finishes while the list is still held, which puts the two answers in the
        // order under test.
        awaitTask(history ? c.deleteJob(image, QStringLiteral("1"))
                          : c.deleteStorageFile(QStringLiteral("1")));
        QCOMPARE(shown(), QStringList{"2"});
        x.f.server.release("late");
        awaitTask(std::move(loading));
        // The late answer still names entry 1, but it must not bring it back.
        QCOMPARE(shown(), QStringList{"2"});
        QVERIFY(!c.loadingStorage());
        QVERIFY(!c.errorMessage());
        QVERIFY(!c.storageError());
    }

    // A library kept in the client: files added there, nothing sent.
    void libraryWithoutStorage() {
        // A signed-in backend runs alongside, so that the count of 0 at the end can show that
        // nothing was sent.
        ServicesFixture f;
        f.signIn();
        GenerationController c(std::make_shared<DemoGenerationRepository>());
        QSignalSpy spy(&c, &GenerationController::changed);
        awaitTask(c.loadStorageFiles());
        QCOMPARE(spy.count(), 1);
        awaitTask(c.uploadStorageFile("a", QStringLiteral("a.png"), QStringLiteral("image")));
        awaitTask(c.uploadStorageFile("b", QStringLiteral("b.mp4"), QStringLiteral("video")));
        QCOMPARE(c.storageFiles().size(), 2);
        const StorageFileDto first = c.storageFiles().at(0);
        // Local files are numbered from 1 and put in front, so the second one added comes first as
        // local-storage-2.
        QCOMPARE(first.id, QStringLiteral("local-storage-2"));
        QCOMPARE(first.fileName, QStringLiteral("b.mp4"));
        QVERIFY(first.isVideo());
        // Nothing was uploaded, so there is no address to show for the file or its thumbnail.
        QVERIFY(first.fileUrl.isEmpty() && first.thumbnailUrl.isEmpty());
        awaitTask(c.deleteStorageFile(QStringLiteral("local-storage-1")));
        QCOMPARE(c.storageFiles().size(), 1);
        QCOMPARE(f.server.requestCount(), 0);
    }

    // Only the load started last applies its answer, also when an earlier one answers later.
    void lastStartedLoadWins() {
        Backend x;
        x.f.server.onApi(
            "GET", "/storage/files",
            x.f.server.delayed(300ms, FakeBackend::json(200, okEnvelope("[{\"id\":1}]"))));
        GenerationController& c = x.controller();
        auto first = c.loadStorageFiles();
        // The slow route must have taken the first request before it is replaced below, otherwise
        // both loads would get the quick answer.
        QVERIFY(x.requestsReach(1));
        x.f.server.onApi("GET", "/storage/files",
                         FakeBackend::json(200, okEnvelope("[{\"id\":2}]")));
        awaitTask(c.loadStorageFiles());
        QCOMPARE(c.storageFiles().at(0).id, QStringLiteral("2"));
        // The state already counts as loaded although the first load is still waiting; only the
        // latest one matters.
        QVERIFY(!c.loadingStorage());
        QSignalSpy spy(&c, &GenerationController::changed);
        awaitTask(std::move(first));
        // The late answer is dropped without a signal, and entry 2 stays.
        QCOMPARE(spy.count(), 0);
        QCOMPARE(c.storageFiles().at(0).id, QStringLiteral("2"));
    }

    // Sign-out or destruction while a library operation or a deletion waits: no change, no
    // message, no failure to the caller, no further request.
    void signOutDuringLibrary_data() {
        // Five operations, each once with a sign-out and once with the controller destroyed: ten
        // rows.
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("destroy");
        for (const char* op : {"load", "upload", "create", "delete file", "delete job"}) {
            QTest::addRow("sign-out at %s", op) << op << false;
            QTest::addRow("destruction at %s", op) << op << true;
        }
    }
    void signOutDuringLibrary() {
        QFETCH(QString, op);
        QFETCH(bool, destroy);
        Backend x;
        // The route under test answers late and with a failure, while the others succeed at once
        // so that the operation reaches it.
        const auto slow = [&x](bool here, std::string body) {
            const int status = here ? 500 : 200;  // a late failure must leave no message either
            auto handler = FakeBackend::json(status, here ? std::string("{\"code\":1}") : body);
            return here ? x.f.server.delayed(300ms, handler) : handler;
        };
        x.f.server.onApi("GET", "/storage/files", slow(op == u"load", okEnvelope("[]")));
        x.f.server.onApi("POST", "/sys-file/upload/url",
                         slow(op == u"upload", okEnvelope("\"https://u/a.png\"")));
        x.f.server.onApi("POST", "/storage/file", slow(op == u"create", okEnvelope("null")));
        x.f.server.onPrefix("DELETE", "/api/admin/storage/file/",
                            slow(op == u"delete file", okEnvelope("true")));
        x.f.server.onApi("DELETE", "/aiMaterialLog", slow(op == u"delete job", okEnvelope("true")));
        x.f.server.onApi("GET", "/aiMaterialLog/page",
                         FakeBackend::json(200, okEnvelope("{\"records\":[{\"id\":1}]}")));
        GenerationController& c = x.controller();
        // A job can be deleted only once it is in the list. The count taken below therefore starts
        // at 2 for this row and at 0 for the others.
        if (op == u"delete job") awaitTask(c.loadHistories());
        const int before = x.f.server.requestCount();
        // The chosen operation starts here and runs on while the session is ended below.
        QCoro::Task<> task =
            op == u"load"          ? c.loadStorageFiles()
            : op == u"delete file" ? c.deleteStorageFile(QStringLiteral("7"))
            : op == u"delete job"
                ? c.deleteJob(image, QStringLiteral("1"))
                : c.uploadStorageFile("x", QStringLiteral("a.png"), QStringLiteral("image"));
        // Registering a file comes after its upload, so that row has to wait for the second
        // request.
        QVERIFY(x.requestsReach(before + (op == u"create" ? 2 : 1)));
        const int sent = x.f.server.requestCount();
        int notified = 0;
        if (destroy) {
            x.c.reset();
        } else {
            c.clearRemoteState();
            // Connected after the clear, whose own notification is expected and must not be
            // counted.
            connect(&c, &GenerationController::changed, this, [&notified] { ++notified; });
        }
        // The server answered 500, but the task of an ended session finishes without passing that
        // on.
        QVERIFY(!failureOf(std::move(task)));
        // Gives a follow-up request time to arrive, so that the unchanged count means something.
        QTest::qWait(50);
        QCOMPARE(x.f.server.requestCount(), sent);
        if (destroy) return;
        QCOMPARE(notified, 0);
        QVERIFY(!c.storageError());
        QVERIFY(!c.errorMessage());
        QVERIFY(!c.loadingStorage());
        QVERIFY(c.storageFiles().isEmpty());
        QVERIFY(c.jobsFor(image).isEmpty());
    }

    // The upload is answered only after the session ended (and another account signed in): the
    // file is not registered, under no bearer.
    void uploadOutlivesSession_data() {
        QTest::addColumn<QString>("end");
        QTest::newRow("sign-out") << "sign-out";
        QTest::newRow("sign-out, another account signs in") << "sign-in B";
        QTest::newRow("destruction") << "destruction";
    }
    void uploadOutlivesSession() {
        QFETCH(QString, end);
        Backend x;
        // Signs in with a known token, so that the last check can tell under which account the
        // upload was sent.
        x.f.signIn(QStringLiteral("token-a"));
        // The answer is held until the test releases it, so the session surely ends first,
        // whatever the timing.
        x.f.server.onApi(
            "POST", "/sys-file/upload/url",
            x.f.server.held("upload", FakeBackend::json(200, okEnvelope("\"https://u/a.mp4\""))));
        x.f.server.onApi("POST", "/storage/file", FakeBackend::json(200, okEnvelope("null")));
        x.f.server.onApi("GET", "/storage/files", FakeBackend::json(200, okEnvelope("[]")));
        GenerationController& c = x.controller();
        QCoro::Task<> task =
            c.uploadStorageFile("clip", QStringLiteral("a.mp4"), QStringLiteral("video"));
        QVERIFY(x.requestsReach(1));
        if (end == u"destruction") {
            x.c.reset();
        } else {
            c.clearRemoteState();
            // With a second account signed in, a registration sent now would carry that account's
            // bearer for a file uploaded under the first.
            x.f.signIn(end == u"sign-in B" ? QStringLiteral("token-b") : QString());
        }
        x.f.server.release("upload");
        QVERIFY(!failureOf(std::move(task)));
        QTest::qWait(50);
        QStringList lines = x.requestLines();
        // The upload is the only request: the file is neither registered nor is the list loaded
        // again.
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().startsWith(QStringLiteral("POST /api/admin/sys-file/upload/url")));
        QCOMPARE(x.f.server.requests().front().header("authorization"), "Bearer token-a");
    }
};

// Runs with a QCoreApplication and no GUI; its event loop carries the network answers and the
// waits.
QTEST_GUILESS_MAIN(TestGenerationRuns)
#include "tst_generationruns.moc"
