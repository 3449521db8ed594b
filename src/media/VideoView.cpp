#include "media/VideoView.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPalette>
#include <QResizeEvent>

#include "media/MpvMediaPlayer.h"
#include "media/ScreenInhibitor.h"
#include "media/VideoSurfaces.h"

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

bool canMakeOpenGlContext() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
    QOpenGLContext context;
    if (!context.create()) return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return false;
    context.doneCurrent();
    return true;
}

}  // namespace

VideoView::Renderer VideoView::processRenderer() {
    if (const auto forced = forcedVideoRenderer()) return *forced;
    auto& chosen = chosenVideoRenderer();
    if (!chosen) chosen = canMakeOpenGlContext() ? Renderer::OpenGL : Renderer::Software;
    return *chosen;
}

void VideoView::forceRenderer(std::optional<Renderer> renderer) {
    forcedVideoRenderer() = renderer;
}

void VideoView::prepareApplication() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

VideoView::VideoView(QWidget* parent)
    : QWidget(parent), m_player(std::make_unique<MpvMediaPlayer>(MpvMediaPlayer::Form::Video)) {
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    connect(m_player.get(), &MediaPlayer::playingChanged, this, &VideoView::followPlaying);
    makeSurface(processRenderer());
}

VideoView::~VideoView() { release(); }

MediaPlayer& VideoView::player() { return *m_player; }

int VideoView::framesRendered() const { return m_surface ? m_surface->framesRendered() : 0; }

QSize VideoView::lastFrameSize() const { return m_surface ? m_surface->lastFrameSize() : QSize(); }

void VideoView::makeSurface(Renderer renderer) {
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
