#pragma once

#include "core/async/SessionScope.h"
#include "core/async/TimerSource.h"
#include "features/employees/domain/GenerationJob.h"
#include "ui/theme/Themed.h"
#include "ui/widgets/ImagePreview.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

#include <qcoro/qcorotask.h>

class QLabel;

namespace vorlane {

class AnimatedValue;
class FileDownloadService;
class InteractiveScale;
class KitIconButton;
class KitText;
class NetworkPicture;
class SmoothScrollController;
class SmoothSingleChildScrollView;
class VideoView;

namespace generation {

// The frame's aspect ratio from "w:h": two decimal numbers, the second not zero; else 1.0.
double parseRatio(const QString& ratio);
// Minutes and seconds, each at least two digits: 754 gives "12:34".
QString formatElapsed(int seconds);
// What the progress notice says.
QString progressText(bool isVideo, GenerationPhase phase, bool foreground, int elapsedSeconds);
// Only http and https addresses reach the network, mpv and the downloads.
bool isWebAddress(const std::optional<QString>& url);
// The last "/"-separated part of an asset path, every "\" read as "/".
QString assetFileName(const QString& asset);

}  // namespace generation

// What one job's result shows.
struct GenerationResult {
    bool isVideo = false;
    GenerationPhase phase = GenerationPhase::queued;
    QString prompt;
    QString ratio;
    std::optional<QString> mediaAsset;
    std::optional<QString> mediaUrl;

    bool hasMedia() const { return mediaAsset.has_value() || mediaUrl.has_value(); }
    bool operator==(const GenerationResult&) const = default;
};

// The pulsing notice of a queued or running job: the input icon over its text, its opacity
// breathing between 0.45 and 1 every 900 ms. The editor's video notice counts the seconds since
// it was first shown.
class GenerationProgressNotice : public Themed<QWidget> {
    Q_OBJECT

public:
    GenerationProgressNotice(bool isVideo, GenerationPhase phase, bool foreground,
                             QWidget* parent = nullptr);
    ~GenerationProgressNotice() override;

    void setPhase(GenerationPhase phase);
    const QString& text() const { return m_text; }
    int elapsedSeconds() const { return m_elapsed; }
    double opacity() const;
    // The icon's and the text's colour: on the media frame's fixed light grey it reads there.
    QColor color() const;
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void pulse(bool forwards);
    void syncText();
    void syncBackground();
    QFont textFont() const;
    const QPixmap& picture();

    bool m_isVideo;
    GenerationPhase m_phase;
    bool m_foreground;
    int m_elapsed = 0;
    bool m_started = false;
    AnimatedValue* m_pulse;
    Timer m_elapsedTimer;
    QString m_text;
    QPixmap m_picture;  // the notice at full opacity, as last drawn
    QRgb m_pictureColor = 0;
    QString m_pictureText;
    bool m_pictureOnFill = false;
    int m_levels = 255;     // colour levels between opacity 0 and 1 on what lies under it
    int m_drawnLevel = -1;  // the opacity last painted, in those levels
};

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

// The rounded frame of a job's media: its progress, picture, clip or failure notice, the "AI"
// badge and, once finished with media, the download button. Pictures are decoded at the frame's
// size.
class GenerationMediaFrame : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int videoHeight = 378;
    static constexpr qreal radius = 20;
    // The frame's shadow: 0x0A000000 blurred by 20 px, no offset. It reaches past the frame and
    // is drawn by the job view under it.
    static constexpr qreal shadowBlur = 20;
    static QColor shadowColor() { return QColor::fromRgba(0x0A000000); }

    GenerationMediaFrame(FileDownloadService* downloads, QWidget* parent = nullptr);

    void setResult(const GenerationResult& result);
    const GenerationResult& result() const { return m_result; }
    // The "AI" badge's fill: the muted icon colour, darkened where it would not stand out.
    QColor badgeColor() const;
    // The child showing the state: "progress", "completed" or "failed".
    QString shownState() const;
    GenerationProgressNotice* progress() const { return m_progress; }
    NetworkPicture* picture() const { return m_picture; }
    RemoteVideoPlayer* player() const { return m_player; }
    InteractiveScale* downloadButton() const { return m_download; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild(const GenerationResult& previous);
    void drawFrame(QPainter& painter) const;
    void place();
    void openViewer();

    FileDownloadService* m_downloads;
    GenerationResult m_result;
    QPixmap m_framePicture;  // the frame's fill, as last drawn
    bool m_built = false;
    QWidget* m_content = nullptr;
    GenerationProgressNotice* m_progress = nullptr;
    NetworkPicture* m_picture = nullptr;
    QWidget* m_assetPicture = nullptr;
    RemoteVideoPlayer* m_player = nullptr;
    KitText* m_badge;
    InteractiveScale* m_download;
};

// The job's prompt: plain 16 px text in the primary text colour, wrapped to the width, its lines
// 1.65 times the font size apart with the extra room split above and below the glyphs.
class GenerationPromptText : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int fontSize = 16;
    static constexpr qreal lineHeight = 1.65;

    explicit GenerationPromptText(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    int lineCount(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// A job's result page: the prompt under its heading, then the media frame with its shadow,
// scrolled down by 117 px when a finished picture shows.
class GenerationJobView : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int contentWidth = 732;
    static constexpr int pictureOffset = 117;

    GenerationJobView(FileDownloadService* downloads, QWidget* parent = nullptr);

    void setResult(const GenerationResult& result);
    GenerationMediaFrame* frame() const { return m_frame; }
    SmoothSingleChildScrollView* scrollView() const { return m_scroll; }
    SmoothScrollController* scrollController() const { return m_controller; }
    GenerationPromptText* promptText() const { return m_prompt; }

protected:
    void themeChanged() override;

private:
    QWidget* m_bar = nullptr;
    SmoothScrollController* m_controller = nullptr;
    SmoothSingleChildScrollView* m_scroll;
    GenerationPromptText* m_prompt;
    GenerationMediaFrame* m_frame;
    GenerationResult m_result;
    bool m_hasResult = false;
};

// The full-window viewer of a finished picture: the shared pan-and-zoom viewer, where a double
// click zooms to 2.5x about the clicked point (or back to 1x) over 160 ms, with a download
// control at the bottom right.
class GenerationImageViewer : public ImagePreview {
    Q_OBJECT

public:
    static constexpr int zoomMs = 160;
    static constexpr double tapZoom = 2.5;

    GenerationImageViewer(std::optional<QString> mediaAsset, std::optional<QString> mediaUrl,
                          FileDownloadService* downloads, QWidget* parent = nullptr);

    InteractiveScale* downloadButton() const { return m_download; }
    QPointF doubleTapPosition() const { return m_tapPosition; }
    bool isZooming() const;
    // Loads the picture at most at its fitted size times the pixel ratio times 2.5.
    void load();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void handleDoubleTap();
    void animateZoom(double zoom, QPointF pan);

    std::optional<QString> m_asset;
    std::optional<QString> m_url;
    FileDownloadService* m_downloads;
    InteractiveScale* m_download;
    AnimatedValue* m_zoomProgress;
    QPointF m_tapPosition;
    double m_fromZoom = 1;
    QPointF m_fromPan;
    double m_toZoom = 1;
    QPointF m_toPan;
    SessionScope m_scope;
};

// Opens the viewer over the whole window; completes when it closes.
QCoro::Task<> showGenerationImageViewer(QWidget* context, std::optional<QString> mediaAsset,
                                        FileDownloadService* downloads,
                                        std::optional<QString> mediaUrl);

// Downloads the job's media into the Downloads folder and opens it ("generated_coffee.png" for
// the demonstration picture), with its messages in the window's bar while `context` exists.
// Never fails.
QCoro::Task<> downloadGenerationMedia(QWidget* context, std::optional<QString> mediaAsset,
                                      FileDownloadService* downloads,
                                      std::optional<QString> mediaUrl);

}  // namespace vorlane
