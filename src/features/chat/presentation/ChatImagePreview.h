#pragma once

#include "core/async/SessionScope.h"
#include "features/chat/domain/ChatAttachment.h"
#include "ui/widgets/ImagePreview.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace vorlane {

class FileDownloadService;

// The shared picture viewer over one attachment: it loads the picture (held bytes, the
// downloads' cache or its address) and shows the attachment's file-type icon when it cannot.
class ChatImagePreview : public ImagePreview {
    Q_OBJECT

public:
    ChatImagePreview(const ChatAttachment& attachment, FileDownloadService* downloads,
                     std::function<void()> onClose, QWidget* parent = nullptr);
    ~ChatImagePreview() override;

    const ChatAttachment& attachment() const { return m_attachment; }

Q_SIGNALS:
    void pictureLoaded();

private:
    QCoro::Task<> loadPicture();

    ChatAttachment m_attachment;
    FileDownloadService* m_downloads;
    SessionScope m_session;
};

// Shows the viewer over the whole window of `anyWidgetInWindow` as a modal layer that fades in
// and out (black once shown) and does not close on a click; completes once it has closed.
QCoro::Task<> showChatImagePreview(QWidget* anyWidgetInWindow, ChatAttachment attachment,
                                   FileDownloadService* downloads);

}  // namespace vorlane
