#pragma once

#include "core/async/SessionScope.h"
#include "features/advisors/Advisor.h"
#include "features/chat/domain/ChatSession.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace vorlane {

// What the chat engine holds for the signed-in user; reset in one assignment at sign-out.
struct ChatSessionState {
    QList<Advisor> advisors;
    int selectedAdvisorIndex = 0;
    QList<ChatSession> sessions;
    // The open conversation of each advisor; none for a new, empty chat.
    QMap<int, std::optional<QString>> selectedSessionIds;
    QSet<QString> loadedHistories;
    QSet<QString> loadingHistories;
    bool loadingSessions = false;
    std::optional<QString> errorMessage;
    std::optional<QString> noticeMessage;
};

// The state the parts of the chat controller share, the session their coroutines guard
// themselves with, and the signals that say what changed. A part changes the state and then
// announces the change at once.
class ChatStore : public QObject {
    Q_OBJECT

public:
    // What one change touched.
    enum Aspect { Conversations = 1, Shell = 2 };

    explicit ChatStore(QObject* parent = nullptr) : QObject(parent) {}

    ChatSessionState state;
    SessionScope session;

    // Index into state.sessions, or -1.
    int findSession(const QString& conversationId) const;
    std::optional<QString> selectedSessionId() const;
    // The open conversation of the selected advisor: an index into state.sessions, or -1.
    int activeSession() const;
    // The conversation's messages (shared by every copy of it), or null.
    ChatMessageList* messagesOf(const QString& conversationId);
    // The position of the message with `id`, or -1.
    static qsizetype findMessage(const ChatMessageList& messages, const QString& id);
    std::optional<int> advisorIndex(const QString& code) const;

    // Emits the keyed signals of a change, then changed(): the aspects, then one message
    // (`messageId` given) or a conversation's messages (`conversationId` alone).
    void announce(int aspects, const QString& conversationId = QString(),
                  const QString& messageId = QString());
    void announceMessage(const QString& conversationId, const QString& messageId) {
        announce(0, conversationId, messageId);
    }
    void announceMessages(const QString& conversationId) { announce(0, conversationId); }
    // Sets the error text and announces it.
    void fail(const QString& text);
    // Clears the error text; announced only when there was one.
    void clearError();
    // Clears the error text without announcing it: Shell when there was one (for announce), else 0.
    int dropError() {
        if (!state.errorMessage) return 0;
        state.errorMessage.reset();
        return Shell;
    }

Q_SIGNALS:
    void conversationsChanged();
    void messagesReset(const QString& conversationId);
    void messageChanged(const QString& conversationId, const QString& messageId);
    void shellChanged();
    // After each of the above, once per change.
    void changed();
};

}  // namespace vorlane
