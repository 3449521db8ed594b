#pragma once

#include "core/async/SessionScope.h"
#include "core/async/Stream.h"
#include "features/chat/application/ChatAnnouncer.h"
#include "features/chat/domain/ChatRepository.h"
#include "features/chat/domain/ChatSession.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

class ChatConversationList;
class ChatDocumentWatcher;
class ChatShell;

// The messages of the conversations and the turns in them: opening a conversation and loading
// its history, sending a question and folding its streamed reply, stop, retry, deleting a turn
// and confirmation forms. Keeps one reply subscription per conversation; cancelling one takes
// effect at once.
//
// A conversation's messages are a list value that is replaced, never changed while anyone else
// holds it: a copy handed out by messages() stays as it was, whatever the transcript does next.
// Only the first change after a copy was handed out copies the list; a streamed chunk after that
// changes the list held here alone.
class ChatTranscript : public QObject {
    Q_OBJECT

public:
    ChatTranscript(const SessionScope& session, ChatAnnouncer& announcer, ChatShell& shell,
                   ChatConversationList& conversations, ChatDocumentWatcher& documents,
                   std::shared_ptr<ChatHistoryRepository> history,
                   std::shared_ptr<ChatReplyRepository> replies,
                   std::shared_ptr<ChatFormRepository> forms, QObject* parent = nullptr);
    ~ChatTranscript() override;

    // The open conversation of the selected advisor when it is in the list.
    std::optional<QString> activeConversationId() const;
    // The active conversation's messages; empty without one.
    ChatMessageList messages() const;
    ChatMessageList messages(const QString& conversationId) const {
        return m_state.messages.value(conversationId);
    }
    // One message, found by conversation and id. The copy is cheap and may be kept: its text
    // shares its characters with the conversation's message.
    std::optional<ChatMessage> message(const QString& conversationId,
                                       const QString& messageId) const;
    // An answer of the active conversation is being written.
    bool isGenerating() const;
    bool isGenerating(const QString& conversationId) const;
    bool isLoadingHistory(const QString& conversationId) const {
        return m_state.loadingHistories.contains(conversationId);
    }
    bool isHistoryLoaded(const QString& conversationId) const {
        return m_state.loadedHistories.contains(conversationId);
    }
    // The last load of the conversation's history failed ("聊天记录加载失败"): its messages are
    // not what is stored. Cleared when it is loaded again.
    bool isHistoryFailed(const QString& conversationId) const {
        return m_state.failedHistories.contains(conversationId);
    }
    int messageSeed() const { return m_messageSeed; }

    // Opens a conversation and starts loading its history without waiting.
    void openHistory(const QString& conversationId);
    void openProjectHistory(const QString& assistantType, const QString& conversationId,
                            const QString& title);

    // Sends a question in the active conversation (created when there is none) and folds the
    // streamed reply into its answer.
    void send(const QString& text, const QList<ChatAttachment>& attachments = {});
    // Ends the active conversation's reply at once; its generating answer becomes stopped.
    QCoro::Task<> stop();
    // Replaces an answer by a new one streamed for the message before it.
    void retryMessage(const QString& messageId);
    // Deletes a question with its answer, on the server first.
    QCoro::Task<> deleteTurn(QString messageId);
    // Submits a confirmation form and inserts its result after the form's message.
    QCoro::Task<ChatFunctionResult> submitFunction(QString functionName, QString messageId,
                                                   boost::json::object values);

    // Replaces one message by `change` applied to it; false when there is no such message.
    bool updateMessage(const QString& conversationId, const QString& messageId,
                       const std::function<ChatMessage(ChatMessage)>& change);
    // Ends the conversation's reply at once when an answer of it is being written, and marks its
    // generating answers stopped.
    void stopReply(const QString& conversationId);
    // Drops the messages of a conversation that left the list.
    void forget(const QString& conversationId);
    // Drops every conversation's messages: each history is loaded again when opened.
    void forgetMessages();
    // The messages a fresh session starts with.
    void reset(const QList<ChatSessionSeed>& seeds);
    // Cancels every reply.
    void stopAll();

Q_SIGNALS:
    // A conversation's messages were replaced, added or removed, or its history loading changed.
    void messagesReset(const QString& conversationId);
    // One message was replaced (a streamed chunk, the end of an answer, a document state).
    void messageChanged(const QString& conversationId, const QString& messageId);

private:
    struct State {
        QHash<QString, ChatMessageList> messages;
        QSet<QString> loadedHistories;
        QSet<QString> loadingHistories;
        QSet<QString> failedHistories;
    };

    QCoro::Task<> loadHistory(QString conversationId);
    // The active conversation, created and opened when there is none.
    QString ensureActiveConversation(const QString& titleSource);
    void listenReply(const QString& conversationId, int n, Stream<ChatReplyChunk> stream,
                     bool retried);
    // Folds a chunk into "assistant-" + n; `retried` gives its record id to the message before
    // the answer instead of to "user-" + n.
    void handleChunk(const QString& conversationId, int n, const ChatReplyChunk& chunk,
                     bool retried);
    void finishTurn(const QString& conversationId, int n, MessagePhase phase,
                    std::optional<QString> failureMessage = std::nullopt);
    void applyRoutedAdvisor(const QString& conversationId, const std::optional<QString>& code);
    void cancelReply(const QString& conversationId);
    // Marks the conversation's generating answers stopped; true when there was one.
    bool markGeneratingStopped(const QString& conversationId);
    // Drops the given conversations' messages and announces each that had some.
    void dropMessages(QHash<QString, ChatMessageList> dropped);
    void announceReset(const QString& conversationId) {
        m_announcer.announce(this, 0, conversationId, {},
                             [this, conversationId] { Q_EMIT messagesReset(conversationId); });
    }
    void announceMessage(const QString& conversationId, const QString& messageId) {
        m_announcer.announce(this, 1, conversationId, messageId, [this, conversationId, messageId] {
            Q_EMIT messageChanged(conversationId, messageId);
        });
    }

    const SessionScope& m_session;
    ChatAnnouncer& m_announcer;
    ChatShell& m_shell;
    ChatConversationList& m_conversations;
    ChatDocumentWatcher& m_documents;
    std::shared_ptr<ChatHistoryRepository> m_history;
    std::shared_ptr<ChatReplyRepository> m_replies;
    std::shared_ptr<ChatFormRepository> m_forms;
    State m_state;
    QHash<QString, std::shared_ptr<Subscription>> m_replySubscriptions;
    // When the question of each conversation's running reply was sent.
    QHash<QString, QDateTime> m_replySentAt;
    int m_messageSeed = 0;
};

}  // namespace vorlane
