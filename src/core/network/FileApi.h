#pragma once

#include "core/network/dto/UploadedChatFile.h"

#include <QByteArray>
#include <QString>
#include <boost/json.hpp>

#include <qcoro/qcorotask.h>

namespace vorlane {

class ApiClient;

// File uploads: the general form and the avatar and chat-attachment forms.
class FileApi {
public:
    explicit FileApi(ApiClient& client) : m_client(client) {}

    // The unwrapped answer: the stored file's address as a text, or an object carrying it.
    QCoro::Task<boost::json::value> upload(QByteArray bytes, QString dir, QString fileName,
                                           QString type);
    // The avatar's address, trimmed.
    QCoro::Task<QString> uploadAvatar(QByteArray bytes, QString fileName);
    QCoro::Task<UploadedChatFile> uploadForChat(QByteArray bytes, QString fileName, bool isImage);

private:
    ApiClient& m_client;
};

}  // namespace vorlane
