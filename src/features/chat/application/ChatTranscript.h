#pragma once

#include "core/async/Stream.h"
#include "features/chat/application/ChatStore.h"
#include "features/chat/domain/ChatRepository.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

class ChatDocumentWatcher;
class ChatShell;

// The messages of the conversations and the turns in them: opening a conversation and loading
// its history, sending a question and folding its streamed reply, stop, retry, deleting a turn
// and confirmation forms. Keeps one reply subscription per conversation; cancelling one takes
// effect at once.
class ChatTranscript {
public:
    ChatTranscript(ChatStore& store, ChatShell& shell, ChatDocumentWatcher& documents,
                   std::shared_ptr<ChatHistoryRepository> history,
                   std::shared_ptr<ChatReplyRepository> replies,
                   std::shared_ptr<ChatFormRepository> forms);
    ~ChatTranscript();

    // The active conversation's messages; empty without one.
    QList<ChatMessage> messages() const;
    // One message, found by conversation and id. The copy is cheap and may be kept: its text
    // shares its characters with the conversation's message.
    std::optional<ChatMessage> message(const QString& conversationId,
                                       const QString& messageId) const;
    bool isGenerating() const;
    int messageSeed() const { return m_messageSeed; }

    // Opens a conversation and starts loading its history without waiting.
    void openHistory(const QString& conversationId);
    void openProjectHistory(const QString& assistantType, const QString& conversationId,
                            const QString& title);

    void send(const QString& text, const QList<ChatAttachment>& attachments);
    QCoro::Task<> stop();
    void retryMessage(const QString& messageId);
    QCoro::Task<> deleteTurn(QString messageId);
    QCoro::Task<ChatFunctionResult> submitFunction(QString functionName, QString messageId,
                                                   boost::json::object values);

    // Ends the conversation's reply at once; nothing more of it is folded in.
    void cancelReply(const QString& conversationId);
    // Marks the conversation's generating answers stopped, without announcing it.
    void markGeneratingStopped(const QString& conversationId);
    // Cancels every reply.
    void stopAll();

private:
    QCoro::Task<> loadHistory(QString conversationId);
    int ensureActiveSession(const QString& titleSource, bool& created);
    void listenReply(const QString& conversationId, int n, Stream<ChatReplyChunk> stream,
                     bool retried);
    // Folds a chunk into "assistant-" + n; `retried` gives its record id to the message before
    // the answer instead of to "user-" + n.
    void handleChunk(const QString& conversationId, int n, const ChatReplyChunk& chunk,
                     bool retried);
    void finishTurn(const QString& conversationId, int n, MessagePhase phase,
                    std::optional<QString> failureMessage = std::nullopt);
    // The aspects a routed advisor changed (conversations, selection, notice), or 0.
    int applyRoutedAdvisor(const QString& conversationId, const std::optional<QString>& code);

    ChatStore& m_store;
    ChatShell& m_shell;
    ChatDocumentWatcher& m_documents;
    std::shared_ptr<ChatHistoryRepository> m_history;
    std::shared_ptr<ChatReplyRepository> m_replies;
    std::shared_ptr<ChatFormRepository> m_forms;
    QHash<QString, std::shared_ptr<Subscription>> m_replySubscriptions;
    // When the question of each conversation's running reply was sent.
    QHash<QString, QDateTime> m_replySentAt;
    int m_messageSeed = 0;
};

}  // namespace vorlane
