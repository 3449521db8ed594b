#include "media/MpvMediaPlayer.h"
#include "media/VideoView.h"
#include "support/FakeBackend.h"
#include "support/TestUtil.h"
#include "support/VideoClip.h"

#include <QTest>

using namespace vorlane;
using namespace vorlane::test;

namespace {
// As main() does, before the application is made.
[[maybe_unused]] const bool kPrepared = (VideoView::prepareApplication(), true);
}  // namespace

// The OpenGL surface, run on a virtual X display (Xvfb with Mesa's software OpenGL); skips where
// no OpenGL context can be made.
class TestVideoViewGl : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        MpvMediaPlayer::setAudioOutput("null");
        if (VideoView::processRenderer() != VideoView::Renderer::OpenGL)
            QSKIP("no OpenGL context can be made here");
    }

    void theFirstFrameShowsTheBarsFittedOnBlack() {
        const BarsClip bars{640, 360, 10, 3};
        FakeBackend server;
        server.on("GET", "/bars.y4m", FakeBackend::text(200, bars.bytes(), "video/x-yuv4mpeg"));
        VideoView view;
        QCOMPARE(view.renderer(), VideoView::Renderer::OpenGL);
        view.resize(240, 240);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        awaitTask(view.player().open(server.origin() + "/bars.y4m", false));
        QTRY_VERIFY_WITH_TIMEOUT(view.framesRendered() > 0, 5000);
        const auto problem = [&view] {
            const QImage image = view.grab().toImage();
            return barsProblem(image, fittedRect(QSize(640, 360), image.size()));
        };
        QTRY_COMPARE_WITH_TIMEOUT(problem(), QString(), 5000);
        const QImage image = view.grab().toImage();
        QCOMPARE(image.size(), QSize(240, 240) * view.devicePixelRatio());
        QCOMPARE(view.lastFrameSize(), image.size());

        // Released: the render context goes first, and nothing is drawn any more.
        view.release();
        const int frames = view.framesRendered();
        view.update();
        QTest::qWait(200);
        QCOMPARE(view.framesRendered(), frames);
        QVERIFY(allBlack(view.grab().toImage()));
    }

    // Moved into another window and back (full screen does so), the view draws its paused frame
    // in each: its OpenGL context is made again in each window.
    void aPausedFrameShowsAgainAfterMovingWindows() {
        const BarsClip bars{640, 360, 10, 3};
        FakeBackend server;
        server.on("GET", "/bars.y4m", FakeBackend::text(200, bars.bytes(), "video/x-yuv4mpeg"));
        QWidget page;
        page.resize(240, 240);
        auto* view = new VideoView(&page);
        view->resize(240, 240);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        awaitTask(view->player().open(server.origin() + "/bars.y4m", false));
        const auto problem = [view] {
            const QImage image = view->grab().toImage();
            return barsProblem(image, fittedRect(QSize(640, 360), image.size()));
        };
        QTRY_COMPARE_WITH_TIMEOUT(problem(), QString(), 5000);
        QVERIFY(!view->player().playing());

        QWidget other;
        other.resize(320, 240);
        view->setParent(&other);
        view->resize(320, 240);
        view->show();
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QTRY_COMPARE_WITH_TIMEOUT(problem(), QString(), 5000);

        view->setParent(&page);
        view->resize(240, 240);
        view->show();
        other.hide();
        QTRY_COMPARE_WITH_TIMEOUT(problem(), QString(), 5000);
        QVERIFY(!view->player().playing());
    }
};

QTEST_MAIN(TestVideoViewGl)
#include "tst_videoview_gl.moc"
