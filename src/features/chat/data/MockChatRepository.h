#pragma once

#include "features/chat/domain/ChatRepository.h"

#include <chrono>

namespace vorlane {

// The demonstration repository: canned replies streamed piece by piece, empty lists, and writes
// that do nothing. Nothing is sent anywhere.
class MockChatRepository final : public ChatRepository {
public:
    // The waits before the first piece (and before a transcript) and between pieces.
    explicit MockChatRepository(
        std::chrono::milliseconds firstDelay = std::chrono::milliseconds(900),
        std::chrono::milliseconds pieceDelay = std::chrono::milliseconds(105));

    bool isLocal() const override { return true; }
    QCoro::Task<QList<ChatSessionSummary>> loadSessions() override;
    QCoro::Task<QList<ChatHistoryItem>> loadHistory(QString conversationId) override;
    QCoro::Task<> renameSession(QString conversationId, QString title) override;
    QCoro::Task<> deleteSession(QString conversationId) override;
    QCoro::Task<> deleteRecord(QString recordId) override;
    Stream<ChatReplyChunk> streamReply(ChatRequest request) override;
    QCoro::Task<QString> transcribeAudio(QByteArray bytes) override;
    QCoro::Task<QString> synthesizeSpeech(QString text, QString voice) override;
    QCoro::Task<QString> loadChart(QString chartId) override;
    QCoro::Task<ChatFunctionResult> submitFunction(QString functionName,
                                                   boost::json::object values) override;

    // The pieces of the canned answer to `message`.
    static QStringList cannedAnswer(const QString& message);

private:
    std::chrono::milliseconds m_firstDelay;
    std::chrono::milliseconds m_pieceDelay;
};

}  // namespace vorlane
