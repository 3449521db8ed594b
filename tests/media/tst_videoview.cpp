/*
 * Tests VideoView and its libmpv player in the software surface, and the DBusScreenInhibitor that
 * keeps the screen awake. Bar clips come from BarsClip through a FakeBackend; the picture is
 * grabbed from the view and judged by barsProblem(), which gives an empty string when it is right.
 * initTestCase() sets what the tests share: null audio, the forced renderer and a private D-Bus.
 * It has to run before a view is made, because the inhibitor factory hands out m_client. Tests
 * that need the bus skip themselves when it did not start.
 */
#include "core/errors/VorlaneError.h"
#include "media/MpvMediaPlayer.h"
#include "media/ScreenInhibitor.h"
#include "media/VideoView.h"
#include "support/FakeBackend.h"
#include "support/FakeScreenSaver.h"
#include "support/TestUtil.h"
#include "support/VideoClip.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace vorlane;
using namespace vorlane::test;

namespace {

FakeBackend::Handler clip(const BarsClip& bars) {
    return FakeBackend::text(200, bars.bytes(), "video/x-yuv4mpeg");
}

// An open started now and followed to its end, which a test waits for with a time limit.
struct Opening {
    // These two must stay above task: the constructor starts run() while making task, and an open
    // that fails at once writes done and failure there. Declared below it, their own
    // initialisation would wipe that out afterwards. The coroutine writes through this, so an
    // Opening must also stay where it is until done.
    bool done = false;
    std::exception_ptr failure;
    QCoro::Task<> task;

    // open() is called here, inside the constructor, so the player's currentOpen() is already the
    // new one when the Opening is made.
    Opening(MediaPlayer& player, const QString& url, bool play)
        : task(run(player.open(url, play))) {}

    // The open's task is taken by value, so it lives in this coroutine's frame for as long as it
    // is awaited. An exception ends up in failure and done turns true either way, so a test that
    // cares has to look at both.
    QCoro::Task<> run(QCoro::Task<> open) {
        try {
            co_await std::move(open);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    }
};

// The view's picture as it is shown, in device pixels.
QImage shown(VideoView& view) { return view.grab().toImage(); }

// A stand-in screen saver on the private bus, for one test.
struct StandInSaver {
    QString name;
    FakeScreenSaver saver;
    bool registered = false;

    StandInSaver(PrivateBus& bus, const QString& connection) : name(connection) {
        registered = saver.registerOn(bus.connect(name));
    }
    // The connection is closed before saver is destroyed, since a destructor's body runs before
    // its members go. Each test row passes a connection name of its own, so none picks up an
    // earlier row's connection.
    ~StandInSaver() { QDBusConnection::disconnectFromBus(name); }
};

QList<quint64> opensOf(const QSignalSpy& spy) {
    QList<quint64> out;
    for (const auto& args : spy) out << args.at(0).toULongLong();
    return out;
}

}  // namespace

// The video form of the libmpv player in the software surface, offscreen (the OpenGL surface has
// a test of its own under a virtual display), with clips the test writes and serves itself.
class TestVideoView : public QObject {
    Q_OBJECT

    PrivateBus m_bus;
    QString m_busProblem;
    // Starts out unconnected and stays so when the bus fails. Inhibitors made from it then do
    // nothing, and the picture and playback tests can still run.
    QDBusConnection m_client{QString()};

private Q_SLOTS:
    void initTestCase() {
        MpvMediaPlayer::setAudioOutput("null");
        VideoView::forceRenderer(VideoView::Renderer::Software);
        m_busProblem = m_bus.start();
        if (m_busProblem.isEmpty()) m_client = m_bus.connect(QStringLiteral("inhibit-client"));
        // The program's inhibitor on the private bus, so no test reaches a desktop's.
        screenInhibitorFactory() = [this]() -> std::unique_ptr<ScreenInhibitor> {
            return std::make_unique<DBusScreenInhibitor>(m_client);
        };
    }

    // ---- the picture ------------------------------------------------------------------------

    void theFirstFrameShowsTheBarsFittedOnBlack_data() {
        QTest::addColumn<QSize>("clipSize");
        QTest::addColumn<QSize>("viewSize");
        QTest::newRow("wide clip, square view") << QSize(160, 90) << QSize(200, 200);
        QTest::newRow("tall clip, wide view") << QSize(90, 160) << QSize(320, 160);
        QTest::newRow("clip larger than the view") << QSize(640, 360) << QSize(160, 120);
    }
    void theFirstFrameShowsTheBarsFittedOnBlack() {
        QFETCH(QSize, clipSize);
        QFETCH(QSize, viewSize);
        const BarsClip bars{clipSize.width(), clipSize.height(), 10, 3};
        FakeBackend server;
        server.on("GET", "/bars.y4m", clip(bars));
        VideoView view;
        QCOMPARE(view.renderer(), VideoView::Renderer::Software);
        view.resize(viewSize);
        view.show();
        Opening opening(view.player(), server.origin() + "/bars.y4m", false);
        QTRY_VERIFY_WITH_TIMEOUT(opening.done, 5000);
        QCOMPARE(describe(opening.failure), QString());
        QVERIFY(!view.player().playing());
        QTRY_VERIFY_WITH_TIMEOUT(view.framesRendered() > 0, 5000);

        const QImage image = shown(view);
        // Drawn at the view's size in device pixels, not at the clip's.
        QCOMPARE(image.size(), viewSize * view.devicePixelRatio());
        QCOMPARE(view.lastFrameSize(), image.size());
        // At a pixel ratio of 1, a 640x360 clip in a 160x120 view is drawn at 160x90 and leaves 30
        // rows black; 90x160 in 320x160 keeps its size and leaves 230 columns.
        const QRect picture = fittedRect(clipSize, image.size());
        QCOMPARE(barsProblem(image, picture), QString());

        // A new size draws the held frame again at that size.
        const int frames = view.framesRendered();
        // The added 40 matters for the square view: 200x200 transposed is the same size and would
        // cause no new drawing, while 240x200 does. The 320x160 view becomes 200x320.
        view.resize(viewSize.transposed() + QSize(40, 0));
        QTRY_VERIFY(view.framesRendered() > frames);
        const QImage resized = shown(view);
        QCOMPARE(view.lastFrameSize(), resized.size());
        QCOMPARE(barsProblem(resized, fittedRect(clipSize, resized.size())), QString());
    }

    // ---- playback ---------------------------------------------------------------------------

    void playPauseSeekVolumeAndTheEnd() {
        // Frames per second, then the number of frames: 10 and 30 make the 3 s that the seeks
        // below count on.
        const BarsClip bars{160, 90, 10, 30};
        FakeBackend server;
        server.on("GET", "/bars.y4m", clip(bars));
        VideoView view;
        // The view is not shown in this test: playing and reporting must not wait for a visible
        // surface.
        view.resize(160, 90);
        MediaPlayer& player = view.player();
        QSignalSpy playing(&player, &MediaPlayer::playingChanged);
        QSignalSpy positions(&player, &MediaPlayer::positionChanged);
        QSignalSpy durations(&player, &MediaPlayer::durationChanged);
        QSignalSpy volumes(&player, &MediaPlayer::volumeChanged);
        QSignalSpy ends(&player, &MediaPlayer::ended);
        QSignalSpy failures(&player, &MediaPlayer::failed);

        Opening opening(player, server.origin() + "/bars.y4m", false);
        const quint64 open = player.currentOpen();
        QCOMPARE(open, quint64(1));
        QTRY_VERIFY_WITH_TIMEOUT(opening.done, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(player.duration(), bars.seconds(), 5000);
        QVERIFY(!durations.isEmpty());
        QCOMPARE(durations.last().at(0).toULongLong(), open);
        QCOMPARE(durations.last().at(1).toDouble(), bars.seconds());
        QCOMPARE(player.position(), 0.0);
        QVERIFY(!player.playing());

        player.resume();
        QTRY_VERIFY_WITH_TIMEOUT(player.playing(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(player.position() > 0.2, 5000);
        player.pause();
        QVERIFY(!player.playing());
        QTRY_COMPARE(playing.count(), 2);
        // Held where it paused.
        QTest::qWait(300);
        // Taken 300 ms after the pause, when a position already under way has had time to arrive.
        // From then on not even a small change is accepted.
        const double held = player.position();
        QTest::qWait(300);
        QCOMPARE(player.position(), held);
        QVERIFY(held < 2.0);

        player.seek(2.0);
        // At 10 frames per second the frames lie 0.1 s apart, so 0.15 allows landing one frame off
        // but not two.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(player.position() - 2.0) < 0.15, 5000);
        QCOMPARE(positions.last().at(0).toULongLong(), open);
        QVERIFY(!player.playing());
        // Before the beginning is the beginning.
        player.seek(-5);
        QTRY_VERIFY_WITH_TIMEOUT(player.position() < 0.05, 5000);
        player.seek(2.5);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(player.position() - 2.5) < 0.15, 5000);

        player.setVolume(35);
        QCOMPARE(player.volume(), 35);
        QTRY_COMPARE(volumes.count(), 1);
        QCOMPARE(volumes.last().at(0).toInt(), 35);
        // Above the range becomes 100, and the signal carries that value and not the 250 asked
        // for.
        player.setVolume(250);
        QCOMPARE(player.volume(), 100);
        QTRY_COMPARE(volumes.count(), 2);
        QCOMPARE(volumes.last().at(0).toInt(), 100);

        // To the end: reported once, with this open's identity; the last picture stays.
        player.resume();
        QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, 5000);
        QCOMPARE(ends.last().at(0).toULongLong(), open);
        QTRY_VERIFY(!player.playing());
        QTest::qWait(300);
        QCOMPARE(ends.count(), 1);
        QCOMPARE(failures.count(), 0);
        QVERIFY(opensOf(positions).count(open) == positions.count());
        const QImage image = shown(view);
        QCOMPARE(barsProblem(image, fittedRect(QSize(160, 90), image.size())), QString());

        // Playing again from the end starts from the beginning.
        player.resume();
        // The clip ended near 3 s, so a position below 2.0 shows that playback went back to the
        // beginning.
        QTRY_VERIFY_WITH_TIMEOUT(player.playing(), 5000);
        QVERIFY(player.position() < 2.0);
    }

    // An earlier open's media may still report after a new open: while it loads, or while it
    // plays. The same player takes the new media, and the old reports change nothing.
    void aSecondOpenReusesThePlayer_data() {
        QTest::addColumn<bool>("firstStillLoading");
        QTest::newRow("first playing") << false;
        QTest::newRow("first still loading") << true;
    }
    void aSecondOpenReusesThePlayer() {
        QFETCH(bool, firstStillLoading);
        // The clips differ in shape and length, so the duration and the picture tell which one is
        // loaded: the first lasts 4 s and is wide, the second lasts 2 s and is tall.
        const BarsClip first{160, 90, 10, 40};
        const BarsClip second{90, 160, 10, 20};
        FakeBackend server;
        server.on("GET", "/first.y4m",
                  firstStillLoading ? server.held("gate", clip(first)) : clip(first));
        server.on("GET", "/second.y4m", clip(second));
        VideoView view;
        view.resize(200, 200);
        MediaPlayer& player = view.player();

        Opening firstOpen(player, server.origin() + "/first.y4m", true);
        if (firstStillLoading) {
            QTRY_VERIFY_WITH_TIMEOUT(server.requestCount() >= 1, 5000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(firstOpen.done, 5000);
            QTRY_VERIFY_WITH_TIMEOUT(player.position() > 0.3, 5000);
        }
        // Attached after the first media has played or been asked for, so its rightful reports are
        // not recorded, and one that carries identity 1 from here on is late.
        QSignalSpy positions(&player, &MediaPlayer::positionChanged);
        QSignalSpy durations(&player, &MediaPlayer::durationChanged);
        QSignalSpy ends(&player, &MediaPlayer::ended);
        QSignalSpy failures(&player, &MediaPlayer::failed);

        Opening secondOpen(player, server.origin() + "/second.y4m", false);
        QCOMPARE(player.currentOpen(), quint64(2));
        if (firstStillLoading) {
            QTRY_VERIFY(firstOpen.done);
            QCOMPARE(describe(firstOpen.failure),
                     QStringLiteral("StateException: Another address was opened."));
            // Let go after the first open has failed, so that its answer comes when the player has
            // already moved on to the second.
            server.release("gate");
        }
        QTRY_VERIFY_WITH_TIMEOUT(secondOpen.done, 5000);
        QCOMPARE(describe(secondOpen.failure), QString());
        QTRY_COMPARE_WITH_TIMEOUT(player.duration(), second.seconds(), 5000);
        QTest::qWait(300);

        // Only the second open's media reports, and the state is its own.
        QCOMPARE(player.duration(), second.seconds());
        QCOMPARE(player.position(), 0.0);
        QVERIFY(!player.playing());
        QVERIFY(!durations.isEmpty());
        // Both counts are of the same list, so they are equal when each report has identity 2. The
        // positions may also be empty, but a duration must have come.
        QCOMPARE(opensOf(durations).count(2), durations.count());
        QCOMPARE(opensOf(positions).count(2), positions.count());
        QCOMPARE(ends.count(), 0);
        QCOMPARE(failures.count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            barsProblem(shown(view), fittedRect(QSize(90, 160), QSize(200, 200))).isEmpty(), 5000);
    }

    void aRefusedAddressStopsWhatPlayed() {
        const BarsClip bars{160, 90, 10, 40};
        FakeBackend server;
        server.on("GET", "/bars.y4m", clip(bars));
        VideoView view;
        view.resize(160, 90);
        MediaPlayer& player = view.player();
        awaitTask(player.open(server.origin() + "/bars.y4m", true));
        QTRY_VERIFY_WITH_TIMEOUT(player.playing(), 5000);
        QSignalSpy failures(&player, &MediaPlayer::failed);

        const auto failure = failureOf(player.open(QStringLiteral("file:///etc/hostname"), true));
        QVERIFY(errorAs<FormatException>(failure).has_value());
        QCOMPARE(failures.count(), 1);
        // The refused open takes identity 2 although it loads nothing, and it still ends open 1:
        // playback stops and the duration goes back to 0.
        QCOMPARE(failures[0].at(0).toULongLong(), quint64(2));
        QCOMPARE(failures[0].at(1).toString(),
                 QStringLiteral("Only http and https addresses can be played: "
                                "file:///etc/hostname"));
        QVERIFY(!player.playing());
        QCOMPARE(player.duration(), 0.0);
        QCOMPARE(server.requestCount(), 1);
    }

    // ---- release and destruction ----------------------------------------------------------------

    void nothingAfterReleaseOrDestruction_data() {
        QTest::addColumn<bool>("destroy");
        QTest::addColumn<bool>("whileOpening");
        QTest::newRow("release while playing") << false << false;
        QTest::newRow("release while opening") << false << true;
        QTest::newRow("destroy while playing") << true << false;
        QTest::newRow("destroy while opening") << true << true;
    }
    void nothingAfterReleaseOrDestruction() {
        QFETCH(bool, destroy);
        QFETCH(bool, whileOpening);
        // 100 frames at 25 per second last 4 s, so the clip is not expected to end by itself
        // during the 400 ms of waiting below, where an ended signal would count as an error.
        const BarsClip bars{160, 90, 25, 100};
        FakeBackend server;
        server.on("GET", "/bars.y4m", whileOpening ? server.held("gate", clip(bars)) : clip(bars));
        auto view = std::make_unique<VideoView>();
        view->resize(160, 90);
        view->show();
        // The view owns the player, so this reference dangles once the view is reset; the rows
        // that destroy the view return before it is used again. The spies live on by themselves
        // and keep their counts.
        MediaPlayer& player = view->player();
        QSignalSpy playing(&player, &MediaPlayer::playingChanged);
        QSignalSpy positions(&player, &MediaPlayer::positionChanged);
        QSignalSpy ends(&player, &MediaPlayer::ended);
        QSignalSpy failures(&player, &MediaPlayer::failed);
        Opening opening(player, server.origin() + "/bars.y4m", true);
        if (whileOpening) {
            QTRY_VERIFY_WITH_TIMEOUT(server.requestCount() >= 1, 5000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(player.playing(), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(view->framesRendered() > 2, 5000);
        }
        // Counted before the release, so the release itself must be silent too: playing turns
        // false without a playingChanged.
        const int signals = playing.count() + positions.count() + ends.count() + failures.count();

        if (destroy) {
            view.reset();
        } else {
            view->release();
            view->release();  // idempotent
        }
        // A waiting open must end even when the view is gone: the Opening lives outside the view,
        // and its coroutine is resumed with the exception.
        QTRY_VERIFY(opening.done);
        if (whileOpening) {
            QCOMPARE(describe(opening.failure),
                     QStringLiteral("StateException: The player was released."));
            server.release("gate");
        }
        const int frames = view ? view->framesRendered() : 0;
        QTest::qWait(400);
        QCOMPARE(playing.count() + positions.count() + ends.count() + failures.count(), signals);
        if (destroy) return;
        QCOMPARE(view->framesRendered(), frames);
        QVERIFY(view->isReleased());
        QVERIFY(!player.playing());
        // The last picture does not stay after a release, as it does at the end of a clip.
        QVERIFY(allBlack(shown(*view)));
        QVERIFY(errorAs<StateException>(failureOf(player.open(server.origin() + "/bars.y4m", true)))
                    .has_value());
    }

    // ---- keeping the screen awake -------------------------------------------------------------

    void theScreenIsKeptAwakeWhilePlaying_data() {
        QTest::addColumn<QString>("letGo");
        QTest::newRow("pause") << "pause";
        QTest::newRow("end") << "end";
        QTest::newRow("release") << "release";
        QTest::newRow("destruction") << "destruction";
    }
    void theScreenIsKeptAwakeWhilePlaying() {
        QFETCH(QString, letGo);
        if (!m_busProblem.isEmpty()) QSKIP(qPrintable(m_busProblem));
        StandInSaver standIn(m_bus, QStringLiteral("screensaver-") + letGo);
        QVERIFY(standIn.registered);
        const FakeScreenSaver& saver = standIn.saver;
        const BarsClip bars{160, 90, 10, 20};
        FakeBackend server;
        server.on("GET", "/bars.y4m", clip(bars));
        auto view = std::make_unique<VideoView>();
        view->resize(160, 90);
        MediaPlayer& player = view->player();
        QSignalSpy ends(&player, &MediaPlayer::ended);

        // Opened paused: the screen may sleep.
        awaitTask(player.open(server.origin() + "/bars.y4m", false));
        QTest::qWait(200);
        QVERIFY(saver.inhibits.isEmpty());

        player.resume();
        // active holds the inhibits in force, inhibits the calls recorded so far; one of each
        // means that the player asked once.
        QTRY_COMPARE_WITH_TIMEOUT(saver.active.size(), 1, 5000);
        QCOMPARE(saver.inhibits.size(), 1);
        QVERIFY(!saver.inhibits[0].application.isEmpty());
        if (letGo == u"pause") {
            player.pause();
        } else if (letGo == u"end") {
            player.seek(bars.seconds() - 0.3);
            QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, 5000);
        } else if (letGo == u"release") {
            view->release();
        } else {
            view.reset();
        }
        QTRY_VERIFY_WITH_TIMEOUT(saver.active.isEmpty(), 5000);
        // Given back once, with the cookie the saver handed out; a second Uninhibit or another
        // cookie would make the lists differ.
        QCOMPARE(saver.uninhibits, QList<uint>{saver.inhibits[0].cookie});
        QTest::qWait(200);
        QCOMPARE(saver.inhibits.size(), 1);
    }

    // The answer to an Inhibit that comes after the inhibit was dropped is given back.
    void aLateCookieIsGivenBack_data() {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("uninhibited") << false;
        QTest::newRow("destroyed") << true;
    }
    void aLateCookieIsGivenBack() {
        QFETCH(bool, destroy);
        if (!m_busProblem.isEmpty()) QSKIP(qPrintable(m_busProblem));
        StandInSaver standIn(m_bus, QStringLiteral("screensaver-late-") + QString::number(destroy));
        QVERIFY(standIn.registered);
        const FakeScreenSaver& saver = standIn.saver;
        auto inhibitor = std::make_unique<DBusScreenInhibitor>(m_client);
        // Inhibit is sent without waiting for its answer, and the event loop does not run before
        // the inhibit is dropped below, so the cookie cannot have arrived yet.
        inhibitor->inhibit();
        inhibitor->inhibit();  // idempotent
        if (destroy) {
            // With the inhibitor destroyed the answer still has to be handled: the cookie goes
            // back although its requester is gone.
            inhibitor.reset();
        } else {
            inhibitor->uninhibit();
            QVERIFY(!inhibitor->inhibited());
        }
        // Two calls to inhibit() make one Inhibit on the bus, and its cookie comes back in one
        // Uninhibit.
        QTRY_COMPARE_WITH_TIMEOUT(saver.inhibits.size(), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(saver.uninhibits.size(), 1, 5000);
        QVERIFY(saver.active.isEmpty());
    }

    // Without the service, or without a bus, inhibiting does nothing and says nothing.
    void withoutAScreenSaverNothingHappens_data() {
        QTest::addColumn<bool>("bus");
        QTest::newRow("a bus without the service") << true;
        QTest::newRow("no bus") << false;
    }
    void withoutAScreenSaverNothingHappens() {
        QFETCH(bool, bus);
        if (bus && !m_busProblem.isEmpty()) QSKIP(qPrintable(m_busProblem));
        // Tests the silence: a warning with any text fails the test, also one that comes during
        // the waits.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        // An empty name gives a connection that is not connected, which stands for a program
        // without a bus.
        DBusScreenInhibitor inhibitor(bus ? m_client : QDBusConnection(QString()));
        inhibitor.inhibit();
        // Tells what was asked for, not what a service granted: no screen saver answers here and
        // it is still true.
        QVERIFY(inhibitor.inhibited());
        QTest::qWait(200);
        inhibitor.uninhibit();
        QVERIFY(!inhibitor.inhibited());
        QTest::qWait(100);
    }
};

// The view is a widget, so this test needs a QApplication.
QTEST_MAIN(TestVideoView)
#include "tst_videoview.moc"
