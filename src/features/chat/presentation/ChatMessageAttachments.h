#pragma once

#include "core/files/FileDownloadService.h"
#include "core/files/FilePlatform.h"
#include "features/chat/domain/ChatAttachment.h"
#include "features/chat/presentation/AttachmentIcon.h"
#include "features/chat/presentation/ChatImagePreview.h"
#include "features/chat/presentation/MessageFileAttachment.h"
#include "ui/widgets/KeyedRows.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

namespace vorlane {

class AttachmentFlowLayout;

// The attachments of one message: pictures as thumbnails that open the full-window preview,
// other files as cards, flowing in rows with 8 px between items and rows, hugging the end edge
// under the user's messages and the start edge under answers. Without attachments it is hidden
// and takes no space.
class ChatMessageAttachments : public QWidget {
    Q_OBJECT

public:
    static constexpr int gap = 8;

    explicit ChatMessageAttachments(QWidget* parent = nullptr);
    ~ChatMessageAttachments() override;

    // Updates in place: one keyed child per attachment id; a card keeps its opening/saving
    // state when its attachment is replaced.
    void setAttachments(const QList<ChatAttachment>& attachments, bool alignEnd,
                        FileDownloadService* downloads,
                        std::function<void(const QString& exportId)> onRetryExport);
    // Where local files open; null (the default) means the system's.
    void setFilePlatform(std::shared_ptr<FilePlatform> platform);

    // The attachment ids in the order shown.
    QStringList keys() const { return m_ids; }
    // The child showing an attachment (a MessageFileAttachment or a MessageImageAttachment).
    QWidget* item(const QString& id) const;
    bool alignEnd() const { return m_alignEnd; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    // What one child shows; the downloads it reads are part of it.
    struct Shown {
        ChatAttachment attachment;
        FileDownloadService* downloads = nullptr;
        bool operator==(const Shown&) const = default;
    };
    // An attachment's child is keyed by its kind too: a new kind makes a new child.
    static QString rowKey(const QString& id, ChatAttachmentKind kind);

    AttachmentFlowLayout* m_layout;
    KeyedReconcile<Shown, QWidget> m_core;
    QStringList m_ids;
    std::function<void(const QString&)> m_onRetryExport;
    bool m_alignEnd = false;
    std::shared_ptr<FilePlatform> m_platform;
};

}  // namespace vorlane
