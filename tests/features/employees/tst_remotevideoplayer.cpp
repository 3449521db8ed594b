#include "features/employees/presentation/GenerationMediaFrame.h"
#include "features/employees/presentation/RemoteVideoPlayer.h"
#include "media/MediaPlayer.h"
#include "media/MpvMediaPlayer.h"
#include "media/VideoView.h"
#include "support/FakeBackend.h"
#include "support/KeyboardWalk.h"
#include "support/VideoClip.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitSlider.h"
#include "ui/widgets/InteractiveScale.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>

using namespace vorlane;
using namespace vorlane::test;

namespace {

FakeBackend::Handler clip(const BarsClip& bars) {
    return FakeBackend::text(200, bars.bytes(), "video/x-yuv4mpeg");
}

void clickAt(QWidget* w, double fraction) {
    auto* bar = qobject_cast<KitSlider*>(w);
    QVERIFY(bar);
    const QRectF track = bar->track();
    QTest::mouseClick(w, Qt::LeftButton, {},
                      QPoint(int(track.left() + track.width() * fraction), w->height() / 2));
}

// Where `bar`'s track lies in `in`.
QRectF trackIn(QWidget* bar, QWidget* in) {
    const QRectF track = qobject_cast<KitSlider*>(bar)->track();
    return track.translated(bar->mapTo(in, QPoint(0, 0)));
}

}  // namespace

// The result view's player on real libmpv (no audio output), with a clip the test writes and
// serves itself.
class TestRemoteVideoPlayer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        MpvMediaPlayer::setAudioOutput("null");
        VideoView::forceRenderer(VideoView::Renderer::Software);
    }

    void opensPausedAndFollowsItsControls() {
        FakeBackend server;
        BarsClip bars;
        bars.frames = 200;  // 20 s, long enough to seek in
        server.on("GET", "/clip.y4m", clip(bars));
        server.on("GET", "/other.y4m", clip(bars));
        auto* player = new RemoteVideoPlayer(server.origin() + QStringLiteral("/clip.y4m"));
        player->resize(640, 378);
        player->show();
        MediaPlayer& mpv = player->video()->player();
        // Opened without playing: the first frame shows, paused.
        QTRY_VERIFY_WITH_TIMEOUT(mpv.duration() > 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(player->video()->framesRendered() > 0, 10000);
        QVERIFY(!mpv.playing());
        QCOMPARE(player->opens(), 1);

        player->playButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(mpv.playing(), 10000);
        QCOMPARE(player->playButton()->toolTip(), QStringLiteral("暂停"));
        player->playButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!mpv.playing(), 10000);
        QCOMPARE(player->playButton()->toolTip(), QStringLiteral("播放"));

        // The seek bar at its middle, the volume at a quarter.
        clickAt(player->seekBar(), 0.5);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(mpv.position() - mpv.duration() / 2) < 1.0, 10000);
        clickAt(player->volumeBar(), 0.25);
        QTRY_COMPARE_WITH_TIMEOUT(mpv.volume(), 25, 5000);

        // A new address opens in the same player, paused again.
        MediaPlayer* same = &player->video()->player();
        player->setUrl(server.origin() + QStringLiteral("/other.y4m"));
        QCOMPARE(player->opens(), 2);
        QCOMPARE(&player->video()->player(), same);
        const auto fetched = [&server] {
            for (const auto& r : server.requests()) {
                if (r.path == "/other.y4m") return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(fetched(), 10000);
        QVERIFY(!mpv.playing());

        // Gone with the view: the player is released and nothing more arrives.
        QPointer<VideoView> video = player->video();
        int reports = 0;
        connect(&mpv, &MediaPlayer::positionChanged, this, [&reports] { ++reports; });
        delete player;
        QVERIFY(!video);
        QTest::qWait(300);
        QCOMPARE(reports, 0);
    }

    // The control bar by keyboard: Tab goes play, seek, volume, full screen, each drawn focused;
    // the arrow and page keys move the seek bar and the volume, Space plays and pauses and takes
    // the clip full screen.
    void keyboardDrivesTheControls() {
        FakeBackend server;
        BarsClip bars;
        bars.frames = 200;  // 20 s
        server.on("GET", "/clip.y4m", clip(bars));
        QWidget screen;
        screen.resize(640, 400);
        auto* player =
            new RemoteVideoPlayer(server.origin() + QStringLiteral("/clip.y4m"), &screen);
        player->resize(640, 378);
        screen.show();
        screen.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        MediaPlayer& mpv = player->video()->player();
        QTRY_VERIFY_WITH_TIMEOUT(mpv.duration() > 0, 10000);

        KeyboardWalk walk(player);
        walk.walk();
        QVERIFY2(walk.visitsInOrder({QStringLiteral("generation-video-play"),
                                     QStringLiteral("generation-video-seek"),
                                     QStringLiteral("generation-video-volume"),
                                     QStringLiteral("generation-video-fullscreen")}),
                 qPrintable(walk.describe()));
        QCOMPARE(walk.firstOutOfReadingOrder(), -1);
        QVERIFY2(walk.withoutFocusLook().isEmpty(), qPrintable(walk.withoutFocusLook().join(u',')));

        KeyboardWalk::press(player->playButton(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(mpv.playing(), 10000);
        KeyboardWalk::press(player->playButton(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!mpv.playing(), 10000);

        // From the start: a page on is a tenth of the clip, a step on a twentieth more.
        KeyboardWalk::press(player->seekBar(), Qt::Key_Home);
        QTRY_VERIFY_WITH_TIMEOUT(mpv.position() < 0.5, 10000);
        KeyboardWalk::press(player->seekBar(), Qt::Key_PageUp);
        KeyboardWalk::press(player->seekBar(), Qt::Key_Right);
        QTRY_VERIFY2_WITH_TIMEOUT(std::abs(mpv.position() - mpv.duration() * 0.15) < 1.0,
                                  qPrintable(QString::number(mpv.position())), 10000);
        KeyboardWalk::press(player->seekBar(), Qt::Key_Left);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(mpv.position() - mpv.duration() * 0.1) < 1.0, 10000);

        KeyboardWalk::press(player->volumeBar(), Qt::Key_End);
        QTRY_COMPARE_WITH_TIMEOUT(mpv.volume(), 100, 5000);
        KeyboardWalk::press(player->volumeBar(), Qt::Key_Down);
        QTRY_COMPARE_WITH_TIMEOUT(mpv.volume(), 95, 5000);
        KeyboardWalk::press(player->volumeBar(), Qt::Key_PageDown);
        QTRY_COMPARE_WITH_TIMEOUT(mpv.volume(), 85, 5000);

        QVERIFY(!player->video()->window()->isFullScreen());
        KeyboardWalk::press(player->fullScreenButton(), Qt::Key_Space);
        QTRY_VERIFY(player->video()->window() != &screen);
        QCOMPARE(player->video()->window()->objectName(),
                 QStringLiteral("generation-video-fullscreen-window"));
        KeyboardWalk::press(player->fullScreenButton(), Qt::Key_Space);
        QTRY_COMPARE(player->video()->window(), &screen);
    }

    // In the media frame the download button stands above the player's control bar, clear of it.
    void downloadStandsClearOfTheControls() {
        FakeBackend server;
        server.on("GET", "/clip.y4m", clip(BarsClip{}));
        GenerationMediaFrame frame(nullptr);
        frame.resize(730, 378);
        GenerationResult result;
        result.isVideo = true;
        result.phase = GenerationPhase::completed;
        result.mediaUrl = server.origin() + QStringLiteral("/clip.y4m");
        frame.setResult(result);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QVERIFY(frame.player());
        QVERIFY(frame.downloadButton()->isVisible());
        auto* bar =
            frame.player()->findChild<QWidget*>(QStringLiteral("generation-video-controls"));
        QVERIFY(bar);
        const QRect controls(bar->mapTo(&frame, QPoint(0, 0)), bar->size());
        const QRect download = frame.downloadButton()->geometry();
        QVERIFY2(
            download.bottom() < controls.top(),
            qPrintable(QStringLiteral("%1 against %2").arg(download.bottom()).arg(controls.top())));
        QCOMPARE(download.right(), frame.width() - 1 - 16);
        // The seek bar still takes the width that is left; a narrow player narrows the volume.
        RemoteVideoPlayer* player = frame.player();
        QVERIFY(player->seekBar()->width() > 300);
        // The volume's knob runs 80 px, edge to edge (its track 68 px), 48 px when narrow.
        QCOMPARE(trackIn(player->volumeBar(), bar).width(), 68.0);
        frame.resize(356, 378);
        QTRY_COMPARE(trackIn(player->volumeBar(), bar).width(), 36.0);
        QTRY_VERIFY2(frame.player()->seekBar()->width() >= frame.player()->volumeBar()->width(),
                     qPrintable(QString::number(frame.player()->seekBar()->width())));
    }

    // In the control bar each bar's knob, at either end of its track, stands 8 px clear of the
    // controls beside it, and its track runs along the bar's middle, wide and narrow.
    void barsStandClearOfTheirNeighbours_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("volumeTrack");
        QTest::newRow("wide") << 640 << 68.0;
        QTest::newRow("narrow") << 400 << 36.0;
    }
    void barsStandClearOfTheirNeighbours() {
        QFETCH(int, width);
        QFETCH(double, volumeTrack);
        FakeBackend server;
        server.on("GET", "/clip.y4m", clip(BarsClip{}));
        RemoteVideoPlayer player(server.origin() + QStringLiteral("/clip.y4m"));
        player.resize(width, 378);
        player.show();
        QVERIFY(QTest::qWaitForWindowExposed(&player));
        QWidget* bar = player.playButton()->parentWidget();
        auto* time = bar->findChild<QWidget*>(QStringLiteral("generation-video-time"));
        QVERIFY(time);
        QTRY_COMPARE(trackIn(player.volumeBar(), bar).width(), volumeTrack);
        const qreal knob = KitSlider::Look().knobRadius;
        const QRectF seek = trackIn(player.seekBar(), bar);
        const QRectF volume = trackIn(player.volumeBar(), bar);
        QCOMPARE(seek.left() - knob, player.playButton()->geometry().right() + 1 + 8.0);
        QCOMPARE(seek.right() + knob + 8, qreal(time->geometry().left()));
        QCOMPARE(volume.left() - knob, time->geometry().right() + 1 + 8.0);
        QCOMPARE(volume.right() + knob + 8, qreal(player.fullScreenButton()->geometry().left()));
        QCOMPARE(seek.center().y(), RemoteVideoPlayer::controlsHeight / 2.0);
        QCOMPARE(volume.center().y(), RemoteVideoPlayer::controlsHeight / 2.0);
    }

    // Full screen covers the screen the player is on, with or without a window manager to size
    // the window; the clip and its controls share it, the bar under the picture.
    void fullScreenCoversThePlayersScreen() {
        FakeBackend server;
        server.on("GET", "/clip.y4m", clip(BarsClip{}));
        QWidget page;
        page.resize(640, 400);
        auto* player = new RemoteVideoPlayer(server.origin() + QStringLiteral("/clip.y4m"), &page);
        player->resize(640, 378);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QScreen* screen = player->screen();
        QVERIFY(screen);

        player->fullScreenButton()->click();
        QWidget* window = player->video()->window();
        QVERIFY(window != &page);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->screen(), screen);
        QTRY_COMPARE(window->geometry(), screen->geometry());
        QWidget* controls = player->playButton()->parentWidget();
        QTRY_COMPARE(player->video()->geometry(),
                     QRect(0, 0, screen->geometry().width(),
                           screen->geometry().height() - RemoteVideoPlayer::controlsHeight));
        QCOMPARE(controls->geometry().bottom(), screen->geometry().height() - 1);

        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(player->video()->window(), &page);
        delete player;
    }

    // The player goes while its clip is full screen, or on its way back: the clip, its controls
    // and the full-screen window go with it, nothing freed is touched (the asan build checks).
    void destroyedWhileFullScreen_data() {
        QTest::addColumn<QString>("stage");
        QTest::newRow("full screen") << "full screen";
        QTest::newRow("window closed, not yet back") << "closed";
        QTest::newRow("back, window not yet deleted") << "back";
        QTest::newRow("screen hidden") << "hidden";
        QTest::newRow("window closed, then the screen hidden") << "closed, hidden";
    }
    void destroyedWhileFullScreen() {
        QFETCH(QString, stage);
        FakeBackend server;
        server.on("GET", "/clip.y4m", clip(BarsClip{}));
        QWidget screen;
        screen.resize(640, 400);
        auto* player =
            new RemoteVideoPlayer(server.origin() + QStringLiteral("/clip.y4m"), &screen);
        player->resize(640, 378);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QPointer<VideoView> video = player->video();
        QPointer<QWidget> controls = player->playButton()->parentWidget();
        QTRY_VERIFY_WITH_TIMEOUT(video->player().duration() > 0, 10000);

        player->fullScreenButton()->click();
        QPointer<QWidget> window = video->window();
        QVERIFY(window != &screen);
        QCOMPARE(window->objectName(), QStringLiteral("generation-video-fullscreen-window"));
        QCOMPARE(controls->window(), window.data());
        if (stage == u"closed") {
            window->close();
            QVERIFY(window);
            QCOMPARE(video->window(), window.data());
        } else if (stage == u"back") {
            QTest::keyClick(window, Qt::Key_Escape);
            QCOMPARE(video->window(), &screen);
            QVERIFY(window);
        } else if (stage == u"hidden") {
            // The screen that holds the player goes away: full screen ends with it.
            screen.hide();
            QCOMPARE(video->window(), &screen);
            QCOMPARE(controls->window(), &screen);
            QVERIFY(!window || !window->isVisible());
        } else if (stage == u"closed, hidden") {
            // The close's late return finds full screen over and opens nothing.
            window->close();
            screen.hide();
            QTest::qWait(50);
            QCOMPARE(video->window(), &screen);
            for (QWidget* w : QApplication::topLevelWidgets())
                QVERIFY(!w->isVisible() ||
                        w->objectName() != u"generation-video-fullscreen-window");
        }
        delete player;
        QVERIFY(!video);
        QVERIFY(!controls);
        QTRY_VERIFY(!window);
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(w->objectName() != u"generation-video-fullscreen-window");
    }

    void refusesAddressesThatAreNotWeb() {
        RemoteVideoPlayer player(QStringLiteral("file:///etc/passwd"));
        player.show();
        QTest::qWait(100);
        QCOMPARE(player.opens(), 0);
    }
};

QTEST_MAIN(TestRemoteVideoPlayer)
#include "tst_remotevideoplayer.moc"
