#include "media/VideoView.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPalette>
#include <QResizeEvent>
#include <QSurfaceFormat>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include "media/MpvMediaPlayer.h"
#include "media/ScreenInhibitor.h"
#include "media/VideoSurfaces.h"

// Qt's own setter of the context that QOpenGLWidget and the windows' contexts share with (the
// getter is QOpenGLContext::globalShareContext()).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace vorlane {

namespace {

std::optional<VideoView::Renderer>& forcedVideoRenderer() {
    static std::optional<VideoView::Renderer> forced;
    return forced;
}

std::optional<VideoView::Renderer>& chosenVideoRenderer() {
    static std::optional<VideoView::Renderer> chosen;
    return chosen;
}

// The process's share context: made by the first probe that succeeds and kept to the end of the
// process, as Qt keeps the one it makes itself.
QOpenGLContext* g_shareContext = nullptr;

// Makes an OpenGL context and, when it works, the process's share context from it: every OpenGL
// surface and window context made afterwards shares with it, so that a surface keeps its
// context, mpv's render context and the frame it shows when it moves to another window (full
// screen and back). Qt asks for the attribute only when a surface changes windows; set now, it
// changes nothing before (no window has an OpenGL context yet).
bool makeShareContext() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
    if (g_shareContext || QOpenGLContext::globalShareContext()) return true;
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create()) return false;
    QOffscreenSurface surface;
    surface.setFormat(context->format());
    surface.create();
    if (!surface.isValid() || !context->makeCurrent(&surface)) return false;
    context->doneCurrent();
    g_shareContext = context.release();
    qt_gl_set_global_share_context(g_shareContext);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}

// Whether an X server offers direct rendering: DRI3 or DRI2 for Mesa's drivers, NV-GLX for
// NVIDIA's. Without it (Xvfb, a forwarded display) Mesa can only draw in software (llvmpipe),
// whose libraries alone keep about 50 MiB resident once a context is made.
bool xServerRendersDirectly() {
#if QT_CONFIG(xcb)
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (connection == nullptr) return true;  // not X11: the probe decides
    static const char* const names[] = {"DRI3", "DRI2", "NV-GLX"};
    std::vector<xcb_query_extension_cookie_t> cookies;
    for (const char* name : names)
        cookies.push_back(xcb_query_extension(connection, std::uint16_t(std::strlen(name)), name));
    bool direct = false;
    for (const auto& cookie : cookies) {
        xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection, cookie, nullptr);
        if (reply && reply->present) direct = true;
        std::free(reply);
    }
    return direct;
#else
    return true;
#endif
}

// Whether the OpenGL surface is worth a context: VORLANE_VIDEO_RENDERER ("opengl" or
// "software") decides when set; otherwise not where OpenGL would be drawn in software, since
// mpv's own software renderer then does the same work without Mesa and LLVM.
bool openGlWorthTrying() {
    const QByteArray asked = qgetenv("VORLANE_VIDEO_RENDERER");
    if (asked == "opengl") return true;
    if (asked == "software") return false;
    return xServerRendersDirectly();
}

// The renderer when no probe is needed to know it.
std::optional<VideoView::Renderer> knownRenderer() {
    if (const auto forced = forcedVideoRenderer()) return forced;
    return chosenVideoRenderer();
}

}  // namespace

VideoView::Renderer VideoView::processRenderer() {
    if (const auto forced = forcedVideoRenderer()) return *forced;
    auto& chosen = chosenVideoRenderer();
    if (!chosen) {
        const bool gl = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
                        openGlWorthTrying() && makeShareContext();
        chosen = gl ? Renderer::OpenGL : Renderer::Software;
    }
    return *chosen;
}

void VideoView::forceRenderer(std::optional<Renderer> renderer) {
    forcedVideoRenderer() = renderer;
}

void VideoView::prepareApplication() {
    // Nothing of OpenGL before a clip shows: the share context is made with the first surface.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, false);
}

VideoView::VideoView(QWidget* parent)
    : QWidget(parent), m_player(std::make_unique<MpvMediaPlayer>(MpvMediaPlayer::Form::Video)) {
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    connect(m_player.get(), &MediaPlayer::playingChanged, this, &VideoView::followPlaying);
    if (const auto known = knownRenderer()) makeSurface(*known);
}

VideoView::~VideoView() { release(); }

MediaPlayer& VideoView::player() { return *m_player; }

VideoView::Renderer VideoView::renderer() const {
    return m_surface ? m_renderer : processRenderer();
}

void VideoView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_surface && !m_released) makeSurface(processRenderer());
}

int VideoView::framesRendered() const { return m_surface ? m_surface->framesRendered() : 0; }

QSize VideoView::lastFrameSize() const { return m_surface ? m_surface->lastFrameSize() : QSize(); }

void VideoView::makeSurface(Renderer renderer) {
    // A forced OpenGL surface still needs the share context to move between windows.
    if (renderer == Renderer::OpenGL && !makeShareContext()) renderer = Renderer::Software;
    m_renderer = renderer;
    if (renderer == Renderer::OpenGL) {
        auto* surface = new OpenGlVideoSurface(*m_player, this);
        // Not from inside initializeGL: the surface is replaced.
        connect(surface, &OpenGlVideoSurface::unusable, this, &VideoView::fallBackToSoftware,
                Qt::QueuedConnection);
        m_surface = surface;
    } else {
        m_surface = new SoftwareVideoSurface(*m_player, this);
    }
    m_surface->widget()->setGeometry(rect());
    m_surface->widget()->show();
}

void VideoView::fallBackToSoftware() {
    if (m_released || m_renderer == Renderer::Software) return;
    // mpv cannot draw with this process's OpenGL: later views start in software.
    if (!forcedVideoRenderer()) chosenVideoRenderer() = Renderer::Software;
    m_surface->releaseSurface();
    m_surface->widget()->deleteLater();
    makeSurface(Renderer::Software);
}

void VideoView::followPlaying(bool playing) {
    if (m_released) return;
    if (!playing) {
        if (m_inhibitor) m_inhibitor->uninhibit();
        return;
    }
    if (!m_inhibitor) m_inhibitor = screenInhibitorFactory()();
    if (m_inhibitor) m_inhibitor->inhibit();
}

void VideoView::release() {
    if (m_released) return;
    m_released = true;
    if (m_inhibitor) m_inhibitor->uninhibit();
    // The render context goes before the core.
    if (m_surface) m_surface->releaseSurface();
    m_player->release();
}

void VideoView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_surface) m_surface->widget()->setGeometry(rect());
}

}  // namespace vorlane
