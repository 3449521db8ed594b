#pragma once

#include "features/chat/domain/ChatAttachment.h"
#include "ui/kit/KitPressable.h"
#include "ui/widgets/PictureLoader.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

namespace vorlane {

class AttachmentIcon;
class FileDownloadService;

// Where an image attachment's picture comes from: its address resolved against the backend
// (the address as given without a download service) when it has one, else its own bytes.
struct AttachmentImageSource {
    QString url;
    QByteArray bytes;
    bool remote() const { return !url.isEmpty(); }
};
AttachmentImageSource attachmentImageSource(const ChatAttachment& attachment,
                                            const FileDownloadService* downloads);

// The picture of an image attachment shown at `size` with `fit`; callers show their fallback on
// the picture's failedToLoad().
NetworkPicture* attachmentImage(const ChatAttachment& attachment,
                                const FileDownloadService* downloads, PictureFit fit, QSize size,
                                QWidget* parent = nullptr);

// The same picture decoded at most at `devicePixels`; a null image when it cannot be had.
QCoro::Task<QImage> loadAttachmentImage(ChatAttachment attachment,
                                        const FileDownloadService* downloads, QSize devicePixels,
                                        PictureFit fit);

// A picture attachment as a 32 x 32 thumbnail, cropped to fill and rounded (radius 10), that
// opens the full-window preview on a tap, Enter or Space. When the picture fails to load, the
// attachment's file-type icon takes its place.
class MessageImageAttachment : public KitPressable {
    Q_OBJECT

public:
    static constexpr int thumbnailSize = 32;
    static constexpr qreal cornerRadius = 10;

    MessageImageAttachment(const ChatAttachment& attachment, FileDownloadService* downloads,
                           QWidget* parent = nullptr);

    void setAttachment(const ChatAttachment& attachment);
    void setDownloads(FileDownloadService* downloads);
    const ChatAttachment& attachment() const { return m_attachment; }

    NetworkPicture* picture() const { return m_picture; }
    // True once the picture failed and the icon shows instead.
    bool showsFallback() const;

    // Opens the preview.
    void open();

    QSize sizeHint() const override { return {thumbnailSize, thumbnailSize}; }

protected:
    void paintContent(QPainter& painter, const KitControlState& state) override;

private:
    void load();
    void showFallback();

    ChatAttachment m_attachment;
    FileDownloadService* m_downloads;
    AttachmentImageSource m_source;
    NetworkPicture* m_picture;
    AttachmentIcon* m_fallback;
    QWidget* m_overlay;
    bool m_loaded = false;
};

}  // namespace vorlane
