/*
 * Sends the requests for chat exports through the ApiClient and turns the answers into DTOs. Each
 * method builds its path and parameters, awaits one request and passes the answer through
 * unwrapApiData; methods with a result then convert the unwrapped data. The client is held by
 * reference, so it must outlive this object and its pending tasks. Parameters are taken by value
 * because a coroutine can resume after the caller's own strings are gone.
 */
#include "core/network/ChatExportApi.h"

#include "core/json/Json.h"
#include "core/network/ApiClient.h"
#include "core/network/ApiEnvelope.h"
#include "core/network/ApiPath.h"
#include "core/network/dto/DtoFields.h"

namespace vorlane {

namespace {

// Only the id goes through pathSegment; the slashes are part of the route and stay outside it, as
// do the suffixes that setPinned and retry append.
QString exportPath(const QString& id) { return QStringLiteral("/aiChatExport/") + pathSegment(id); }

}  // namespace

QCoro::Task<QList<ChatExportRecordDto>> ChatExportApi::page() {
    QueryMap query;
    query.emplace_back(QStringLiteral("current"), 1);
    query.emplace_back(QStringLiteral("size"), 100);
    const auto answer =
        co_await m_client.getJson(QStringLiteral("/aiChatExport/page"), std::move(query));
    // Kept as a named local because records below points into this JSON, which has to stay alive
    // until the list is built.
    const boost::json::value data = unwrapApiData(answer);
    const auto& page = asJsonObject(data, QStringLiteral("chat export page"));
    const auto* records = page.if_contains("records");
    // A missing key and a wrong type both end in an empty list here, while MusicApi::page throws
    // for the wrong type.
    if (records == nullptr || !records->is_array()) co_return QList<ChatExportRecordDto>();
    co_return dto::objectsOf<ChatExportRecordDto>(records->get_array(),
                                                  &ChatExportRecordDto::fromJson);
}

QCoro::Task<ChatExportCreateDto> ChatExportApi::create(QString sessionId, QString format) {
    const QString path = QStringLiteral("/aiChatExport/create/") + pathSegment(sessionId);
    boost::json::object body;
    body["format"] = json::fromQString(format);
    const auto answer = co_await m_client.postJson(path, std::move(body));
    const boost::json::value data = unwrapApiData(answer);
    co_return ChatExportCreateDto::fromJson(
        asJsonObject(data, QStringLiteral("chat export create")));
}

QCoro::Task<ChatExportRecordDto> ChatExportApi::detail(QString id) {
    const QString path = exportPath(id);
    const auto answer = co_await m_client.getJson(path);
    const boost::json::value data = unwrapApiData(answer);
    co_return ChatExportRecordDto::fromJson(
        asJsonObject(data, QStringLiteral("chat export detail")));
}

// All ids go out in one request, as an array under the key "ids". An empty list is still sent,
// with an empty array.
QCoro::Task<> ChatExportApi::remove(QStringList ids) {
    boost::json::array list;
    for (const QString& id : ids) list.push_back(json::idValue(id));
    boost::json::object body;
    body["ids"] = std::move(list);
    const auto answer =
        co_await m_client.postJson(QStringLiteral("/aiChatExport/delete"), std::move(body));
    unwrapApiData(answer);
}

QCoro::Task<> ChatExportApi::setPinned(QString id, bool pinned) {
    const QString path =
        exportPath(id) + (pinned ? QStringLiteral("/pin") : QStringLiteral("/unpin"));
    const auto answer = co_await m_client.getJson(path);
    unwrapApiData(answer);
}

QCoro::Task<ChatExportRecordDto> ChatExportApi::retry(QString id) {
    const QString path = exportPath(id) + QStringLiteral("/retry");
    const auto answer = co_await m_client.postJson(path);
    const boost::json::value data = unwrapApiData(answer);
    co_return ChatExportRecordDto::fromJson(
        asJsonObject(data, QStringLiteral("chat export retry")));
}

}  // namespace vorlane
