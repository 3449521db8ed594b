#pragma once

#include "features/chat/domain/ChatMessage.h"
#include "features/chat/presentation/ChatMessageCallbacks.h"

#include <QWidget>

namespace vorlane {

class ActionRow;
class ChatMessageAttachments;
class FileDownloadService;
class UserBubble;

// A message of the user, right-aligned, at most 72% of the window wide: its attachments, the
// text in a bubble, and an action row with copy and delete aligned to the end.
class UserMessage : public QWidget {
    Q_OBJECT

public:
    static constexpr double maxWidthShare = 0.72;

    UserMessage(FileDownloadService* downloads, ChatMessageCallbacks callbacks,
                QWidget* parent = nullptr);

    void setMessage(const ChatMessage& message);
    void setCasting(bool casting);
    // The widest the column may be: 72% of the window's width.
    int maxColumnWidth() const;

    UserBubble* bubble() const { return m_bubble; }
    ActionRow* actions() const { return m_actions; }
    ChatMessageAttachments* attachments() const { return m_attachments; }

protected:
    bool event(QEvent* event) override;

private:
    void applyWidth();
    void sync();

    FileDownloadService* m_downloads;
    ChatMessageCallbacks m_callbacks;
    ChatMessage m_message;
    bool m_casting = false;
    QWidget* m_column;
    ChatMessageAttachments* m_attachments = nullptr;
    QWidget* m_attachmentsGap;
    UserBubble* m_bubble;
    ActionRow* m_actions;
};

}  // namespace vorlane
