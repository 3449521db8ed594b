#pragma once

#include "core/config/BackendConfig.h"
#include "core/network/dto/ChatAttachmentDto.h"
#include "core/network/dto/ChatExportRecordDto.h"
#include "core/network/dto/CompletionEvent.h"
#include "features/chat/domain/ChatRepository.h"

#include <QList>

namespace vorlane {

class BackendServices;

// The chat repository over the backend services. Stateless; every service failure reaches the
// caller except that of a conversation's attachment list while loading its history.
class ApiChatRepository final : public ChatRepository, public ChatExportTaskRepository {
public:
    explicit ApiChatRepository(BackendServices& services) : m_services(services) {}

    bool holdsUserData() const override { return true; }
    QList<ChatSessionSeed> initialSessions() const override { return {}; }
    // A new unique id; `seed` stays.
    QString newConversationId(int& seed) override;
    std::optional<QCoro::Task<QList<ChatSessionSummary>>> loadSessions() override;
    std::optional<QCoro::Task<QList<ChatHistoryItem>>> loadHistory(QString conversationId) override;
    QCoro::Task<> renameSession(QString conversationId, QString title) override;
    QCoro::Task<> renameSessionById(QString remoteId, QString title) override;
    QCoro::Task<> setSessionPinned(QString remoteId, bool pinned) override;
    QCoro::Task<> sortSession(QString currentId, QString targetId, QString position) override;
    QCoro::Task<> deleteSession(QString conversationId) override;
    QCoro::Task<> deleteRecord(QString recordId) override;
    std::optional<QCoro::Task<QList<AgentDto>>> loadAgents() override;
    // Uploads the attachments, opens the advisor's reply stream and turns its events into chunks.
    // Cancelling stops the delivery at once; a cancel during the uploads or while the reply
    // stream opens still lets the question be posted once the stream has connected.
    Stream<ChatReplyChunk> streamReply(ChatRequest request) override;
    QCoro::Task<QString> transcribeAudio(QByteArray bytes) override;
    QCoro::Task<QString> synthesizeSpeech(QString text, QString voice) override;
    QCoro::Task<QString> loadChart(QString chartId) override;
    QCoro::Task<ChatFunctionResult> submitFunction(QString functionName,
                                                   boost::json::object values) override;
    QCoro::Task<std::optional<ChatAttachment>> loadExportTask(QString exportId) override;
    QCoro::Task<std::optional<ChatAttachment>> retryExportTask(QString exportId) override;

    // The generated-document attachment that describes an export record.
    static ChatAttachment exportAttachment(const ChatExportRecordDto& record,
                                           const BackendConfig& config);

    // A record's details with its attachments merged into "files" and "images"; unchanged when
    // there are none. Fails when one of the two keys holds something other than a list.
    static boost::json::object mergeAttachments(const boost::json::object& details,
                                                const QList<ChatAttachmentDto>& attachments);

    // The chunk of one reply event, or none when the event carries nothing.
    static std::optional<ChatReplyChunk> chunkFromEvent(const CompletionEvent& event,
                                                        const BackendConfig& config);

private:
    QCoro::Task<QList<ChatSessionSummary>> sessionList();
    QCoro::Task<QList<ChatHistoryItem>> storedHistory(QString conversationId);

    BackendServices& m_services;
};

}  // namespace vorlane
