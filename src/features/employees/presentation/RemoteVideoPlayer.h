#pragma once

#include "core/async/SessionScope.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace vorlane {

class KitIconButton;
class VideoView;

// The video of a finished job: the video form of the player, opened paused, with the page's
// own controls (play and pause, seek bar, volume, full screen). A new address opens in the same
// player; the player goes with the view. Only http and https addresses are opened.
class RemoteVideoPlayer : public QWidget {
    Q_OBJECT

public:
    // The height of the control bar under the picture.
    static constexpr int controlsHeight = 38;

    explicit RemoteVideoPlayer(QString url, QWidget* parent = nullptr);
    ~RemoteVideoPlayer() override;

    void setUrl(const QString& url);
    const QString& url() const { return m_url; }
    VideoView* video() const;
    KitIconButton* playButton() const { return m_play; }
    QWidget* seekBar() const { return m_seek; }
    QWidget* volumeBar() const { return m_volume; }
    KitIconButton* fullScreenButton() const { return m_fullScreen; }
    // How many opens reached the player.
    int opens() const { return m_opens; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openUrl();
    void syncControls();
    void toggleFullScreen();
    // Takes the clip and its controls back from the full-screen window and lets the window go.
    void leaveFullScreen();

    QString m_url;
    bool m_shown = false;
    int m_opens = 0;
    // Both live in the full-screen window while the clip is full screen.
    QPointer<VideoView> m_video;
    QPointer<QWidget> m_bar;
    KitIconButton* m_play;
    QWidget* m_seek;
    QLabel* m_time;
    QWidget* m_volume;
    KitIconButton* m_fullScreen;
    QPointer<QWidget> m_fullScreenWindow;
    SessionScope m_scope;
};

}  // namespace vorlane
