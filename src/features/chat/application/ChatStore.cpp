/*
 * Looks things up in the shared state and sends the signals for it. Searches are linear and report
 * a miss as -1, null or none, so callers must test the result before using it. announce() reads
 * nothing from the state: a caller changes the state first and then names what it touched.
 */
#include "features/chat/application/ChatStore.h"

#include "features/advisors/AdvisorCatalogue.h"

namespace vorlane {

int ChatStore::findSession(const QString& conversationId) const {
    for (qsizetype i = 0; i < state.sessions.size(); ++i) {
        if (state.sessions.at(i).id == conversationId) return int(i);
    }
    return -1;
}

std::optional<QString> ChatStore::selectedSessionId() const {
    const auto it = state.selectedSessionIds.constFind(state.selectedAdvisorIndex);
    // No entry and an empty entry both mean that the advisor has no open conversation.
    if (it == state.selectedSessionIds.constEnd()) return std::nullopt;
    return *it;
}

int ChatStore::activeSession() const {
    const std::optional<QString> id = selectedSessionId();
    return id ? findSession(*id) : -1;
}

ChatMessageList* ChatStore::messagesOf(const QString& conversationId) {
    const int index = findSession(conversationId);
    // The pointer is borrowed from the session's own list and must not be kept beyond it.
    return index < 0 ? nullptr : state.sessions.at(index).messages.get();
}

qsizetype ChatStore::findMessage(const ChatMessageList& messages, const QString& id) {
    // From the end: the message that changes is mostly the last one.
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        if (messages.at(i).id == id) return i;
    }
    return -1;
}

std::optional<int> ChatStore::advisorIndex(const QString& code) const {
    return vorlane::advisorIndex(state.advisors, code);
}

void ChatStore::announce(int aspects, const QString& conversationId, const QString& messageId) {
    if (aspects & Conversations) Q_EMIT conversationsChanged();
    if (aspects & Shell) Q_EMIT shellChanged();
    // A message id wins over the conversation alone: Shell with "c" and "m" emits shellChanged,
    // messageChanged and changed, while "c" without a message emits messagesReset and changed.
    if (!messageId.isEmpty()) {
        Q_EMIT messageChanged(conversationId, messageId);
    } else if (!conversationId.isEmpty()) {
        Q_EMIT messagesReset(conversationId);
    }
    Q_EMIT changed();
}

void ChatStore::fail(const QString& text) {
    state.errorMessage = text;
    announce(Shell);
}

void ChatStore::clearError() {
    if (!state.errorMessage) return;
    state.errorMessage.reset();
    announce(Shell);
}

}  // namespace vorlane
