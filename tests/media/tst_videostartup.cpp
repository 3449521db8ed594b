#include "media/MpvMediaPlayer.h"
#include "media/VideoView.h"
#include "support/FakeBackend.h"
#include "support/TestUtil.h"
#include "support/VideoClip.h"

#include <QApplication>
#include <QFile>
#include <QOpenGLContext>
#include <QTest>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// As main() does, before the application is made.
[[maybe_unused]] const bool kPrepared = (VideoView::prepareApplication(), true);

// Mesa's and the platform's OpenGL parts mapped into this process (the dispatch libraries that
// Qt links are not counted).
QStringList openGlLibraries() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return {QStringLiteral("(no maps)")};
    static const char* const parts[] = {"libGLX_",         "libEGL_",        "_dri.so",
                                        "libLLVM",         "libglapi",       "libgallium",
                                        "glx-integration", "egl-integration"};
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QString name = QString::fromLocal8Bit(line.mid(line.lastIndexOf('/') + 1));
        for (const char* part : parts) {
            if (line.contains('/') && name.contains(QLatin1String(part)) && !found.contains(name))
                found << name;
        }
    }
    return found;
}

}  // namespace

// The program's start on a real X server (Xvfb): nothing of OpenGL until a video view first
// shows. On Xvfb, which renders OpenGL in software only, the view takes the software surface;
// with VORLANE_VIDEO_RENDERER=opengl (the second registration) the OpenGL one, whose share
// context comes with it.
class TestVideoStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { MpvMediaPlayer::setAudioOutput("null"); }

    void nothingOfOpenGlBeforeAViewShows() {
        QWidget window;
        window.resize(320, 240);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Made, not shown yet.
        auto* view = new VideoView;
        view->resize(320, 240);
        QTest::qWait(50);
        QCOMPARE(openGlLibraries(), QStringList());
        QVERIFY(QOpenGLContext::globalShareContext() == nullptr);
        QVERIFY(!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
        delete view;
    }

    void theSurfaceComesWhenTheViewFirstShows() {
        const bool openGl = qgetenv("VORLANE_VIDEO_RENDERER") == "opengl";
        const BarsClip bars{640, 360, 10, 3};
        FakeBackend server;
        server.on("GET", "/bars.y4m", FakeBackend::text(200, bars.bytes(), "video/x-yuv4mpeg"));
        QWidget window;
        window.resize(240, 240);
        auto* view = new VideoView(&window);
        view->resize(240, 240);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        awaitTask(view->player().open(server.origin() + "/bars.y4m", false));
        QTRY_VERIFY_WITH_TIMEOUT(view->framesRendered() > 0, 5000);
        const auto problem = [view] {
            const QImage image = view->grab().toImage();
            return barsProblem(image, fittedRect(QSize(640, 360), image.size()));
        };
        QTRY_COMPARE_WITH_TIMEOUT(problem(), QString(), 5000);
        if (openGl) {
            QCOMPARE(view->renderer(), VideoView::Renderer::OpenGL);
            QVERIFY(QOpenGLContext::globalShareContext() != nullptr);
            QVERIFY(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
            QVERIFY(!openGlLibraries().isEmpty());
        } else {
            // Software OpenGL only here: mpv draws in software, and no OpenGL library loads.
            QCOMPARE(view->renderer(), VideoView::Renderer::Software);
            QCOMPARE(openGlLibraries(), QStringList());
            QVERIFY(QOpenGLContext::globalShareContext() == nullptr);
        }
    }
};

QTEST_MAIN(TestVideoStartup)
#include "tst_videostartup.moc"
