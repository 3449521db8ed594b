#pragma once

#include "features/chat/domain/ChatRepository.h"

#include <chrono>

namespace vorlane {

// The demonstration repository: three built-in conversations that belong to no user, canned
// replies streamed piece by piece, no list or history to load, the built-in roster, and writes
// that do nothing. Nothing is sent anywhere.
class MockChatRepository final : public ChatRepository {
public:
    // The waits before the first piece (and before a transcript) and between pieces.
    explicit MockChatRepository(
        std::chrono::milliseconds firstDelay = std::chrono::milliseconds(900),
        std::chrono::milliseconds pieceDelay = std::chrono::milliseconds(105));

    bool holdsUserData() const override { return false; }
    QList<ChatSessionSeed> initialSessions() const override { return originalConversations(); }
    // "chat-" and the next number after `seed`.
    QString newConversationId(int& seed) override;
    std::optional<QCoro::Task<QList<ChatSessionSummary>>> loadSessions() override {
        return std::nullopt;
    }
    std::optional<QCoro::Task<QList<ChatHistoryItem>>> loadHistory(QString) override {
        return std::nullopt;
    }
    QCoro::Task<> renameSession(QString conversationId, QString title) override;
    QCoro::Task<> renameSessionById(QString remoteId, QString title) override;
    QCoro::Task<> setSessionPinned(QString remoteId, bool pinned) override;
    QCoro::Task<> sortSession(QString currentId, QString targetId, QString position) override;
    QCoro::Task<> deleteSession(QString conversationId) override;
    QCoro::Task<> deleteRecord(QString recordId) override;
    std::optional<QCoro::Task<QList<AgentDto>>> loadAgents() override { return std::nullopt; }
    Stream<ChatReplyChunk> streamReply(ChatRequest request) override;
    QCoro::Task<QString> transcribeAudio(QByteArray bytes) override;
    QCoro::Task<QString> synthesizeSpeech(QString text, QString voice) override;
    QCoro::Task<QString> loadChart(QString chartId) override;
    QCoro::Task<ChatFunctionResult> submitFunction(QString functionName,
                                                   boost::json::object values) override;

    // The pieces of the canned answer to `message`.
    static QStringList cannedAnswer(const QString& message);
    // The built-in conversations, each with a list of messages of its own.
    static QList<ChatSessionSeed> originalConversations();

private:
    std::chrono::milliseconds m_firstDelay;
    std::chrono::milliseconds m_pieceDelay;
};

}  // namespace vorlane
