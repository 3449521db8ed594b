/*
 * Picks where an image attachment's picture comes from and delivers it in three forms: a new
 * picture widget, a decoded QImage, and a clickable thumbnail. All three ask
 * attachmentImageSource, so they agree on the source. The thumbnail stacks a picture, a file-type
 * icon that stays hidden until the picture fails, and an overlay on top. Its constructor and both
 * setters end in load(), which starts the picture again only when the source differs, and a click
 * opens the preview.
 */
#include "features/chat/presentation/MessageImageAttachment.h"

#include "core/async/Spawn.h"
#include "core/files/FileDownloadService.h"
#include "features/chat/presentation/AttachmentIcon.h"
#include "features/chat/presentation/ChatImagePreview.h"
#include "ui/kit/KitInteraction.h"

#include <QPainter>
#include <QPainterPath>

namespace vorlane {

namespace {

// Paints the thumbnail's hover, focus and press overlays above the picture.
class ThumbnailOverlay : public QWidget {
public:
    ThumbnailOverlay(const KitInteraction* interaction, QWidget* parent)
        : QWidget(parent), m_interaction(interaction) {
        // The overlay covers the whole thumbnail, so without this it would take the clicks and
        // hover meant for the button below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The same rounding as the picture, so that the overlay does not spill over its corners.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), MessageImageAttachment::cornerRadius,
                             MessageImageAttachment::cornerRadius);
        m_interaction->paint(painter, shape);
    }

private:
    const KitInteraction* m_interaction;
};

}  // namespace

AttachmentImageSource attachmentImageSource(const ChatAttachment& attachment,
                                            const FileDownloadService* downloads) {
    // An address that is present but empty counts as none, and the bytes are used instead.
    if (attachment.url && !attachment.url->isEmpty()) {
        return {downloads ? downloads->resolveUrl(*attachment.url) : *attachment.url, {}};
    }
    return {QString(), attachment.bytes};
}

NetworkPicture* attachmentImage(const ChatAttachment& attachment,
                                const FileDownloadService* downloads, PictureFit fit, QSize size,
                                QWidget* parent) {
    auto* picture = new NetworkPicture(parent);
    picture->setFit(fit);
    picture->setFixedPictureSize(size);
    const AttachmentImageSource source = attachmentImageSource(attachment, downloads);
    if (source.remote()) {
        picture->setUrl(source.url);
    } else {
        picture->setBytes(source.bytes);
    }
    return picture;
}

// The attachment is taken by value because a coroutine may outlive the caller's object.
// `downloads` is read only before the co_await, so it is not needed while the picture loads.
QCoro::Task<QImage> loadAttachmentImage(ChatAttachment attachment,
                                        const FileDownloadService* downloads, QSize devicePixels,
                                        PictureFit fit) {
    const AttachmentImageSource source = attachmentImageSource(attachment, downloads);
    if (!source.remote()) co_return PictureLoader::decode(source.bytes, devicePixels, fit);
    co_return co_await PictureLoader::shared().load(source.url, devicePixels, fit);
}

MessageImageAttachment::MessageImageAttachment(const ChatAttachment& attachment,
                                               FileDownloadService* downloads, QWidget* parent)
    : KitPressable(parent),
      m_attachment(attachment),
      m_downloads(downloads),
      m_picture(new NetworkPicture(this)),
      m_fallback(new AttachmentIcon(attachment, this)),
      m_overlay(nullptr) {
    setObjectName(QStringLiteral("chat-attachment-image-") + attachment.id);
    setFixedSize(thumbnailSize, thumbnailSize);
    setRadius(cornerRadius);
    // The picture covers the control: its overlays are painted over it.
    setShowsOverlays(false);
    setAccessibleName(attachment.name);

    m_picture->setObjectName(QStringLiteral("chat-attachment-thumbnail"));
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_picture->setFit(PictureFit::cover);
    m_picture->setCornerRadius(cornerRadius);
    m_picture->setFixedPictureSize(QSize(thumbnailSize, thumbnailSize));
    m_picture->setGeometry(0, 0, thumbnailSize, thumbnailSize);
    // Connected before load() runs at the end of the constructor, so a failure during the first
    // load is not missed.
    connect(m_picture, &NetworkPicture::failedToLoad, this, [this] { showFallback(); });

    const int inset = (thumbnailSize - AttachmentIcon::iconSize) / 2;
    m_fallback->setObjectName(QStringLiteral("chat-attachment-thumbnail-icon"));
    m_fallback->move(inset, inset);
    m_fallback->hide();

    m_overlay = new ThumbnailOverlay(&interaction(), this);
    m_overlay->setGeometry(rect());
    m_overlay->raise();
    connect(this, &QAbstractButton::clicked, this, &MessageImageAttachment::open);
    load();
}

void MessageImageAttachment::setAttachment(const ChatAttachment& attachment) {
    if (attachment == m_attachment) return;
    m_attachment = attachment;
    setAccessibleName(attachment.name);
    m_fallback->setAttachment(attachment);
    load();
}

void MessageImageAttachment::setDownloads(FileDownloadService* downloads) {
    if (downloads == m_downloads) return;
    m_downloads = downloads;
    load();
}

// Compares the resolved source, not the attachment, so a change of name alone does not load the
// picture again. `m_loaded` lets the first call through even when the source is empty: an empty
// source equals the default `m_source`, and the early return would otherwise leave the picture
// untouched.
void MessageImageAttachment::load() {
    const AttachmentImageSource source = attachmentImageSource(m_attachment, m_downloads);
    if (m_loaded && source.url == m_source.url && source.bytes == m_source.bytes) return;
    m_loaded = true;
    m_source = source;
    // A new source gets a fresh try: the icon of an earlier failure goes away first.
    m_fallback->hide();
    m_picture->show();
    if (source.remote()) {
        m_picture->setUrl(source.url);
    } else {
        m_picture->setBytes(source.bytes);
    }
    // Catches a failure already known when the setter returns, without relying on the signal
    // alone.
    if (m_picture->failed()) showFallback();
}

void MessageImageAttachment::showFallback() {
    m_picture->hide();
    m_fallback->show();
}

// Asks isHidden, not isVisible, so the answer is right even while the thumbnail's own window is
// not on screen.
bool MessageImageAttachment::showsFallback() const { return !m_fallback->isHidden(); }

void MessageImageAttachment::open() {
    spawn(showChatImagePreview(this, m_attachment, m_downloads));
}

// Empty because the child widgets do the drawing.
void MessageImageAttachment::paintContent(QPainter&, const KitControlState&) {}

}  // namespace vorlane
