#pragma once

#include <QWidget>

#include <memory>
#include <optional>

namespace vorlane {

class MediaPlayer;
class MpvMediaPlayer;
class ScreenInhibitor;
class VideoSurface;

// Shows the video form of the libmpv player, the picture fitted inside the view on black and
// centred, drawn at the view's size in device pixels. The screen is kept awake while it plays.
// The player lives as long as the view and is reused for every open. The surface is made when
// the view is first shown, unless the process's renderer is already known (then at once): an
// open loads once the surface is bound (the OpenGL one binds when its context exists).
class VideoView : public QWidget {
    Q_OBJECT

public:
    enum class Renderer { OpenGL, Software };

    explicit VideoView(QWidget* parent = nullptr);
    ~VideoView() override;

    MediaPlayer& player();
    // The surface's renderer; before the surface is made, the one it will have.
    Renderer renderer() const;
    // Frames the surface has drawn, and the size in device pixels of the last one.
    int framesRendered() const;
    QSize lastFrameSize() const;
    // Frees the surface's render context, then the player, and lets the screen sleep again:
    // nothing is drawn, played or reported afterwards. Idempotent; the destructor calls it.
    void release();
    bool isReleased() const { return m_released; }

    // OpenGL when this process can make an OpenGL context, else software; decided once, by the
    // first view that shows. The context it makes for that stays as the share context of every
    // OpenGL surface and window (see prepareApplication()).
    static Renderer processRenderer();
    // For tests: views made from now on use `renderer`; nullopt gives the choice back.
    static void forceRenderer(std::optional<Renderer> renderer);
    // Called before the QApplication is made. The application starts without OpenGL (Qt's
    // Qt::AA_ShareOpenGLContexts would make a context at once, loading the OpenGL libraries):
    // the share context comes with the first OpenGL surface, before any window has a context,
    // so that the surface keeps its context when the view moves to another window (full screen
    // and back), and with it mpv's render context and the frame it shows. Without one Qt would
    // make the surface's context again, and freeing mpv's turns the video off.
    static void prepareApplication();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void makeSurface(Renderer renderer);
    void fallBackToSoftware();
    void followPlaying(bool playing);

    std::unique_ptr<MpvMediaPlayer> m_player;
    std::unique_ptr<ScreenInhibitor> m_inhibitor;
    VideoSurface* m_surface = nullptr;  // a child widget
    Renderer m_renderer = Renderer::Software;
    bool m_released = false;
};

}  // namespace vorlane
