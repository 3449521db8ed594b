/*
 * Loads one attachment's picture in the background while the viewer is already on screen. The
 * constructor sets up the icon fallback and the loading state before it starts the load, so there
 * is something to show from the first frame. The load ends in the picture or in the failed state,
 * unless the viewer goes away first.
 */
#include "features/chat/presentation/ChatImagePreview.h"

#include "core/async/Spawn.h"
#include "features/chat/presentation/AttachmentIcon.h"
#include "features/chat/presentation/MessageImageAttachment.h"
#include "ui/kit/KitSpinner.h"
#include "ui/widgets/InteractiveScale.h"

#include <QApplication>
#include <QScreen>

#include <utility>

namespace vorlane {

namespace {

// The picture is decoded at up to this many device pixels on its longer edge.
constexpr int kMaxPreviewDecodeEdge = 4096;

}  // namespace

ChatImagePreview::ChatImagePreview(const ChatAttachment& attachment, FileDownloadService* downloads,
                                   std::function<void()> onClose, QWidget* parent)
    : ImagePreview(std::move(onClose), parent), m_attachment(attachment), m_downloads(downloads) {
    setObjectName(QStringLiteral("chat-image-preview"));
    setAccessibleName(attachment.name);
    closeButton()->setObjectName(QStringLiteral("chat-image-preview-close"));
    spinner()->setObjectName(QStringLiteral("chat-image-preview-loading"));
    auto* icon = new AttachmentIcon(attachment);
    icon->setObjectName(QStringLiteral("chat-image-preview-icon"));
    setFallback(icon);
    setLoading(true);
    spawn(loadPicture());
}

ChatImagePreview::~ChatImagePreview() = default;

// Runs detached from the constructor, so the viewer can be destroyed while the picture is still
// loading.
QCoro::Task<> ChatImagePreview::loadPicture() {
    const auto guard = m_session.guard();
    QSize target(1920, 1080);
    if (const QScreen* screen = QApplication::primaryScreen())
        target = screen->size() * screen->devicePixelRatio();
    // Room for zooming in.
    target = (target * 2).boundedTo(QSize(kMaxPreviewDecodeEdge, kMaxPreviewDecodeEdge));
    // The target is twice the screen in device pixels, each side capped on its own: 1920x1080 at
    // ratio 1 asks for 3840x2160, while 2560x1440 at ratio 2 would be 10240x5760 and becomes
    // 4096x4096.
    QImage image =
        co_await loadAttachmentImage(m_attachment, m_downloads, target, PictureFit::contain);
    // Past the await no member may be touched before this check, since the session ends with the
    // viewer.
    if (!guard) co_return;
    if (image.isNull()) {
        setFailed(true);
        update();
        co_return;
    }
    setImage(std::move(image));
    Q_EMIT pictureLoaded();
}

QCoro::Task<> showChatImagePreview(QWidget* anyWidgetInWindow, ChatAttachment attachment,
                                   FileDownloadService* downloads) {
    if (!anyWidgetInWindow) co_return;
    co_await showImagePreview(anyWidgetInWindow, new ChatImagePreview(attachment, downloads, {}));
}

}  // namespace vorlane
