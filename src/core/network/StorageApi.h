#pragma once

#include "core/network/dto/StorageFileDto.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>
#include <optional>

namespace vorlane {

class ApiClient;

// The user's material library of reference pictures and clips.
class StorageApi {
public:
    explicit StorageApi(ApiClient& client) : m_client(client) {}

    // Up to 50 files, of one type when `fileType` is not blank.
    QCoro::Task<QList<StorageFileDto>> files(std::optional<QString> fileType = std::nullopt);
    // Registers a file uploaded before; built from the sent fields when the answer has no record.
    QCoro::Task<StorageFileDto> create(QString fileName, qint64 fileSize, QString fileType,
                                       QString fileUrl);
    // Fails only on transport and HTTP failures; the answer's envelope is not looked at.
    QCoro::Task<> remove(QString id);

private:
    ApiClient& m_client;
};

}  // namespace vorlane
