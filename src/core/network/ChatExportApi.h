#pragma once

#include "core/network/dto/ChatExportCreateDto.h"
#include "core/network/dto/ChatExportRecordDto.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace vorlane {

class ApiClient;

// Document exports of conversations: list, create, detail, pin, retry, delete.
class ChatExportApi {
public:
    explicit ChatExportApi(ApiClient& client) : m_client(client) {}

    // The first page of up to 100 exports; records that are not a list give an empty list.
    QCoro::Task<QList<ChatExportRecordDto>> page();
    // `format` is "docx", "md" or "xlsx".
    QCoro::Task<ChatExportCreateDto> create(QString sessionId, QString format);
    QCoro::Task<ChatExportRecordDto> detail(QString id);
    QCoro::Task<> remove(QStringList ids);
    QCoro::Task<> setPinned(QString id, bool pinned);
    QCoro::Task<ChatExportRecordDto> retry(QString id);

private:
    ApiClient& m_client;
};

}  // namespace vorlane
