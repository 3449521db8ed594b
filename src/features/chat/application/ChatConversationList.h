#pragma once

#include "features/chat/application/ChatStore.h"
#include "features/chat/domain/ChatRepository.h"

#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

class ChatTranscript;

// The conversation list: loading it, rename, pin, drag order, delete, and the server's session
// ids of the conversations.
class ChatConversationList {
public:
    ChatConversationList(ChatStore& store, ChatTranscript& transcript,
                         std::shared_ptr<ChatHistoryRepository> history)
        : m_store(store), m_transcript(transcript), m_history(std::move(history)) {}

    QCoro::Task<> loadSessions();
    QCoro::Task<> renameHistory(QString conversationId, QString title);
    QCoro::Task<> deleteHistory(QString conversationId);
    QCoro::Task<> toggleHistoryPinned(QString conversationId);
    // A drag in the conversation list; `newIndex` counts the dragged row as still in place.
    QCoro::Task<> reorderHistory(int oldIndex, int newIndex);
    // The conversation's server session id, looked up in the conversation list when not yet
    // known; none without a list.
    QCoro::Task<std::optional<QString>> databaseIdFor(QString conversationId);

private:
    ChatStore& m_store;
    ChatTranscript& m_transcript;
    std::shared_ptr<ChatHistoryRepository> m_history;
};

}  // namespace vorlane
