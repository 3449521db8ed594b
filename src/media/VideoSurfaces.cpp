/*
 * Draws a player's mpv frames into a widget, through a memory buffer or through the widget's
 * OpenGL framebuffer. mpv's update callback queues frameReady() on the surface's thread; there the
 * software surface renders at once and repaints, while the OpenGL one only schedules paintGL(),
 * which renders. Releasing a surface frees its render context before the player is told, and
 * without a context both paint black.
 */
#include "media/VideoSurfaces.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include "media/MpvLibrary.h"

#include <mpv/render_gl.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace vorlane {

// Shared between mpv's threads and the surface's thread; the mutex guards the surface pointer. mpv
// holds the raw address, so the callback must be removed before this is destroyed.
struct MpvRenderBinding::Updates {
    std::mutex mutex;
    QObject* surface = nullptr;  // null once let go
    // True while a frameReady() is queued but not yet taken: ten callbacks before the event loop
    // gets to run post a single call.
    std::atomic<bool> posted{false};
};

namespace {

constexpr std::size_t kRowAlignment = 64;

// The lock is held through the posting, so free() cannot let go of the surface between the null
// check and invokeMethod().
void postFrameReady(void* context) {
    auto* updates = static_cast<MpvRenderBinding::Updates*>(context);
    std::lock_guard lock(updates->mutex);
    if (updates->surface == nullptr || updates->posted.exchange(true)) return;
    QMetaObject::invokeMethod(updates->surface, "frameReady", Qt::QueuedConnection);
}

// Looks names up in the context current on the calling thread, so mpv must be set up and used with
// the widget's context current, as it is inside initializeGL() and paintGL().
void* glProcAddress(void*, const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

}  // namespace

MpvRenderBinding::MpvRenderBinding(QObject* surface)
    : m_updates(std::make_unique<Updates>()), m_surface(surface) {}

MpvRenderBinding::~MpvRenderBinding() { free(); }

bool MpvRenderBinding::create(MpvMediaPlayer& player, mpv_render_param* params) {
    if (m_context) return true;
    mpv_handle* core = nullptr;
    try {
        core = player.videoCore();
    } catch (...) {
        return false;  // the player's own open says why
    }
    if (core == nullptr) return false;
    const MpvLibrary& mpv = MpvLibrary::get();
    if (mpv.render_context_create(&m_context, core, params) < 0) {
        m_context = nullptr;
        return false;
    }
    {
        // Done before the callback is registered, so that the first update finds a surface and a
        // clear flag, also when create() follows an earlier free().
        std::lock_guard lock(m_updates->mutex);
        m_updates->surface = m_surface;
        m_updates->posted = false;
    }
    mpv.render_context_set_update_callback(m_context, &postFrameReady, m_updates.get());
    return true;
}

void MpvRenderBinding::free() {
    {
        std::lock_guard lock(m_updates->mutex);
        m_updates->surface = nullptr;
    }
    // The lock is released by now: a callback caught in the middle needs it to finish. The
    // exchange leaves m_context null, so a repeated free() ends at the next line.
    mpv_render_context* context = std::exchange(m_context, nullptr);
    if (context == nullptr) return;
    const MpvLibrary& mpv = MpvLibrary::get();
    mpv.render_context_set_update_callback(context, nullptr, nullptr);
    mpv.render_context_free(context);
}

void MpvRenderBinding::updateTaken() { m_updates->posted = false; }

// ---- software ----------------------------------------------------------------------------------

SoftwareVideoSurface::SoftwareVideoSurface(MpvMediaPlayer& player, QWidget* parent)
    : QWidget(parent), m_player(&player), m_binding(this) {
    // Qt then skips erasing the background, which obliges paintEvent() to fill its whole area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    m_binding.create(player, params);
    // Bound either way: without a context mpv plays the media without its pictures.
    player.bindVideoOutput(this);
}

SoftwareVideoSurface::~SoftwareVideoSurface() { releaseSurface(); }

// Final, unlike unbindVideo(): m_released stays set. m_player is a QPointer and is null here if
// the player was destroyed first.
void SoftwareVideoSurface::releaseSurface() {
    if (m_released) return;
    m_released = true;
    m_binding.free();
    if (m_player) m_player->unbindVideoOutput(this);
    m_hasFrame = false;
    update();
}

void SoftwareVideoSurface::unbindVideo() {
    m_binding.free();
    m_hasFrame = false;
    update();
}

void SoftwareVideoSurface::frameReady() {
    // Cleared before mpv is asked, so an update arriving during the work below posts a new call
    // and is not lost.
    m_binding.updateTaken();
    if (m_released || m_binding.context() == nullptr) return;
    const auto flags = MpvLibrary::get().render_context_update(m_binding.context());
    if (flags & MPV_RENDER_UPDATE_FRAME) render();
}

void SoftwareVideoSurface::render() {
    if (m_released || m_binding.context() == nullptr) return;
    const qreal ratio = devicePixelRatioF();
    const QSize target = (QSizeF(size()) * ratio).toSize();
    if (target.isEmpty()) return;
    if (target != m_bufferSize) {
        const std::size_t row = std::size_t(target.width()) * 4;
        // Rounds the row up to a multiple of 64. A 333x100 widget at ratio 1.5 gives 500x150
        // pixels: 2000 bytes a row become 2048, and the buffer takes 307200. aligned_alloc wants a
        // size that is a multiple of the alignment, which this also ensures.
        m_stride = (row + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
        m_buffer.reset(static_cast<unsigned char*>(
            std::aligned_alloc(kRowAlignment, m_stride * std::size_t(target.height()))));
        if (!m_buffer) {
            // Forgetting the size makes the next render() try the allocation again; otherwise a
            // matching size would lead it to draw through a null pointer.
            m_bufferSize = {};
            m_hasFrame = false;
            return;
        }
        m_bufferSize = target;
    }
    m_bufferRatio = ratio;
    int pixels[2] = {target.width(), target.height()};
    // Blue, green, red and padding in memory order, which a little-endian machine reads as the
    // words Format_RGB32 expects.
    char format[] = "bgr0";
    std::size_t stride = m_stride;
    int block = 0;  // never wait for the frame's time
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, pixels},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, m_buffer.get()},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (MpvLibrary::get().render_context_render(m_binding.context(), params) < 0) return;
    // The fourth byte is left undefined: made opaque, the rows are 0xffRRGGBB words.
    for (int y = 0; y < target.height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(m_buffer.get() + m_stride * std::size_t(y));
        for (int x = 0; x < target.width(); ++x) line[x] |= 0xff000000u;
    }
    m_hasFrame = true;
    ++m_frames;
    update();
}

void SoftwareVideoSurface::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
    if (m_released || !m_hasFrame) return;
    // Wraps m_buffer without copying, so the image must not outlive this call or a reallocation in
    // render().
    QImage frame(m_buffer.get(), m_bufferSize.width(), m_bufferSize.height(), qsizetype(m_stride),
                 QImage::Format_RGB32);
    // The ratio the buffer was drawn at, which may differ from the widget's present one: 500
    // pixels at 1.5 cover about 333 logical units.
    frame.setDevicePixelRatio(m_bufferRatio);
    painter.drawImage(QPointF(0, 0), frame);
}

void SoftwareVideoSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The last frame again, at the new size.
    if (m_hasFrame) render();
}

// ---- OpenGL ------------------------------------------------------------------------------------

OpenGlVideoSurface::OpenGlVideoSurface(MpvMediaPlayer& player, QWidget* parent)
    : QOpenGLWidget(parent), m_player(&player), m_binding(this) {}

// The context's aboutToBeDestroyed would otherwise still reach freeRenderContext() when m_binding
// no longer exists.
OpenGlVideoSurface::~OpenGlVideoSurface() {
    releaseSurface();
    // QOpenGLWidget destroys its context after this object's members.
    if (QOpenGLContext* gl = context()) disconnect(gl, nullptr, this, nullptr);
}

void OpenGlVideoSurface::initializeGL() {
    // Qt calls initializeGL() again for a replaced context. The old render context was freed by
    // then, so this check lets a new one be made.
    if (m_released || !m_player || m_binding.context()) return;
    mpv_opengl_init_params gl{&glProcAddress, nullptr};
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (!m_binding.create(*m_player, params)) {
        // The player is left unbound here; VideoView answers with a software surface, which binds
        // itself.
        Q_EMIT unusable();
        return;
    }
    // The context can go with the window (a move to another top level): the render context
    // goes first.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this,
            &OpenGlVideoSurface::freeRenderContext, Qt::UniqueConnection);
    m_player->bindVideoOutput(this);
}

void OpenGlVideoSurface::paintGL() {
    mpv_render_context* render = m_binding.context();
    if (m_released || render == nullptr) {
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    const QSize pixels = size() * devicePixelRatio();
    // QOpenGLWidget draws into a framebuffer object of its own, which can be replaced on a resize,
    // so its number is asked for on each paint.
    mpv_opengl_fbo target{int(defaultFramebufferObject()), pixels.width(), pixels.height(), 0};
    // The widget shows its framebuffer bottom row first, as OpenGL stores it.
    int flip = 1;
    int block = 0;  // never wait for the frame's time
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target},
        {MPV_RENDER_PARAM_FLIP_Y, &flip},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (MpvLibrary::get().render_context_render(render, params) < 0) return;
    m_lastFrameSize = pixels;
    ++m_frames;
}

void OpenGlVideoSurface::frameReady() {
    m_binding.updateTaken();
    if (m_released || m_binding.context() == nullptr) return;
    // The returned flags are not needed: whatever changed, a paint is scheduled and paintGL()
    // draws mpv's current frame.
    MpvLibrary::get().render_context_update(m_binding.context());
    update();
}

void OpenGlVideoSurface::freeRenderContext() {
    // Without a render context there are no GL objects to free, and the widget may not have a GL
    // context to make current; free() then just lets go of the surface.
    if (m_binding.context() == nullptr) {
        m_binding.free();
        return;
    }
    // mpv frees its GL objects in the context it made them in.
    makeCurrent();
    m_binding.free();
    doneCurrent();
}

void OpenGlVideoSurface::releaseSurface() {
    if (m_released) return;
    // Set first, so a frameReady() still in the queue returns early and a late initializeGL()
    // makes no new render context.
    m_released = true;
    freeRenderContext();
    if (m_player) m_player->unbindVideoOutput(this);
    update();
}

void OpenGlVideoSurface::unbindVideo() {
    freeRenderContext();
    update();
}

}  // namespace vorlane
