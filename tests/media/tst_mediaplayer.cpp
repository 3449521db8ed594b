/*
 * Tests the media player contract against two forms: MpvMediaPlayer, which fetches audio over HTTP
 * from a FakeBackend, and FakeMediaPlayer, which the test drives by hand. The tests attach
 * QSignalSpy objects, start or await an open and then mostly poll, since the player's reports
 * arrive through the event loop. What ties them together is the open's identity, a number that
 * goes up by one with each open and is the first argument of the position, duration, ended and
 * failed signals. A spy has to be attached before the step it watches, because it records nothing
 * earlier.
 */
#include "core/errors/VorlaneError.h"
#include "media/MpvMediaPlayer.h"
#include "support/FakeBackend.h"
#include "support/FakeMediaPlayer.h"
#include "support/TestUtil.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

// A mono 16-bit PCM WAV of a 440 Hz tone, header written by hand.
std::string wavOf(double seconds, int rate = 16000) {
    // The fraction is cut off: 0.3 s at 16000 gives 4800 samples and 9600 data bytes, 5 s at 8000
    // gives 40000 samples and 80000 bytes.
    const auto samples = std::uint32_t(seconds * rate);
    const std::uint32_t dataBytes = samples * 2;
    std::string out;
    const auto put32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
    };
    const auto put16 = [&out](std::uint16_t v) {
        out.push_back(char(v & 0xFF));
        out.push_back(char(v >> 8));
    };
    out += "RIFF";
    // The RIFF size leaves out the first 8 bytes, its own tag and itself. What remains before the
    // samples is 4 bytes of WAVE, 24 of the format chunk and 8 of the data chunk's head, together
    // 36. For 9600 data bytes the field holds 9636.
    put32(36 + dataBytes);
    out += "WAVEfmt ";
    put32(16);
    put16(1);  // PCM
    put16(1);  // mono
    put32(std::uint32_t(rate));
    // Bytes per second, bytes per sample frame and bits per sample must agree: 16 bits in one
    // channel make 2 bytes, so a rate of 8000 gives 16000 bytes per second.
    put32(std::uint32_t(rate) * 2);
    put16(2);
    put16(16);
    out += "data";
    put32(dataBytes);
    for (std::uint32_t i = 0; i < samples; ++i) {
        // The product is a double from its first multiplication on, so a large i cannot overflow
        // an integer. The sample goes through a signed type first, because converting a negative
        // double straight to an unsigned type is undefined; the second cast keeps the bits, so -1
        // becomes 0xFFFF.
        put16(std::uint16_t(std::int16_t(8000 * std::sin(2 * M_PI * 440 * i / rate))));
    }
    return out;
}

// The served path, with characters that a command string or a careless encoder would break.
const std::string kOddPath = "/media/a;b'c d.wav";
// The same path as it must stand in the request: the space becomes %20, while the semicolon and
// the quote stay as they are. The handler is registered under the decoded form above, and the
// requests are compared with this one.
const std::string kOddTarget = "/media/a;b'c%20d.wav";

FakeBackend::Handler wav(std::string bytes) { return FakeBackend::text(200, bytes, "audio/wav"); }

// The open identities a report spy recorded.
QList<quint64> opensOf(const QSignalSpy& spy) {
    QList<quint64> out;
    for (const auto& args : spy) out << args.at(0).toULongLong();
    return out;
}

// The values a playingChanged spy recorded.
QList<bool> values(const QSignalSpy& spy) {
    QList<bool> out;
    for (const auto& args : spy) out << args.at(0).toBool();
    return out;
}

}  // namespace

class TestMediaPlayer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test, so the setting stands before a player exists. With the null
    // output the tests need no sound device.
    void initTestCase() { MpvMediaPlayer::setAudioOutput("null"); }

    // ---- the libmpv form --------------------------------------------------------------------

    void playsAServedWavToTheEnd() {
        FakeBackend server;
        server.on("GET", kOddPath, wav(wavOf(0.3)));
        MpvMediaPlayer player;
        QSignalSpy changes(&player, &MediaPlayer::playingChanged);
        awaitTask(player.open(server.origin() + qs(kOddTarget), true));
        // The spy is asked rather than playing(), because the clip is so short that it could start
        // and end between two polls. The spy keeps the start.
        QTRY_VERIFY_WITH_TIMEOUT(values(changes).contains(true), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!player.playing(), 5000);
        QCOMPARE(values(changes), (QList<bool>{true, false}));
        QVERIFY(server.requestCount() >= 1);
        for (const auto& request : server.requests()) QCOMPARE(request.target, kOddTarget);
    }

    void opensPausedWhenAsked() {
        FakeBackend server;
        server.on("GET", "/long.wav", wav(wavOf(5, 8000)));
        MpvMediaPlayer player;
        QSignalSpy changes(&player, &MediaPlayer::playingChanged);
        awaitTask(player.open(server.origin() + "/long.wav", false));
        QTest::qWait(50);
        QVERIFY(!player.playing());
        QCOMPARE(changes.count(), 0);
        player.resume();
        QTRY_VERIFY_WITH_TIMEOUT(player.playing(), 5000);
        player.pause();
        // pause() shows in playing() at once, with no event loop in between. The wait and the
        // second check then make sure that a report already under way from the core does not turn
        // it back on.
        QVERIFY(!player.playing());
        QTest::qWait(50);
        QVERIFY(!player.playing());
        player.resume();
        QTRY_VERIFY_WITH_TIMEOUT(player.playing(), 5000);
    }

    void stopWhilePlaying() {
        FakeBackend server;
        server.on("GET", "/long.wav", wav(wavOf(5, 8000)));
        MpvMediaPlayer player;
        QSignalSpy changes(&player, &MediaPlayer::playingChanged);
        awaitTask(player.open(server.origin() + "/long.wav", true));
        QTRY_VERIFY_WITH_TIMEOUT(player.playing(), 5000);
        awaitTask(player.stop());
        QVERIFY(!player.playing());
        QTest::qWait(100);
        // The stopped file's end brings nothing back.
        QVERIFY(!player.playing());
        QCOMPARE(values(changes), (QList<bool>{true, false}));
        // The player can open again after a stop.
        awaitTask(player.open(server.origin() + "/long.wav", true));
        QTRY_VERIFY_WITH_TIMEOUT(player.playing(), 5000);
    }

    // A song stopped or played to its end lets its core go (decoders, caches, threads); the
    // next open starts a new one and plays, at the volume asked for before.
    void anIdleSongLetsItsCoreGo_data() {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("stopped") << true;
        QTest::newRow("at its end") << false;
    }
    void anIdleSongLetsItsCoreGo() {
        QFETCH(bool, stopped);
        FakeBackend server;
        server.on("GET", "/short.wav", wav(wavOf(0.3)));
        server.on("GET", "/long.wav", wav(wavOf(5, 8000)));
        MpvMediaPlayer player;
        awaitTask(player.open(server.origin() + (stopped ? "/long.wav" : "/short.wav"), true));
        QVERIFY(player.hasCore());
        QTRY_VERIFY_WITH_TIMEOUT(player.playing(), 5000);
        if (stopped) awaitTask(player.stop());
        QTRY_VERIFY_WITH_TIMEOUT(!player.playing(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!player.hasCore(), 5000);

        player.setVolume(30);
        QSignalSpy volumes(&player, &MediaPlayer::volumeChanged);
        awaitTask(player.open(server.origin() + "/long.wav", true));
        QVERIFY(player.hasCore());
        QTRY_VERIFY_WITH_TIMEOUT(player.playing(), 5000);
        // The 30 was set while no core existed, so the player itself has to hold it until the next
        // core starts.
        QCOMPARE(player.volume(), 30);
        QTest::qWait(100);
        // Starting at a volume the player already holds is not a change, so the new core must not
        // announce it.
        QCOMPARE(volumes.count(), 0);
    }

    void aFailedOpenThrows_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("404") << "404";
        QTest::newRow("not media") << "text";
    }
    void aFailedOpenThrows() {
        QFETCH(QString, kind);
        FakeBackend server;
        if (kind == u"404") {
            server.on("GET", "/a.wav", FakeBackend::json(404, "{}"));
        } else {
            // The count form of the constructor gives 64 real zero bytes; a plain literal would
            // end at the first one. The answer is a success with an audio type, so the open has to
            // fail on its content.
            server.on("GET", "/a.wav", FakeBackend::text(200, std::string(64, '\0'), "audio/wav"));
        }
        MpvMediaPlayer player;
        QSignalSpy changes(&player, &MediaPlayer::playingChanged);
        QSignalSpy failures(&player, &MediaPlayer::failed);
        const auto failure = failureOf(player.open(server.origin() + "/a.wav", true));
        QVERIFY(errorAs<StateException>(failure).has_value());
        QVERIFY(!player.playing());
        QCOMPARE(changes.count(), 0);
        // Reported once, under the open's identity, with the message the open threw.
        QCOMPARE(failures.count(), 1);
        QCOMPARE(failures[0].at(0).toULongLong(), quint64(1));
        // describe() puts the exception's type before the message, while the signal carries the
        // bare message, so the prefix is added before the two are compared.
        QCOMPARE(QStringLiteral("StateException: ") + failures[0].at(1).toString(),
                 describe(failure));
    }

    void refusesOtherAddresses_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << "file:///etc/hostname";
        QTest::newRow("path") << "/tmp/a.wav";
        QTest::newRow("ftp") << "ftp://127.0.0.1/a.wav";
        QTest::newRow("mpv protocol") << "lavf://http://127.0.0.1/a.wav";
        QTest::newRow("no host") << "http:///a.wav";
        QTest::newRow("empty") << "";
    }
    void refusesOtherAddresses() {
        QFETCH(QString, url);
        MpvMediaPlayer player;
        FakeMediaPlayer fake;
        // Both forms go through the same checks, so code tested with the fake meets the same
        // refusals as with the real player.
        for (MediaPlayer* form :
             {static_cast<MediaPlayer*>(&player), static_cast<MediaPlayer*>(&fake)}) {
            QSignalSpy failures(form, &MediaPlayer::failed);
            const auto failure = failureOf(form->open(url, true));
            QCOMPARE(describe(failure),
                     QStringLiteral("FormatException: Only http and https addresses can be "
                                    "played: ") +
                         url);
            // A refused address still counts as an open: it takes an identity, here 1, and is
            // reported under it, so a listener can match the failure to its call.
            QCOMPARE(failures.count(), 1);
            QCOMPARE(failures[0].at(0).toULongLong(), form->currentOpen());
            QCOMPARE(form->currentOpen(), quint64(1));
        }
        QVERIFY(fake.opens.isEmpty());
        QVERIFY(!player.playing());
    }

    // With the null audio output the sound plays faster than real time: few positions come.
    void reportsPositionDurationAndTheEndOfItsOpen() {
        FakeBackend server;
        server.on("GET", "/a.wav", wav(wavOf(2, 8000)));
        MpvMediaPlayer player;
        QSignalSpy positions(&player, &MediaPlayer::positionChanged);
        QSignalSpy durations(&player, &MediaPlayer::durationChanged);
        QSignalSpy ends(&player, &MediaPlayer::ended);
        QSignalSpy failures(&player, &MediaPlayer::failed);
        QCOMPARE(player.currentOpen(), quint64(0));
        awaitTask(player.open(server.origin() + "/a.wav", true));
        QCOMPARE(player.currentOpen(), quint64(1));
        QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, 5000);
        QCOMPARE(ends[0].at(0).toULongLong(), quint64(1));
        QVERIFY(!player.playing());
        QTest::qWait(200);
        QCOMPARE(ends.count(), 1);
        QCOMPARE(failures.count(), 0);
        QVERIFY(!durations.isEmpty());
        QVERIFY(qAbs(durations.last().at(1).toDouble() - 2) < 0.05);
        // Positions may stand still but not go back. When no position is reported the loop does
        // not run and last stays 0, which the check after it accepts.
        double last = 0;
        for (const auto& args : positions) {
            QCOMPARE(args.at(0).toULongLong(), quint64(1));
            QVERIFY(args.at(1).toDouble() >= last);
            last = args.at(1).toDouble();
        }
        QVERIFY(last <= 2.05);
        // Unloaded at its end: nothing known, nothing to seek.
        QCOMPARE(player.duration(), 0.0);
        QCOMPARE(player.position(), 0.0);
    }

    void seeksAndSetsTheVolume() {
        FakeBackend server;
        server.on("GET", "/long.wav", wav(wavOf(5, 8000)));
        MpvMediaPlayer player;
        QSignalSpy volumes(&player, &MediaPlayer::volumeChanged);
        QCOMPARE(player.volume(), 100);
        player.setVolume(60);  // before the core runs: it starts at this volume
        player.seek(1);        // nothing loaded: nothing to do
        awaitTask(player.open(server.origin() + "/long.wav", false));
        QTRY_COMPARE_WITH_TIMEOUT(player.duration(), 5.0, 5000);
        player.seek(3);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(player.position() - 3) < 0.05, 5000);
        QVERIFY(!player.playing());
        // A target before the beginning is taken as 0. mpv itself reads a negative absolute target
        // as counted from the end, which in this clip would land near 4 s.
        player.seek(-1);
        QTRY_VERIFY_WITH_TIMEOUT(player.position() < 0.05, 5000);
        player.setVolume(20);
        QCOMPARE(player.volume(), 20);
        // This is the first signal: neither the 60 set before the core ran nor the core's start at
        // 60 raised one.
        QTRY_COMPARE(volumes.count(), 1);
        QCOMPARE(volumes[0].at(0).toInt(), 20);
        player.setVolume(-5);
        QCOMPARE(player.volume(), 0);
        QTRY_COMPARE(volumes.count(), 2);
        QCOMPARE(volumes[1].at(0).toInt(), 0);
        // The volume holds across opens.
        awaitTask(player.open(server.origin() + "/long.wav", true));
        QCOMPARE(player.volume(), 0);
        QTest::qWait(100);
        QCOMPARE(volumes.count(), 2);
    }

    // The first media's last changes may still come while the second loads: none of them
    // reaches the second open.
    void aLateReportOfAnEarlierOpenChangesNothing() {
        FakeBackend server;
        server.on("GET", "/long.wav", wav(wavOf(5, 8000)));
        // The delay holds the second media back for 300 ms, so the checks made 150 ms after its
        // open fall inside the loading.
        server.on("GET", "/short.wav",
                  server.delayed(std::chrono::milliseconds(300), wav(wavOf(2, 8000))));
        MpvMediaPlayer player;
        awaitTask(player.open(server.origin() + "/long.wav", true));
        QTRY_VERIFY_WITH_TIMEOUT(player.position() > 0.5, 5000);
        // Attached while the first media plays, with no event loop before the second open, so a
        // report with identity 1 in these spies would be a late one.
        QSignalSpy positions(&player, &MediaPlayer::positionChanged);
        QSignalSpy durations(&player, &MediaPlayer::durationChanged);
        QSignalSpy ends(&player, &MediaPlayer::ended);
        QSignalSpy failures(&player, &MediaPlayer::failed);
        bool done = false;
        // A named closure: the coroutine refers to its captures.
        auto secondBody = [&]() -> QCoro::Task<> {
            co_await player.open(server.origin() + "/short.wav", true);
            done = true;
        };
        // A QCoro task starts at once, so open() has run up to its first wait when this returns,
        // and the new identity can be checked without the event loop.
        auto second = secondBody();
        QCOMPARE(player.currentOpen(), quint64(2));
        // While it loads, the player knows nothing of the second media yet.
        QTest::qWait(150);
        QCOMPARE(player.position(), 0.0);
        QCOMPARE(player.duration(), 0.0);
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, 5000);
        QCOMPARE(ends[0].at(0).toULongLong(), quint64(2));
        QCOMPARE(failures.count(), 0);
        QVERIFY(!durations.isEmpty());
        // The parentheses make a list as long as the spy, filled with 2; braces would make a list
        // of two numbers. The lists are equal when every report belongs to the second open.
        QCOMPARE(opensOf(durations), QList<quint64>(durations.count(), 2));
        QCOMPARE(opensOf(positions), QList<quint64>(positions.count(), 2));
        QVERIFY(qAbs(durations.last().at(1).toDouble() - 2) < 0.05);
    }

    void releaseDuringAnOpen() {
        FakeBackend server;
        // The answer waits at the gate until server.release("gate"), so the open stays unfinished
        // for as long as the test needs.
        server.on("GET", "/held.wav", server.held("gate", wav(wavOf(0.3))));
        MpvMediaPlayer player;
        QSignalSpy changes(&player, &MediaPlayer::playingChanged);
        bool done = false;
        std::exception_ptr failure;
        // A named closure: the coroutine refers to its captures.
        auto runningBody = [&]() -> QCoro::Task<> {
            try {
                co_await player.open(server.origin() + "/held.wav", true);
            } catch (...) {
                failure = std::current_exception();
            }
            done = true;
        };
        auto running = runningBody();
        QTRY_VERIFY_WITH_TIMEOUT(server.requestCount() >= 1, 5000);
        player.release();
        player.release();  // idempotent
        QTRY_VERIFY_WITH_TIMEOUT(done, 2000);
        QCOMPARE(describe(failure), QStringLiteral("StateException: The player was released."));
        server.release("gate");
        QTest::qWait(100);
        QCOMPARE(changes.count(), 0);
        QVERIFY(player.isReleased());
        QVERIFY(errorAs<StateException>(failureOf(player.open(server.origin() + "/held.wav", true)))
                    .has_value());
    }

    void aNewOpenReplacesTheWaitingOne() {
        FakeBackend server;
        server.on("GET", "/held.wav", server.held("gate", wav(wavOf(0.3))));
        server.on("GET", "/long.wav", wav(wavOf(5, 8000)));
        MpvMediaPlayer player;
        std::exception_ptr failure;
        bool done = false;
        // A named closure: the coroutine refers to its captures.
        auto runningBody = [&]() -> QCoro::Task<> {
            try {
                co_await player.open(server.origin() + "/held.wav", true);
            } catch (...) {
                failure = std::current_exception();
            }
            done = true;
        };
        auto running = runningBody();
        QTRY_VERIFY_WITH_TIMEOUT(server.requestCount() >= 1, 5000);
        // This open runs to its end while the first still hangs at the closed gate, so the first
        // cannot have ended through its own answer: its exception comes from being replaced.
        awaitTask(player.open(server.origin() + "/long.wav", true));
        QTRY_VERIFY(done);
        QCOMPARE(describe(failure), QStringLiteral("StateException: Another address was opened."));
        QTRY_VERIFY_WITH_TIMEOUT(player.playing(), 5000);
        server.release("gate");
    }

    void nothingAfterRelease() {
        FakeBackend server;
        server.on("GET", "/long.wav", wav(wavOf(5, 8000)));
        auto player = std::make_unique<MpvMediaPlayer>();
        QSignalSpy changes(player.get(), &MediaPlayer::playingChanged);
        awaitTask(player->open(server.origin() + "/long.wav", true));
        QTRY_VERIFY_WITH_TIMEOUT(player->playing(), 5000);
        // Drops the start, so the count of 0 below means that release() turned playing off without
        // a signal.
        changes.clear();
        player->release();
        QVERIFY(!player->playing());
        QTest::qWait(150);
        QCOMPARE(changes.count(), 0);
        // Destroyed while a drain may still be posted.
        player.reset();
        // Runs the event loop once more, so that anything still queued for the destroyed player
        // would be handled here, inside the test.
        QTest::qWait(50);
    }

    void destroyedWhilePlaying() {
        FakeBackend server;
        server.on("GET", "/long.wav", wav(wavOf(5, 8000)));
        auto player = std::make_unique<MpvMediaPlayer>();
        awaitTask(player->open(server.origin() + "/long.wav", true));
        QTRY_VERIFY_WITH_TIMEOUT(player->playing(), 5000);
        player.reset();
        QTest::qWait(100);
    }

    // ---- the factory and the fake -------------------------------------------------------------

    void factoryMakesTheLibmpvFormUnlessReplaced() {
        {
            const auto player = mediaPlayerFactory()();
            QVERIFY(dynamic_cast<MpvMediaPlayer*>(player.get()) != nullptr);
        }
        {
            // Takes the factory's place for this scope; after the closing brace the factory must
            // make the libmpv form again.
            FakeMediaPlayers fakes;
            const auto player = mediaPlayerFactory()();
            QCOMPARE(fakes.created.size(), 1);
            QCOMPARE(static_cast<MediaPlayer*>(fakes.last()), player.get());
        }
        const auto player = mediaPlayerFactory()();
        QVERIFY(dynamic_cast<MpvMediaPlayer*>(player.get()) != nullptr);
    }

    void fakeTakesReportsOnlyFromTheCurrentOpen() {
        FakeMediaPlayer fake;
        QSignalSpy positions(&fake, &MediaPlayer::positionChanged);
        QSignalSpy ends(&fake, &MediaPlayer::ended);
        QSignalSpy failures(&fake, &MediaPlayer::failed);
        QSignalSpy volumes(&fake, &MediaPlayer::volumeChanged);
        // With this set, open() finishes by itself. Without it a test has to call finishOpen() or
        // failOpen(), as the next test does.
        fake.autoFinish = true;
        awaitTask(fake.open(QStringLiteral("https://x.test/a.mp4"), true));
        QCOMPARE(fake.currentOpen(), quint64(1));
        QVERIFY(fake.reportDuration(1, 8));
        QVERIFY(fake.reportPosition(1, 2));
        // The fake records a seek but signals no position for it: the single positionChanged
        // counted further down is the report of 2.
        fake.seek(4);
        QCOMPARE(fake.seeks, QList<double>{4});
        fake.setVolume(30);
        fake.setVolume(30);
        QCOMPARE(volumes.count(), 1);

        awaitTask(fake.open(QStringLiteral("https://x.test/b.mp4"), false));
        QCOMPARE(fake.currentOpen(), quint64(2));
        QCOMPARE(fake.position(), 0.0);
        QCOMPARE(fake.duration(), 0.0);
        // The first open's late reports change nothing.
        QVERIFY(!fake.reportPosition(1, 5));
        QVERIFY(!fake.reportDuration(1, 8));
        QVERIFY(!fake.reportEnd(1));
        QVERIFY(!fake.reportFailure(1, QStringLiteral("late")));
        QCOMPARE(fake.position(), 0.0);
        QCOMPARE(fake.duration(), 0.0);
        QCOMPARE(positions.count(), 1);
        QCOMPARE(ends.count() + failures.count(), 0);
        // The volume belongs to the player and not to an open, so it outlasts the second one.
        QCOMPARE(fake.volume(), 30);

        QVERIFY(fake.reportPosition(2, 1));
        QVERIFY(fake.reportEnd(2));
        QCOMPARE(opensOf(positions), (QList<quint64>{1, 2}));
        QCOMPARE(opensOf(ends), QList<quint64>{2});
        fake.release();
        QVERIFY(!fake.reportPosition(2, 3));
        fake.setVolume(10);
        QCOMPARE(volumes.count(), 1);
    }

    void fakeRecordsAndIsDriven() {
        FakeMediaPlayer fake;
        QSignalSpy changes(&fake, &MediaPlayer::playingChanged);
        bool opened = false;
        // A named closure: the coroutine refers to its captures.
        auto firstBody = [&]() -> QCoro::Task<> {
            co_await fake.open(QStringLiteral("https://x.test/a.mp3"), true);
            opened = true;
        };
        auto first = firstBody();
        QVERIFY(fake.hasPendingOpen());
        QCOMPARE(fake.lastUrl(), QStringLiteral("https://x.test/a.mp3"));
        // Resumes the waiting coroutine inside the call, which is why opened is already true on
        // the next line.
        fake.finishOpen();
        QVERIFY(opened);
        QCOMPARE(values(changes), (QList<bool>{true}));
        fake.setPlaying(false);  // the end
        QCOMPARE(values(changes), (QList<bool>{true, false}));

        // The task is kept without being awaited while failOpen() ends it. It holds the exception
        // until failureOf() takes it over by move.
        auto second = fake.open(QStringLiteral("http://x.test/b.mp3"), false);
        fake.failOpen(QStringLiteral("no"));
        QCOMPARE(describe(failureOf(std::move(second))), QStringLiteral("StateException: no"));
        QCOMPARE(fake.opens.size(), 2);
        QCOMPARE(fake.opens[1].play, false);

        auto third = fake.open(QStringLiteral("http://x.test/c.mp3"), true);
        fake.release();
        QVERIFY(errorAs<StateException>(failureOf(std::move(third))).has_value());
        // After the release, driving the fake has no effect: the count stays at the 2 changes of
        // the first open.
        fake.setPlaying(true);
        QCOMPARE(changes.count(), 2);
    }
};

// The player needs an event loop but no widgets, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestMediaPlayer)
#include "tst_mediaplayer.moc"
