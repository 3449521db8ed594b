/*
 * Hosts a single child, the user's bubble or the assistant's answer, and passes it each message
 * and the casting flag. The child is made by the first setMessage and replaced when a later
 * message needs the other form. Before that the view is empty and setCasting only stores its flag.
 */
#include "features/chat/presentation/ChatMessageView.h"

#include "features/chat/presentation/AssistantMessage.h"
#include "features/chat/presentation/UserMessage.h"

#include <QVBoxLayout>

namespace vorlane {

ChatMessageView::ChatMessageView(FileDownloadService* downloads, ChatMessageCallbacks callbacks,
                                 QWidget* parent)
    : QWidget(parent), m_downloads(downloads), m_callbacks(std::move(callbacks)) {
    setObjectName(QStringLiteral("chat-message"));
    // It paints nothing itself: a streamed answer growing it repaints only what its parts change.
    setAttribute(Qt::WA_StaticContents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void ChatMessageView::setMessage(const ChatMessage& message) {
    const bool user = message.role == MessageRole::user;
    if (user && !m_user) {
        // deleteLater keeps the old child alive until control returns to the event loop, so it is
        // hidden at once and its pointer cleared to keep later calls off it.
        if (m_assistant) {
            m_assistant->hide();
            m_assistant->deleteLater();
            m_assistant = nullptr;
        }
        m_user = new UserMessage(m_downloads, m_callbacks, this);
        // A new child has missed earlier setCasting calls, so it takes the stored flag before its
        // first message.
        m_user->setCasting(m_casting);
        layout()->addWidget(m_user);
    } else if (!user && !m_assistant) {
        if (m_user) {
            m_user->hide();
            m_user->deleteLater();
            m_user = nullptr;
        }
        m_assistant = new AssistantMessage(m_downloads, m_callbacks, this);
        m_assistant->setCasting(m_casting);
        layout()->addWidget(m_assistant);
    }
    if (m_user) m_user->setMessage(message);
    if (m_assistant) m_assistant->setMessage(message);
}

void ChatMessageView::setCasting(bool casting) {
    m_casting = casting;
    if (m_user) m_user->setCasting(casting);
    if (m_assistant) m_assistant->setCasting(casting);
}

}  // namespace vorlane
