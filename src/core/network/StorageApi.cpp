/*
 * Each call is a coroutine that builds a query, body or path, awaits one request through the
 * shared ApiClient and, except for removal, turns the unwrapped answer into StorageFileDto values.
 * Those values are built with a media resolver made from the client's configuration. The client is
 * held by reference, so it has to outlive calls still waiting for their answer.
 */
#include "core/network/StorageApi.h"

#include "core/json/Json.h"
#include "core/network/ApiClient.h"
#include "core/network/ApiEnvelope.h"
#include "core/network/ApiPath.h"
#include "core/text/Text.h"

namespace vorlane {

QCoro::Task<QList<StorageFileDto>> StorageApi::files(std::optional<QString> fileType) {
    QueryMap query;
    query.emplace_back(QStringLiteral("current"), 1);
    query.emplace_back(QStringLiteral("size"), 50);
    const QString type = fileType ? text::trim(*fileType) : QString();
    if (!type.isEmpty()) query.emplace_back(QStringLiteral("fileType"), json::fromQString(type));
    const auto answer =
        co_await m_client.getJson(QStringLiteral("/storage/files"), std::move(query));
    const boost::json::value data = unwrapApiData(answer);
    // The list is either the data itself or the "records" of a page object. A missing key gives
    // null, and like other shapes it yields an empty list, not an error.
    const boost::json::value* list = &data;
    if (const auto* page = data.if_object()) list = page->if_contains("records");
    if (list == nullptr || !list->is_array()) co_return QList<StorageFileDto>();
    const dto::MediaResolver resolve = dto::mediaResolver(m_client.config());
    co_return dto::objectsOf<StorageFileDto>(
        list->get_array(),
        [&resolve](const boost::json::object& o) { return StorageFileDto::fromJson(o, resolve); });
}

QCoro::Task<StorageFileDto> StorageApi::create(QString fileName, qint64 fileSize, QString fileType,
                                               QString fileUrl) {
    boost::json::object body;
    body["fileName"] = json::fromQString(text::trim(fileName));
    body["fileType"] = json::fromQString(text::trim(fileType));
    body["fileUrl"] = json::fromQString(text::trim(fileUrl));
    body["fileSize"] = fileSize;
    // `body` is moved into the request, so this copy is what remains to build the result from.
    const boost::json::object sent = body;
    const auto answer =
        co_await m_client.postJson(QStringLiteral("/storage/file"), std::move(body));
    const boost::json::value data = unwrapApiData(answer);
    const dto::MediaResolver resolve = dto::mediaResolver(m_client.config());
    const auto* record = data.if_object();
    co_return StorageFileDto::fromJson(record != nullptr ? *record : sent, resolve);
}

QCoro::Task<> StorageApi::remove(QString id) {
    const QString path = QStringLiteral("/storage/file/") + pathSegment(id);
    // The answer's envelope is not looked at: only transport and HTTP failures count.
    co_await m_client.deleteJson(path);
}

}  // namespace vorlane
