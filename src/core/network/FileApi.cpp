/*
 * Uploads bytes as a multipart file and extracts the stored file's address from the answer. The
 * avatar and chat forms both go through the general upload with their own directory and type, then
 * accept either a bare text or an object as the payload. When neither yields a usable address they
 * throw a FormatException, so a caller that gets a result has a non-empty address.
 */
#include "core/network/FileApi.h"

#include "core/errors/VorlaneError.h"
#include "core/json/Json.h"
#include "core/network/ApiClient.h"
#include "core/network/ApiEnvelope.h"
#include "core/network/dto/DtoFields.h"
#include "core/text/Text.h"

namespace vorlane {

QCoro::Task<boost::json::value> FileApi::upload(QByteArray bytes, QString dir, QString fileName,
                                                QString type) {
    QueryMap query;
    query.emplace_back(QStringLiteral("dir"), json::fromQString(dir));
    query.emplace_back(QStringLiteral("type"), json::fromQString(type));
    // The name is sent twice, in the query and with the multipart file, so it is copied here and
    // not moved.
    query.emplace_back(QStringLiteral("fileName"), json::fromQString(fileName));
    const auto answer = co_await m_client.postMultipartFile(
        QStringLiteral("/sys-file/upload/url"), std::move(bytes), fileName, std::move(query));
    co_return unwrapApiData(answer);
}

// Blanks are trimmed before the test for emptiness: " a.png " is returned as "a.png", while a
// payload of blanks alone falls through to the exception at the end.
QCoro::Task<QString> FileApi::uploadAvatar(QByteArray bytes, QString fileName) {
    const boost::json::value payload = co_await upload(
        std::move(bytes), QStringLiteral("avatars"), std::move(fileName), QStringLiteral("image"));
    if (const auto* s = payload.if_string()) {
        const QString url = text::trim(json::toQString(*s));
        if (!url.isEmpty()) co_return url;
    } else if (const auto* object = payload.if_object()) {
        const QString url = text::trim(dto::textElse(*object, "url", "fileUrl"));
        if (!url.isEmpty()) co_return url;
    }
    throw FormatException(QStringLiteral("Upload response did not contain an avatar URL."));
}

// The flag picks directory and type together, so the two must stay in step. The file name is
// passed on as a copy because it is needed again after the upload as the attachment's name.
QCoro::Task<UploadedChatFile> FileApi::uploadForChat(QByteArray bytes, QString fileName,
                                                     bool isImage) {
    const boost::json::value payload = co_await upload(
        std::move(bytes), isImage ? QStringLiteral("chat/images") : QStringLiteral("chat/files"),
        fileName, isImage ? QStringLiteral("image") : QStringLiteral("file"));
    if (const auto* s = payload.if_string()) {
        // Kept as sent; only an empty address counts as none.
        const QString url = json::toQString(*s);
        // A bare text carries no id, hence the nullopt, and the name can only be the caller's.
        if (!url.isEmpty()) co_return UploadedChatFile{fileName, url, std::nullopt};
    } else if (const auto* object = payload.if_object()) {
        const QString url = dto::textElse(*object, "url", "fileUrl");
        if (!url.isEmpty()) {
            // A name in the answer takes precedence over the one the caller gave.
            co_return UploadedChatFile{dto::optText(*object, "name").value_or(fileName), url,
                                       dto::optText(*object, "id")};
        }
    }
    throw FormatException(QStringLiteral("Upload response did not contain a file URL."));
}

}  // namespace vorlane
