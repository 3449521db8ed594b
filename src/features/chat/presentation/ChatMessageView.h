#pragma once

#include "features/chat/domain/ChatMessage.h"
#include "features/chat/presentation/ChatMessageCallbacks.h"

#include <QWidget>

namespace vorlane {

class AssistantMessage;
class FileDownloadService;
class UserMessage;

// One message of the open conversation: the user's bubble for a message of role user, the
// assistant's answer for every other. Updates in place: a streamed chunk never rebuilds it.
class ChatMessageView : public QWidget {
    Q_OBJECT

public:
    ChatMessageView(FileDownloadService* downloads, ChatMessageCallbacks callbacks,
                    QWidget* parent = nullptr);

    void setMessage(const ChatMessage& message);  // in place; a chunk never rebuilds widgets
    void setCasting(bool casting);

    // The form in use (the other one is null).
    UserMessage* userMessage() const { return m_user; }
    AssistantMessage* assistantMessage() const { return m_assistant; }

private:
    FileDownloadService* m_downloads;
    ChatMessageCallbacks m_callbacks;
    bool m_casting = false;
    UserMessage* m_user = nullptr;
    AssistantMessage* m_assistant = nullptr;
};

}  // namespace vorlane
