#pragma once

#include "features/employees/presentation/GenerationResult.h"
#include "ui/theme/Themed.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QPainter;

namespace vorlane {

class FileDownloadService;
class GenerationProgressNotice;
class InteractiveScale;
class KitText;
class NetworkPicture;
class RemoteVideoPlayer;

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
    // The fixed light grey fill.
    static QColor fillColor();
    // A text colour on the fill: `colour`, darkened where it would not read there.
    static QColor readableOnFill(const QColor& colour);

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

}  // namespace vorlane
