/*
 * Runs the task side of MusicController: submitting songs, extensions, separations and videos,
 * then following the returned task id by polling until it completes, fails or times out. Ticks
 * come from a manual timer source that moves only when a test advances it, while HTTP answers
 * travel in real time, so tests advance the clock and then wait with the QTRY macros for the
 * server or the controller. Routes whose answers are held let a test time out, sign out, dispose
 * or start another task between a request and its answer. The last test covers prompt polishing
 * and speech input on both the real and the demo repository.
 */
#include "core/network/MusicApi.h"
#include "features/music/application/MusicController.h"
#include "features/music/data/ApiMusicRepository.h"
#include "features/music/data/DemoMusicRepository.h"
#include "support/FakeEndpoints.h"
#include "support/ManualTimerSource.h"
#include "support/SongRequest.h"

#include <QSignalSpy>
#include <QTest>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

const char* kHistory = R"({"code":0,"data":{"records":[
  {"taskId":"m-2","id":22,"originalPrompt":"夏夜","resources":[{"id":"s1","audioId":"a1","prompt":"夏夜","originalUrl":"/music/a1.mp3"}]}]}})";
// The title differs from that of the history entry, so a test can wait until the refresh of m-2
// has really been applied.
const char* kDetails = R"({"code":0,"data":[
  {"id":"s1","taskId":"m-2","audioId":"a1","materialStatus":"SUCCESS","prompt":"夏夜 完整版"}]})";
// One track with status "1" and no audio address. Polling shows it and goes on, so this default
// keeps a song generating until a test changes the route.
const char* kRunning =
    R"({"code":0,"data":[{"id":"t1","taskId":"job-1","prompt":"A","materialStatus":"1"}]})";
// Has no status at all. The address of the audio is what marks the track as completed; the "one
// completed, one running" row of pollAnswers relies on the same rule.
const char* kDone =
    R"({"code":0,"data":[{"id":"t1","taskId":"job-1","audioId":"x1","prompt":"A","originalUrl":"/a.mp3"}]})";
// The title "D" keeps the derived task's tracks apart from the "A" of job-1.
const char* kDerivedRunning =
    R"({"code":0,"data":[{"id":"d1","taskId":"new-1","prompt":"D","materialStatus":"1"}]})";

// The answer of a submission: the task id `id`.
FakeBackend::Handler taskId(const std::string& id) {
    // The id is pasted into the JSON without escaping, so it has to be valid JSON string text. The
    // control character case depends on this: it passes an escape that only the JSON parser turns
    // into a character.
    return FakeBackend::json(200, R"({"code":0,"data":")" + id + R"("})");
}

QStringList titles(const QList<MusicTrackDto>& tracks) {
    QStringList out;
    for (const auto& t : tracks) out << t.title;
    return out;
}

// A track with both ids that the derived requests need. Passing an empty audioId gives the case of
// details that have not been loaded yet.
MusicTrackDto sourceTrack(QString audioId = QStringLiteral("a1")) {
    MusicTrackDto t;
    t.id = QStringLiteral("s1");
    t.taskId = QStringLiteral("m-1");
    t.audioId = std::move(audioId);
    t.title = QStringLiteral("源曲");
    return t;
}

// By default a song is accepted as job-1 and stays running for ever. Tests replace only the routes
// whose behaviour they examine.
struct Fixture {
    Fixture() {
        f.signIn();
        f.server.onApi("GET", "/aiMusic/page", FakeBackend::json(200, kHistory));
        f.server.onApi("POST", "/aiMusic/generate", taskId("job-1"));
        f.server.onApi("GET", "/aiMusic/task/job-1", FakeBackend::json(200, kRunning));
    }
    // Built on first use. Rows that test the demo repository do not call this, so no backend
    // controller exists in them and the request count stays at zero.
    MusicController& controller() {
        if (!c) {
            c = std::make_unique<MusicController>(std::make_shared<ApiMusicRepository>(
                &f.services.music(), &f.services.completions(), &f.services.chat()));
        }
        return *c;
    }
    // Counts from the start of the fixture, with the query string left out of the path. Tests that
    // begin with a running song therefore take a count beforehand or allow for the song's own
    // requests.
    int count(const std::string& method, const std::string& apiPath) const {
        int n = 0;
        for (const auto& r : f.server.requests())
            n += r.method == method && r.path == "/api/admin" + apiPath ? 1 : 0;
        return n;
    }
    // The refresh of a selected history entry uses the same route, so the number means polls only
    // as long as the id is not also chosen from the history. The tests keep job-1 and new-1 out of
    // their history pages.
    int polls(const std::string& id = "job-1") const { return count("GET", "/aiMusic/task/" + id); }
    // Later matches overwrite earlier ones, so the newest request wins. The result is a copy, and
    // it is empty if nothing matched.
    std::optional<RecordedRequest> last(const std::string& method, const std::string& apiPath) {
        std::optional<RecordedRequest> out;
        for (const auto& r : f.server.requests())
            if (r.method == method && r.path == "/api/admin" + apiPath) out = r;
        return out;
    }
    // Submits a song and waits until its first poll was answered.
    void startSong() {
        MusicController& m = controller();
        QSignalSpy spy(&m, &MusicController::changed);
        awaitTask(m.generate(song(QStringLiteral("夏夜"), QStringLiteral("f"))));
        QVERIFY(m.generating());
        // Tracks appear only when the poll's answer has been applied. This needs a poll answer
        // with at least one track, as the default route gives; with an empty list the wait would
        // run out.
        QTRY_VERIFY(!m.tracks().isEmpty());
    }

    // The clock is declared first and the controller last. The clock is thus in place before the
    // controller starts a timer, and it is still there, as are the services, when the controller
    // is destroyed.
    ManualTimerSource timers;
    ServicesFixture f;
    std::unique_ptr<MusicController> c;
};

}  // namespace

// Nothing is polled by the passing of real time. A test that waits for a second poll without
// advancing the clock would wait in vain.
class TestMusicTasks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows fix the order of the three checks: a running task is reported first, then a blank
    // prompt, and the absence of a backend last.
    void generateChecks_data() {
        QTest::addColumn<bool>("backend");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("text");
        QTest::newRow("while generating") << true << true << "新歌"
                                          << "有任务正在生成中，请稍后再试";
        QTest::newRow("generating wins over a blank prompt") << true << true << "  "
                                                             << "有任务正在生成中，请稍后再试";
        // The last character of this prompt is an ideographic space, so blank here means more than
        // ASCII spaces and tabs.
        QTest::newRow("blank prompt") << true << false << " \t　"
                                      << "请输入歌词描述";
        QTest::newRow("blank prompt without backend") << false << false << "  "
                                                      << "请输入歌词描述";
        QTest::newRow("without backend") << false << false << "新歌"
                                         << "请先配置自有后端";
    }
    void generateChecks() {
        QFETCH(bool, backend);
        QFETCH(bool, busy);
        QFETCH(QString, prompt);
        QFETCH(QString, text);
        Fixture x;
        std::unique_ptr<MusicController> demo;
        if (!backend)
            demo = std::make_unique<MusicController>(std::make_shared<DemoMusicRepository>());
        MusicController& c = backend ? x.controller() : *demo;
        if (busy) x.startSong();
        // 1 in the busy rows, because startSong has already posted a song, and 0 in the others.
        const int before = x.count("POST", "/aiMusic/generate");
        const auto tracks = titles(c.tracks());
        QSignalSpy spy(&c, &MusicController::changed);
        awaitTask(c.generate(song(prompt, QStringLiteral("f"), true)));
        // A refusal notifies once, for its text. The song started before adds nothing, since its
        // next poll would need the clock to move.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(show(c.errorMessage()), text);
        QCOMPARE(x.count("POST", "/aiMusic/generate"), before);
        QCOMPARE(titles(c.tracks()), tracks);
        // A refused song must not stop the one that is running, nor mark an idle controller as
        // generating.
        QCOMPARE(c.generating(), busy);
    }

    // The bodies are compared as text, so the order of the keys counts as well as their values.
    // Optional keys are left out when blank and are not sent as empty strings.
    void generateBodies_data() {
        QTest::addColumn<bool>("customMode");
        QTest::addColumn<std::optional<QString>>("prePolish");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("gender");
        QTest::addColumn<QString>("body");
        // The prompt loses its outer blanks, and the blank title and style vanish from the body
        // altogether.
        QTest::newRow("simple, blanks dropped")
            << false << std::optional<QString>() << "  夏夜的风  "
            << "  "
            << "   "
            << "f"
            << R"({"prompt":"夏夜的风","customMode":false,"instrumental":false,"vocalGender":"f","styleWeight":0.65,"weirdnessConstraint":0.65,"audioWeight":0.65})";
        // The prompt holds a real line break. In the raw string of the body the same place shows a
        // backslash and an n, which is its JSON escape.
        QTest::newRow("lyrics with everything")
            << true << std::optional<QString>(QStringLiteral(" 原来的词 ")) << "[Verse]\n第一句"
            << "摇滚,流行,抒情"
            << " 标题 "
            << "m"
            << R"({"prompt":"[Verse]\n第一句","customMode":true,"instrumental":false,"title":"标题","style":"摇滚,流行,抒情","vocalGender":"m","styleWeight":0.65,"weirdnessConstraint":0.65,"audioWeight":0.65,"prePolishPrompt":"原来的词"})";
        // An empty gender drops vocalGender, and a pre-polish prompt of blanks counts as absent.
        QTest::newRow("blank pre-polish prompt")
            << false << std::optional<QString>(QStringLiteral("  ")) << "雨"
            << ""
            << ""
            << ""
            << R"({"prompt":"雨","customMode":false,"instrumental":false,"styleWeight":0.65,"weirdnessConstraint":0.65,"audioWeight":0.65})";
    }
    void generateBodies() {
        QFETCH(bool, customMode);
        QFETCH(std::optional<QString>, prePolish);
        QFETCH(QString, prompt);
        QFETCH(QString, style);
        QFETCH(QString, title);
        QFETCH(QString, gender);
        QFETCH(QString, body);
        Fixture x;
        MusicController& c = x.controller();
        QList<bool> generatingSeen;
        connect(&c, &MusicController::changed, this, [&] { generatingSeen << c.generating(); });
        MusicSongRequest asked = song(prompt, gender, customMode);
        asked.title = title;
        asked.style = style;
        asked.prePolishPrompt = prePolish;
        awaitTask(c.generate(std::move(asked)));
        const auto request = x.last("POST", "/aiMusic/generate");
        QVERIFY(request);
        QCOMPARE(bodyText(*request), body);
        // The first signal must already show the song as generating. value(0) gives false on an
        // empty list, so the check fails without reading out of range if no signal came.
        QCOMPARE(generatingSeen.value(0), true);
        QCOMPARE(show(c.pollingTaskId()), QStringLiteral("job-1"));
        QCOMPARE(show(c.selectedTaskId()), QStringLiteral("job-1"));
        QVERIFY(c.generating());
        QVERIFY(!c.errorMessage());
        // The first poll goes out as soon as the id is there.
        QCOMPARE(c.pollAttempts(), 1);
        QTRY_COMPARE(x.polls(), 1);
    }

    // The last three rows are successful envelopes whose id is empty, blank or null. Without a
    // usable id there is nothing to follow, so they count as failures like the other two.
    void submissionFailure_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("server error") << 500 << QByteArray(R"({"code":1,"msg":"boom"})");
        QTest::newRow("refusal") << 200 << QByteArray(R"({"code":1,"msg":"no"})");
        QTest::newRow("no id") << 200 << QByteArray(R"({"code":0,"data":""})");
        QTest::newRow("blank id") << 200 << QByteArray(R"({"code":0,"data":"  "})");
        QTest::newRow("null id") << 200 << QByteArray(R"({"code":0,"data":null})");
    }
    void submissionFailure() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        Fixture x;
        answerApi(x.f.server, "POST", "/aiMusic/generate", status, answer);
        MusicController& c = x.controller();
        awaitTask(c.generate(song(QStringLiteral("夏夜"))));
        QCOMPARE(show(c.errorMessage()), QStringLiteral("音乐生成提交失败"));
        QVERIFY(!c.generating());
        QVERIFY(!c.selectedTaskId());
        QVERIFY(!c.pollingTaskId());
        // 20 seconds would be four poll intervals. No request and no pending timer means that
        // polling was not started at all, rather than started and then stopped.
        x.timers.advance(20000);
        QCOMPARE(x.polls(), 0);
        QCOMPARE(x.timers.pendingCount(), 0);
    }

    // The rows describe how an answer is judged. One failed track ends the task with a text and no
    // reload. Otherwise one completed track ends it and reloads the history once. In the remaining
    // cases, among them failed requests and malformed answers, polling goes on without a text.
    void pollAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("tracks");
        QTest::addColumn<bool>("generating");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("reloads");
        QTest::newRow("empty") << 200 << QByteArray(R"({"code":0,"data":[]})") << QStringList()
                               << true << "<none>" << 0;
        QTest::newRow("running") << 200 << QByteArray(kRunning) << QStringList{"A"} << true
                                 << "<none>" << 0;
        // One finished track is enough: B still has status "1", yet generating ends, and both
        // tracks stay on show.
        QTest::newRow("one completed, one running")
            << 200
            << QByteArray(R"({"code":0,"data":[{"id":"t1","prompt":"A","originalUrl":"/a.mp3"},
                 {"id":"t2","prompt":"B","materialStatus":"1"}]})")
            << QStringList{"A", "B"} << false << "<none>" << 1;
        QTest::newRow("failed wins over completed")
            << 200
            << QByteArray(R"({"code":0,"data":[{"id":"t1","prompt":"A","materialStatus":"SUCCESS"},
                 {"id":"t2","prompt":"B","materialStatus":"FAILED"}]})")
            << QStringList{"A", "B"} << false << "音乐生成失败" << 0;
        QTest::newRow("status 3 fails")
            << 200
            << QByteArray(R"({"code":0,"data":[{"id":"t1","prompt":"A","materialStatus":"3"}]})")
            << QStringList{"A"} << false << "音乐生成失败" << 0;
        // A single failed poll is not a failed song. The user sees no text, and the next tick asks
        // again.
        QTest::newRow("failed request") << 500 << QByteArray(R"({"code":1,"msg":"x"})")
                                        << QStringList() << true << "<none>" << 0;
        QTest::newRow("not a list") << 200 << QByteArray(R"({"code":0,"data":{"a":1}})")
                                    << QStringList() << true << "<none>" << 0;
    }
    void pollAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, tracks);
        QFETCH(bool, generating);
        QFETCH(QString, text);
        QFETCH(int, reloads);
        Fixture x;
        answerApi(x.f.server, "GET", "/aiMusic/task/job-1", status, answer);
        MusicController& c = x.controller();
        QSignalSpy resets(&c, &MusicController::historyReset);
        awaitTask(c.generate(song(QStringLiteral("夏夜"))));
        QTRY_COMPARE(x.polls(), 1);
        // The server counts a request before its answer is back, so polls reaching 1 is not
        // enough. The state below is settled only once the poll is no longer in flight.
        QTRY_VERIFY(!c.pollInFlight());
        QCOMPARE(titles(c.tracks()), tracks);
        QCOMPARE(c.generating(), generating);
        QCOMPARE(show(c.errorMessage()), text);
        // The reload is a further request that starts after the poll's answer, so its reset has to
        // be waited for. A row expecting 0 passes at once, and the count of page requests backs it
        // up.
        QTRY_COMPARE(resets.count(), reloads);
        QCOMPARE(x.count("GET", "/aiMusic/page"), reloads);
        // The next request comes 5 s after the task id, only while polling goes on.
        x.timers.advance(4999);
        // After 4999 ms the second tick is still 1 ms away; the next advance reaches 5000.
        QCOMPARE(x.polls(), 1);
        x.timers.advance(1);
        // The tick runs inside advance, so whether it sent a request is known at once. It must
        // have done so only if the answer left the song generating.
        QCOMPARE(c.pollInFlight(), generating);
        QTRY_COMPARE(x.polls(), generating ? 2 : 1);
        // The task stays selected after it has ended, so its tracks remain on show next to the
        // text.
        QCOMPARE(show(c.selectedTaskId()), QStringLiteral("job-1"));
    }

    // Each tick waits for its answer: the 240th tick still asks, the 241st stops.
    void timeOutAfter240Polls() {
        Fixture x;
        MusicController& c = x.controller();
        x.startSong();
        QSignalSpy spy(&c, &MusicController::changed);
        // The count starts at 2 because startSong has used up the first poll. Waiting for each
        // answer matters: a tick that finds a request still open sends nothing, and the total
        // would fall short of 240. At tick 240 the spy stands at 239.
        for (int tick = 2; tick <= 240; ++tick) {
            x.timers.advance(5000);
            QTRY_COMPARE(spy.count(), tick - 1);  // each answer notifies
        }
        QCOMPARE(x.polls(), 240);
        QCOMPARE(c.pollAttempts(), 240);
        QVERIFY(c.generating());
        QVERIFY(!c.errorMessage());
        // This tick lies 240 intervals of 5 seconds after the task id, which makes 20 minutes. It
        // raises the count to 241 and stops instead of asking.
        x.timers.advance(5000);
        QCOMPARE(c.pollAttempts(), 241);
        QVERIFY(!c.generating());
        QCOMPARE(show(c.errorMessage()), QStringLiteral("生成超时，请稍后在历史记录中查看"));
        // A time-out keeps the tracks of the last answer and the selection; only the polling ends.
        QCOMPARE(titles(c.tracks()), QStringList{"A"});
        QCOMPARE(show(c.selectedTaskId()), QStringLiteral("job-1"));
        // Twelve more intervals pass to show that the timer really stopped.
        x.timers.advance(60000);
        QTest::qWait(20);
        QCOMPARE(x.polls(), 240);
    }

    // A request that never answers: the ticks count on without sending, and the time-out comes
    // at the same tick.
    void aHeldAnswerSendsNothingMeanwhile() {
        Fixture x;
        x.f.server.onApi("GET", "/aiMusic/task/job-1",
                         x.f.server.held("poll", FakeBackend::json(200, kRunning)));
        MusicController& c = x.controller();
        awaitTask(c.generate(song(QStringLiteral("夏夜"))));
        QTRY_COMPARE(x.polls(), 1);
        // Ten ticks on top of the first attempt give 11, although only the first one sent a
        // request.
        x.timers.advance(5000 * 10);
        QTest::qWait(30);
        QCOMPARE(x.polls(), 1);
        QCOMPARE(c.pollAttempts(), 11);
        // 11 and 230 make 241, the same limit as when every poll is answered. A server that hangs
        // therefore cannot postpone the time-out.
        x.timers.advance(5000 * 230);
        QCOMPARE(c.pollAttempts(), 241);
        QVERIFY(!c.generating());
        QCOMPARE(show(c.errorMessage()), QStringLiteral("生成超时，请稍后在历史记录中查看"));
        // The answer from before the time-out applies nothing.
        QSignalSpy spy(&c, &MusicController::changed);
        x.f.server.release("poll");
        // An answer that is dropped gives no signal to wait for, so the test allows it real time
        // to arrive before it checks that nothing changed.
        QTest::qWait(100);
        QCOMPARE(spy.count(), 0);
        QVERIFY(c.tracks().isEmpty());
        QCOMPARE(x.polls(), 1);
    }

    // A held answer that is released while its polling still runs applies, and the next tick
    // asks again.
    void aHeldAnswerAppliesWhileItsPollingRuns() {
        Fixture x;
        x.f.server.onApi("GET", "/aiMusic/task/job-1",
                         x.f.server.held("poll", FakeBackend::json(200, kRunning)));
        MusicController& c = x.controller();
        awaitTask(c.generate(song(QStringLiteral("夏夜"))));
        QTRY_COMPARE(x.polls(), 1);
        x.timers.advance(5000);
        x.f.server.release("poll");
        QTRY_COMPARE(titles(c.tracks()), QStringList{"A"});
        x.timers.advance(5000);
        QTRY_COMPARE(x.polls(), 2);
        // Three attempts but two requests: the second tick found the first request still open, and
        // the third asked again once the answer was in.
        QCOMPARE(c.pollAttempts(), 3);
    }

    void aStaleAnswerAppliesNothing_data() {
        QTest::addColumn<QString>("event");
        QTest::newRow("derived task") << "derived";
        QTest::newRow("sign-out") << "signout";
        QTest::newRow("dispose") << "dispose";
    }
    // The held answer is a completed song. If it were applied, it would show a track, end the
    // polling and reload the history, so each of these effects can be checked. The three events
    // differ in what follows: a new task takes over, the session ends, or the controller is
    // disposed.
    void aStaleAnswerAppliesNothing() {
        QFETCH(QString, event);
        Fixture x;
        x.f.server.onApi("GET", "/aiMusic/task/job-1",
                         x.f.server.held("poll", FakeBackend::json(200, kDone)));
        x.f.server.onApi("POST", "/aiMusic/extend", taskId("new-1"));
        // Held as well, so that no signal of the new task can mix with the check that the old
        // answer gives none.
        x.f.server.onApi("GET", "/aiMusic/task/new-1",
                         x.f.server.held("derived", FakeBackend::json(200, kDerivedRunning)));
        MusicController& c = x.controller();
        awaitTask(c.generate(song(QStringLiteral("夏夜"))));
        QTRY_COMPARE(x.polls(), 1);
        int requests = 0;
        if (event == "derived") {
            // The song times out, then an extension is polled instead.
            x.timers.advance(5000 * 240);
            // One attempt at the start and 240 ticks make 241, which is the time-out. It has to
            // come first, because an extension is refused while a song is being polled.
            QVERIFY(!c.generating());
            const QString id = awaitTask(c.extendTrack(sourceTrack(), std::nullopt, true, {}));
            QCOMPARE(id, QStringLiteral("new-1"));
            QTRY_COMPARE(x.polls("new-1"), 1);
        } else if (event == "signout") {
            c.clearRemoteState();
        } else {
            c.dispose();
        }
        // Taken after the event, so requests that the event itself caused are included and only
        // later ones would break the comparison.
        requests = x.f.server.requestCount();
        QSignalSpy spy(&c, &MusicController::changed);
        x.f.server.release("poll");
        QTest::qWait(100);
        QCOMPARE(spy.count(), 0);
        QVERIFY(c.tracks().isEmpty());
        QCOMPARE(x.count("GET", "/aiMusic/page"), 0);  // no reload for the completed answer
        if (event == "derived") {
            // The old completed answer must not end the polling that now belongs to new-1.
            QVERIFY(c.generating());
            QCOMPARE(show(c.pollingTaskId()), QStringLiteral("new-1"));
            QVERIFY(!c.errorMessage());
            // The derived task's own answer still applies.
            x.f.server.release("derived");
            QTRY_COMPARE(titles(c.tracks()), QStringList{"D"});
        } else {
            // Twelve intervals with no request and no timer left: after sign-out and dispose the
            // polling is gone and not merely quiet.
            x.timers.advance(60000);
            QTest::qWait(30);
            QCOMPARE(x.f.server.requestCount(), requests);
            QCOMPARE(x.timers.pendingCount(), 0);
        }
    }

    // Crosses four operations with six situations, 24 rows in all. An empty request column means
    // that nothing may be sent.
    void derivedTasks_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("polled");
        QTest::addColumn<QString>("request");
        // The request field is the request line, one space and the body. The video entry therefore
        // ends in a blank: its ids travel in the query and its body is empty.
        struct Op {
            const char* name;
            const char* failure;
            const char* request;
        };
        const Op ops[] = {
            {"extend", "音乐延长提交失败",
             R"(POST /api/admin/aiMusic/extend {"audioId":"a1","defaultParamFlag":false,"prompt":"更长一些","continueAt":30,"style":"摇滚","title":"新标题"})"},
            {"vocal", "音轨分离提交失败",
             R"(POST /api/admin/aiMusic/vocal-remove {"taskId":"m-1","audioId":"a1","type":"separate_vocal"})"},
            {"stems", "音轨分离提交失败",
             R"(POST /api/admin/aiMusic/vocal-remove {"taskId":"m-1","audioId":"a1","type":"split_stem"})"},
            {"video", "MV 生成提交失败", "POST /api/admin/aiMusic/video?taskId=m-1&audioId=a1 "},
        };
        const QString missing = QStringLiteral("音乐详情尚未加载完成，请稍后再试");
        for (const Op& op : ops) {
            const QString name = QString::fromLatin1(op.name);
            // Video is the exception among the operations: it returns its id to the caller but is
            // neither followed nor blocked by a running song.
            const bool polls = name != u"video";
            // Returns a pointer because a lambda without a declared return type would drop the
            // reference and try to copy the row, which QTestData does not allow. The row belongs
            // to Qt Test's table and outlives the call.
            auto row = [&](const char* situation) {
                return &(QTest::newRow(qPrintable(name + u' ' + QLatin1String(situation)))
                         << name << QString::fromLatin1(situation));
            };
            *row("no backend") << ""
                               << "<none>"
                               << "<none>"
                               << "";
            *row("missing ids") << "" << missing << "<none>"
                                << "";
            if (polls) {
                *row("generating") << ""
                                   << "<none>"
                                   << "job-1"
                                   << "";
            } else {
                // A music video goes out while a song is polled, and is not polled itself.
                *row("generating") << "new-1"
                                   << "<none>"
                                   << "job-1" << op.request;
            }
            *row("empty answer") << "" << QString::fromUtf8(op.failure) << "<none>" << op.request;
            *row("failure") << "" << QString::fromUtf8(op.failure) << "<none>" << op.request;
            *row("success") << "new-1"
                            << "<none>" << (polls ? "new-1" : "<none>") << op.request;
        }
    }
    void derivedTasks() {
        QFETCH(QString, op);
        QFETCH(QString, situation);
        QFETCH(QString, result);
        QFETCH(QString, text);
        QFETCH(QString, polled);
        QFETCH(QString, request);
        Fixture x;
        // "vocal" and "stems" share the last path and differ only in the type inside the body.
        const std::string path = op == u"extend"  ? "/aiMusic/extend"
                                 : op == u"video" ? "/aiMusic/video"
                                                  : "/aiMusic/vocal-remove";
        // The id is a single blank, which must count as no id even though the envelope reports
        // success.
        if (situation == u"empty answer") {
            x.f.server.onApi("POST", path, FakeBackend::json(200, R"({"code":0,"data":" "})"));
        } else if (situation == u"failure") {
            x.f.server.onApi("POST", path, FakeBackend::json(500, R"({"code":1,"msg":"x"})"));
        } else {
            // The route also works in the rows that expect a refusal, so those rows show that the
            // controller did not ask, not that the server had no answer.
            x.f.server.onApi("POST", path, taskId("new-1"));
        }
        x.f.server.onApi("GET", "/aiMusic/task/new-1", FakeBackend::json(200, kDerivedRunning));
        std::unique_ptr<MusicController> demo;
        if (situation == u"no backend")
            demo = std::make_unique<MusicController>(std::make_shared<DemoMusicRepository>());
        MusicController& c = demo ? *demo : x.controller();
        if (situation == u"generating") x.startSong();
        const MusicTrackDto track =
            sourceTrack(situation == u"missing ids" ? QString() : QStringLiteral("a1"));
        // Taken after startSong, whose submission and first poll are over by then. In the refused
        // rows the difference must be zero.
        const int before = x.f.server.requestCount();
        QString id;
        if (op == u"extend") {
            // The three texts carry outer blanks, and the expected body has them trimmed. The 30
            // and the false arrive there as continueAt and defaultParamFlag.
            id = awaitTask(c.extendTrack(track, 30, false, QStringLiteral(" 更长一些 "),
                                         QStringLiteral(" 摇滚 "), QStringLiteral(" 新标题 ")));
        } else if (op == u"video") {
            id = awaitTask(c.generateVideo(track));
        } else {
            id = awaitTask(c.separateTrack(track, op == u"stems"));
        }
        QCOMPARE(id, result);
        // A refusal because of a running song, or without a backend, gives no text. Only missing
        // ids and failed submissions do.
        QCOMPARE(show(c.errorMessage()), text);
        QCOMPARE(show(c.pollingTaskId()), polled);
        // The newest POST is kept. While a song is running its own submission is in the log too,
        // and the video request comes after it.
        std::optional<RecordedRequest> sent;
        for (const auto& r : x.f.server.requests())
            if (r.method == "POST") sent = r;
        if (request.isEmpty()) {
            QCOMPARE(x.f.server.requestCount() - before, 0);
        } else {
            QVERIFY(sent);
            QCOMPARE(requestLine(*sent) + u' ' + bodyText(*sent), request);
        }
        // Applies to successful extensions and separations. The new task is selected and polled at
        // once, just as a song would be.
        if (polled == u"new-1") {
            QVERIFY(c.generating());
            QCOMPARE(show(c.selectedTaskId()), QStringLiteral("new-1"));
            QCOMPARE(c.pollAttempts(), 1);
            QTRY_COMPARE(titles(c.tracks()), QStringList{"D"});
        }
    }

    // While an extension or separation waits for its task id, the studio is busy: a song is
    // refused as while a task is polled, and the derived task is followed once its id comes.
    void aSongWhileADerivedTaskIsSubmitted_data() {
        QTest::addColumn<QString>("op");
        QTest::newRow("extension") << "extend";
        QTest::newRow("separation") << "vocal";
    }
    void aSongWhileADerivedTaskIsSubmitted() {
        QFETCH(QString, op);
        Fixture x;
        const std::string path = op == u"extend" ? "/aiMusic/extend" : "/aiMusic/vocal-remove";
        // The submission itself is held, so the controller stays in the gap between asking for a
        // task and knowing its id.
        x.f.server.onApi("POST", path, x.f.server.held("derived", taskId("new-1")));
        x.f.server.onApi("GET", "/aiMusic/task/new-1", FakeBackend::json(200, kDerivedRunning));
        MusicController& c = x.controller();
        auto deriving = op == u"extend"
                            ? c.extendTrack(sourceTrack(), std::nullopt, true, QString())
                            : c.separateTrack(sourceTrack(), false);
        QTRY_COMPARE(x.count("POST", path), 1);
        // generating is still false in this gap. The refusal below must therefore rest on the open
        // submission and not on a polled task.
        QVERIFY(!c.generating());
        awaitTask(c.generate(song(QStringLiteral("新歌"), QStringLiteral("f"))));
        QCOMPARE(show(c.errorMessage()), QStringLiteral("有任务正在生成中，请稍后再试"));
        // A second derived task is refused silently, as while a task is polled.
        QCOMPARE(awaitTask(c.separateTrack(sourceTrack(), true)), QString());
        QCOMPARE(x.count("POST", "/aiMusic/generate"), 0);
        // For the separation the one request is the first, held one. For the extension none may
        // appear, because the second derived task was refused.
        QCOMPARE(x.count("POST", "/aiMusic/vocal-remove"), op == u"vocal" ? 1 : 0);

        x.f.server.release("derived");
        QCOMPARE(awaitTask(std::move(deriving)), QStringLiteral("new-1"));
        QVERIFY(c.generating());
        // Each round waits until the last poll is answered, so that every tick sends a request.
        // The first poll and these 11 ticks make the 12 expected below.
        for (int tick = 0; tick < 11; ++tick) {
            QTRY_VERIFY(!c.pollInFlight());
            x.timers.advance(5000);
        }
        QTRY_COMPARE(x.polls("new-1"), 12);
        // The refused song was not kept for later: nothing ever asks for job-1.
        QCOMPARE(x.polls("job-1"), 0);
        QCOMPARE(show(c.pollingTaskId()), QStringLiteral("new-1"));
        QCOMPARE(show(c.selectedTaskId()), QStringLiteral("new-1"));
    }

    // A failed derived request leaves the studio free again.
    void aFailedDerivedRequestFreesTheComposer() {
        Fixture x;
        x.f.server.onApi("POST", "/aiMusic/extend", FakeBackend::json(500, R"({"code":1})"));
        MusicController& c = x.controller();
        QCOMPARE(awaitTask(c.extendTrack(sourceTrack(), std::nullopt, true, QString())), QString());
        // If the mark of the open submission stayed set after a failure, the song below would be
        // refused as in the test before, and the count of generate requests would stay at 0.
        QVERIFY(!c.busy());
        awaitTask(c.generate(song(QStringLiteral("新歌"), QStringLiteral("f"))));
        QCOMPARE(x.count("POST", "/aiMusic/generate"), 1);
        QVERIFY(c.generating());
    }

    // An answer that is no task id fails the submission with its text: nothing is polled and no
    // other song is kept waiting.
    void answersThatAreNoTaskId_data() {
        // Each of the four operations meets each of five unusable answers, which makes 20 rows.
        // All of the answers have status 200.
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("failure");
        const char* ops[][2] = {{"song", "音乐生成提交失败"},
                                {"extend", "音乐延长提交失败"},
                                {"vocal", "音轨分离提交失败"},
                                {"video", "MV 生成提交失败"}};
        for (const auto& op : ops) {
            for (const char* answer :
                 {"page of text", "257 characters", "inner blank", "object data", "control"}) {
                QTest::addRow("%s, %s", op[0], answer)
                    << QString::fromLatin1(op[0]) << QString::fromLatin1(answer)
                    << QString::fromUtf8(op[1]);
            }
        }
    }
    void answersThatAreNoTaskId() {
        QFETCH(QString, op);
        QFETCH(QString, answer);
        QFETCH(QString, failure);
        Fixture x;
        const std::string path = op == u"song"     ? "/aiMusic/generate"
                                 : op == u"extend" ? "/aiMusic/extend"
                                 : op == u"video"  ? "/aiMusic/video"
                                                   : "/aiMusic/vocal-remove";
        FakeBackend::Handler handler;
        if (answer == u"page of text") {
            // More than 60 KiB of plain text without an envelope. It contains "job-1", so an id
            // must not be picked out of the text around it.
            std::string page;
            while (page.size() < 60 * 1024) page += "音乐服务繁忙，请稍后重试 job-1\n";
            handler = FakeBackend::text(200, page);
        } else if (answer == u"257 characters") {
            // Shows that an id of this length is refused, even though its characters are harmless.
            handler = taskId(std::string(257, 'a'));
        } else if (answer == u"inner blank") {
            // Trimming cannot help here, since the blank is inside the id.
            handler = taskId("job 1");
        } else if (answer == u"object data") {
            // The id is present but one level too deep. Only a plain value in data counts.
            handler = FakeBackend::json(200, R"({"code":0,"data":{"taskId":"job-1"}})");
        } else {
            // The doubled backslash puts a JSON escape into the answer. The parser turns it into
            // the control character U+0007 within the id.
            handler = taskId("job\\u0007-1");
        }
        x.f.server.onApi("POST", path, handler);
        MusicController& c = x.controller();
        QString id;
        if (op == u"song") {
            awaitTask(c.generate(song(QStringLiteral("夏夜"))));
        } else if (op == u"extend") {
            id = awaitTask(c.extendTrack(sourceTrack(), std::nullopt, true, QString()));
        } else if (op == u"video") {
            id = awaitTask(c.generateVideo(sourceTrack()));
        } else {
            id = awaitTask(c.separateTrack(sourceTrack(), false));
        }
        // One request and no more: an unusable answer is not asked for a second time.
        QCOMPARE(x.count("POST", path), 1);
        // In the song rows id is untouched, as generate returns nothing; the other operations must
        // return an empty string.
        QCOMPARE(id, QString());
        QCOMPARE(show(c.errorMessage()), failure);
        QVERIFY(!c.busy());
        QVERIFY(!c.pollingTaskId());
        QVERIFY(!c.selectedTaskId());
        x.timers.advance(20000);
        QCOMPARE(x.timers.pendingCount(), 0);
        int polls = 0;
        // Counts every GET and not just those for job-1, because polling a wrong id would go to
        // some other path.
        for (const auto& r : x.f.server.requests()) polls += r.method == "GET" ? 1 : 0;
        QCOMPARE(polls, 0);
        // The studio takes the next song at once.
        x.f.server.onApi("POST", "/aiMusic/generate", taskId("job-1"));
        awaitTask(c.generate(song(QStringLiteral("新歌"))));
        QVERIFY(c.generating());
        QCOMPARE(show(c.pollingTaskId()), QStringLiteral("job-1"));
    }

    // A poll answer while another task is selected leaves that task's tracks; its stop and
    // reload still happen.
    void pollAnswerUnderAnotherSelection_data() {
        QTest::addColumn<bool>("editor");
        QTest::newRow("history task selected") << false;
        QTest::newRow("composer shown") << true;
    }
    // Polling and selection are separate. The running task keeps its polling, its end and its
    // reload while the user looks elsewhere; only the display of its tracks depends on being
    // selected.
    void pollAnswerUnderAnotherSelection() {
        QFETCH(bool, editor);
        Fixture x;
        x.f.server.onApi("GET", "/aiMusic/task/m-2", FakeBackend::json(200, kDetails));
        MusicController& c = x.controller();
        // Loads the page before the song starts, so that m-2 can be selected. This is the first of
        // the two page requests counted at the end.
        awaitTask(c.loadHistory());
        x.startSong();
        if (editor) {
            c.showEditor();
        } else {
            c.selectHistory(QStringLiteral("m-2"));
            // Waits for the refreshed title, so that the list remembered in shown cannot still
            // change by itself.
            QTRY_COMPARE(titles(c.tracks()), QStringList{"夏夜 完整版"});
        }
        const QStringList shown = titles(c.tracks());
        x.timers.advance(5000);
        QTRY_COMPARE(x.polls(), 2);
        QTRY_VERIFY(!c.pollInFlight());
        QCOMPARE(titles(c.tracks()), shown);
        QVERIFY(c.generating());
        // The third poll gets the completed answer. The title "A" must not appear, but generating
        // has to end.
        x.f.server.onApi("GET", "/aiMusic/task/job-1", FakeBackend::json(200, kDone));
        x.timers.advance(5000);
        QTRY_VERIFY(!c.generating());
        // The page loaded at the start and the reload caused by the completed song.
        QTRY_COMPARE(x.count("GET", "/aiMusic/page"), 2);
        QCOMPARE(titles(c.tracks()), shown);
        QCOMPARE(c.selectedTaskId(), editor ? std::nullopt : std::optional(QStringLiteral("m-2")));
    }

    void signOutAtEachAwait_data() {
        QTest::addColumn<QString>("step");
        QTest::newRow("submission") << "submission";
        QTest::newRow("reload after completion") << "reload";
        QTest::newRow("derived task") << "derived";
    }
    // Sign-out comes while the controller waits at one of three points: for a song's id, for the
    // history reload after a completed poll, or for a derived task's id. All three must end in the
    // same empty state with no further requests.
    void signOutAtEachAwait() {
        QFETCH(QString, step);
        Fixture x;
        MusicController& c = x.controller();
        // An already finished task, so that awaiting pending at the end also works in the steps
        // that do not replace it.
        QCoro::Task<> pending = []() -> QCoro::Task<> { co_return; }();
        std::optional<QCoro::Task<QString>> derived;
        if (step == u"submission") {
            x.f.server.onApi("POST", "/aiMusic/generate", x.f.server.held("gate", taskId("job-1")));
            pending = c.generate(song(QStringLiteral("夏夜")));
            QTRY_COMPARE(x.count("POST", "/aiMusic/generate"), 1);
        } else if (step == u"reload") {
            x.f.server.onApi("GET", "/aiMusic/task/job-1", FakeBackend::json(200, kDone));
            x.f.server.onApi("GET", "/aiMusic/page",
                             x.f.server.held("gate", FakeBackend::json(200, kHistory)));
            // generate has ended by the time the reload starts, since the reload comes from the
            // poll's answer. No task is left to await in this step, which is why the test waits
            // for real time after the release.
            awaitTask(c.generate(song(QStringLiteral("夏夜"))));
            QTRY_COMPARE(x.count("GET", "/aiMusic/page"), 1);
        } else {
            x.f.server.onApi("POST", "/aiMusic/extend", x.f.server.held("gate", taskId("new-1")));
            derived = c.extendTrack(sourceTrack(), std::nullopt, true, {});
            QTRY_COMPARE(x.count("POST", "/aiMusic/extend"), 1);
        }
        c.clearRemoteState();
        const int requests = x.f.server.requestCount();
        QSignalSpy spy(&c, &MusicController::changed);
        x.f.server.release("gate");
        awaitTask(std::move(pending));
        // The server did give an id, but the caller gets an empty string, because the session that
        // asked for it has ended.
        if (derived) QCOMPARE(awaitTask(std::move(*derived)), QString());
        QTest::qWait(50);
        // Six poll intervals. A late id that still started polling would send a request or a
        // signal in this time.
        x.timers.advance(30000);
        QTest::qWait(30);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(x.f.server.requestCount(), requests);
        QVERIFY(c.history().isEmpty());
        QVERIFY(c.tracks().isEmpty());
        QVERIFY(!c.generating());
        QVERIFY(!c.pollingTaskId());
        QVERIFY(!c.selectedTaskId());
        QVERIFY(!c.errorMessage());
    }

    // waitMs is time on the manual clock: the demo repository answers after 350 ms, the backend
    // rows need no clock. Blank polish input and empty audio give an empty result without a
    // request.
    void polishAndSpeech_data() {
        QTest::addColumn<bool>("backend");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("waitMs");
        QTest::newRow("polish blank") << true << "polish"
                                      << "  "
                                      << "" << 0;
        QTest::newRow("polish") << true << "polish"
                                << " 夏天 "
                                << "润色后" << 0;
        // The demo text starts with the input stripped of its outer blanks, so trimming is checked
        // here as well as in the request body of the backend row.
        QTest::newRow("demo polish")
            << false << "polish"
            << " 夏天 "
            << "夏天，旋律层次丰富，情绪递进自然，具有完整的歌曲结构。" << 350;
        QTest::newRow("speech empty") << true << "speech"
                                      << ""
                                      << "" << 0;
        QTest::newRow("speech") << true << "speech"
                                << "RIFF"
                                << "你好" << 0;
        QTest::newRow("demo speech") << false << "speech"
                                     << "RIFF"
                                     << "这是一段语音输入" << 350;
    }
    void polishAndSpeech() {
        QFETCH(bool, backend);
        QFETCH(QString, op);
        QFETCH(QString, input);
        QFETCH(QString, result);
        QFETCH(int, waitMs);
        Fixture x;
        x.f.server.onApi("POST", "/completions/music/polish",
                         FakeBackend::json(200, R"({"code":0,"data":"润色后"})"));
        x.f.server.onApi("POST", "/chat/audio",
                         FakeBackend::json(200, R"({"code":0,"data":"你好"})"));
        std::unique_ptr<MusicController> demo;
        if (!backend)
            demo = std::make_unique<MusicController>(std::make_shared<DemoMusicRepository>());
        MusicController& c = demo ? *demo : x.controller();
        // The call runs up to its first wait before it returns, so the demo timer already exists
        // when the clock is advanced below.
        QCoro::Task<QString> task =
            op == u"polish" ? c.polish(input) : c.transcribeAudio(input.toUtf8());
        if (waitMs > 0) {
            // 349 ms must not be enough and 350 must be. The clock has to move before awaitTask,
            // as real time does not bring the demo answer any closer.
            x.timers.advance(waitMs - 1);
            QVERIFY(!task.isReady());
            x.timers.advance(1);
        }
        QCOMPARE(awaitTask(std::move(task)), result);
        if (result.isEmpty() || !backend) QCOMPARE(x.f.server.requestCount(), 0);
        if (op == u"polish" && backend && !result.isEmpty()) {
            const auto sent = x.last("POST", "/completions/music/polish");
            QVERIFY(sent);
            QVERIFY(bodyText(*sent).contains(QStringLiteral("夏天")));
            // The body must hold the word without the blanks the user typed around it.
            QVERIFY(!bodyText(*sent).contains(QStringLiteral(" 夏天 ")));
        }
    }
};

QTEST_GUILESS_MAIN(TestMusicTasks)
#include "tst_musictasks.moc"
