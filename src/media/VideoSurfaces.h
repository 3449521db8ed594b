#pragma once

#include "media/MpvMediaPlayer.h"

#include <QImage>
#include <QOpenGLWidget>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>

struct mpv_render_context;
struct mpv_render_param;

namespace vorlane {

// One form of a video view's picture: a widget that fills the view and draws its player's
// frames through a render context of its own.
class VideoSurface : public MpvMediaPlayer::VideoOutput {
public:
    virtual ~VideoSurface() = default;
    virtual QWidget* widget() = 0;
    // Frees the render context; black from now on. Idempotent; the destructor calls it.
    virtual void releaseSurface() = 0;
    virtual int framesRendered() const = 0;
    virtual QSize lastFrameSize() const = 0;
};

// A render context on a player's core. Its update callback runs on mpv's threads and only posts
// frameReady() to the surface; free() lets go of the surface under the lock first, so that a
// late callback finds it gone.
class MpvRenderBinding {
public:
    explicit MpvRenderBinding(QObject* surface);
    ~MpvRenderBinding();
    MpvRenderBinding(const MpvRenderBinding&) = delete;
    MpvRenderBinding& operator=(const MpvRenderBinding&) = delete;

    // False when the player is released or mpv refused the parameters.
    bool create(MpvMediaPlayer& player, mpv_render_param* params);
    void free();
    mpv_render_context* context() const { return m_context; }
    // Called first by frameReady(): the next update posts again.
    void updateTaken();

    struct Updates;

private:
    std::unique_ptr<Updates> m_updates;
    QObject* const m_surface;
    mpv_render_context* m_context = nullptr;
};

// The software renderer: each due frame is drawn by mpv, at the widget's size in device pixels,
// into 64-byte aligned rows that paintEvent shows.
class SoftwareVideoSurface : public QWidget, public VideoSurface {
    Q_OBJECT

public:
    SoftwareVideoSurface(MpvMediaPlayer& player, QWidget* parent);
    ~SoftwareVideoSurface() override;

    QWidget* widget() override { return this; }
    void releaseSurface() override;
    void unbindVideo() override;
    int framesRendered() const override { return m_frames; }
    QSize lastFrameSize() const override { return m_bufferSize; }

    Q_INVOKABLE void frameReady();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct FreeBuffer {
        void operator()(unsigned char* data) const { std::free(data); }
    };
    void render();

    QPointer<MpvMediaPlayer> m_player;
    MpvRenderBinding m_binding;
    std::unique_ptr<unsigned char, FreeBuffer> m_buffer;
    QSize m_bufferSize;
    std::size_t m_stride = 0;
    qreal m_bufferRatio = 1;
    bool m_hasFrame = false;
    bool m_released = false;
    int m_frames = 0;
};

// The OpenGL renderer: mpv draws into the widget's framebuffer at its size in device pixels.
// When mpv cannot use the context, it says so through unusable().
class OpenGlVideoSurface : public QOpenGLWidget, public VideoSurface {
    Q_OBJECT

public:
    OpenGlVideoSurface(MpvMediaPlayer& player, QWidget* parent);
    ~OpenGlVideoSurface() override;

    QWidget* widget() override { return this; }
    void releaseSurface() override;
    void unbindVideo() override;
    int framesRendered() const override { return m_frames; }
    QSize lastFrameSize() const override { return m_lastFrameSize; }

    Q_INVOKABLE void frameReady();

Q_SIGNALS:
    void unusable();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void freeRenderContext();

    QPointer<MpvMediaPlayer> m_player;
    MpvRenderBinding m_binding;
    QSize m_lastFrameSize;
    bool m_released = false;
    int m_frames = 0;
};

}  // namespace vorlane
