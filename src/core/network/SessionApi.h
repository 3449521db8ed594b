#pragma once

#include "core/network/dto/ChatAttachmentDto.h"
#include "core/network/dto/SessionRecordDto.h"
#include "core/network/dto/SessionSummaryDto.h"

#include <QList>
#include <QString>
#include <boost/json.hpp>

#include <qcoro/qcorotask.h>

namespace vorlane {

class ApiClient;

// Conversations: the list, their records and attachments, renaming, pinning, order, deletion.
// Lists are the first page only.
class SessionApi {
public:
    explicit SessionApi(ApiClient& client) : m_client(client) {}

    // The first page of up to 100 conversations, as the server sends it.
    QCoro::Task<boost::json::object> page();
    // The conversations of page() that have a conversation id, in the server's order.
    QCoro::Task<QList<SessionSummaryDto>> list();
    // The first page of up to 200 records of one conversation.
    QCoro::Task<boost::json::object> history(QString conversationId);
    QCoro::Task<QList<SessionRecordDto>> records(QString conversationId);
    // Up to 200 attachments of one conversation.
    QCoro::Task<QList<ChatAttachmentDto>> attachments(QString conversationId);
    QCoro::Task<> rename(QString conversationId, QString sessionName);
    // Renames by the server's record id.
    QCoro::Task<> renameById(QString id, QString customName);
    QCoro::Task<> setPinned(QString id, bool pinned);
    // Moves `currentId` "before" or "after" `targetId`.
    QCoro::Task<> sort(QString currentId, QString targetId, QString position);
    QCoro::Task<> deleteSession(QString conversationId);
    QCoro::Task<> deleteRecord(QString recordId);

private:
    ApiClient& m_client;
};

}  // namespace vorlane
