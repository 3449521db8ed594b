/*
 * Lists, edits and deletes the user's memories and reads and writes the two memory switches
 * through the ApiClient. Requests for a single entry build their path with one helper, while the
 * list, the settings and the clearing have fixed routes. Reads and the content update convert the
 * unwrapped data to DTOs; the other operations drop it and report nothing beyond their completion.
 */
#include "core/network/MemoryApi.h"

#include "core/json/Json.h"
#include "core/network/ApiClient.h"
#include "core/network/ApiEnvelope.h"
#include "core/network/ApiPath.h"
#include "core/network/dto/DtoFields.h"

namespace vorlane {

namespace {

// Used as it stands by update and remove; resolveConflict appends its own suffix after the encoded
// id.
QString memoryPath(const QString& id) {
    return QStringLiteral("/app-user-memory/") + pathSegment(id);
}

}  // namespace

QCoro::Task<QList<MemoryEntryDto>> MemoryApi::list(std::optional<QString> content,
                                                   std::optional<QString> orderBy) {
    QueryMap query;
    // An absent filter is left out of the query, whereas an empty text is still sent as an empty
    // value. The same holds for the sort key.
    if (content) query.emplace_back(QStringLiteral("content"), json::fromQString(*content));
    if (orderBy) query.emplace_back(QStringLiteral("orderBy"), json::fromQString(*orderBy));
    const auto answer =
        co_await m_client.getJson(QStringLiteral("/app-user-memory/list"), std::move(query));
    const boost::json::value data = unwrapApiData(answer);
    co_return dto::objectsOf<MemoryEntryDto>(asJsonList(data, QStringLiteral("memory list")),
                                             &MemoryEntryDto::fromJson);
}

QCoro::Task<MemorySettingsDto> MemoryApi::settings() {
    const auto answer = co_await m_client.getJson(QStringLiteral("/app-user-memory/setting"));
    const boost::json::value data = unwrapApiData(answer);
    co_return MemorySettingsDto::fromJson(asJsonObject(data, QStringLiteral("memory settings")));
}

// Both switches are sent on every call, so a caller that changes one must pass the current value
// of the other or it will be overwritten.
QCoro::Task<> MemoryApi::updateSettings(bool memoryEnabled, bool historyEnabled) {
    boost::json::object body;
    body["memoryEnabled"] = memoryEnabled;
    body["historyEnabled"] = historyEnabled;
    const auto answer =
        co_await m_client.putJson(QStringLiteral("/app-user-memory/setting"), std::move(body));
    unwrapApiData(answer);
}

QCoro::Task<MemoryEntryDto> MemoryApi::update(QString id, QString content) {
    const QString path = memoryPath(id);
    boost::json::object body;
    // The content is sent as given, blanks included. The returned entry is built from the server's
    // answer, not from this text.
    body["content"] = json::fromQString(content);
    const auto answer = co_await m_client.putJson(path, std::move(body));
    const boost::json::value data = unwrapApiData(answer);
    co_return MemoryEntryDto::fromJson(asJsonObject(data, QStringLiteral("updated memory")));
}

QCoro::Task<> MemoryApi::remove(QString id) {
    const QString path = memoryPath(id);
    const auto answer = co_await m_client.deleteJson(path);
    unwrapApiData(answer);
}

QCoro::Task<> MemoryApi::resolveConflict(QString id, bool accept) {
    const QString path = memoryPath(id) + QStringLiteral("/resolve");
    boost::json::object body;
    // The server gets one of two words, not the boolean: true becomes "accept" and false becomes
    // "dismiss".
    body["resolution"] = accept ? "accept" : "dismiss";
    const auto answer = co_await m_client.putJson(path, std::move(body));
    unwrapApiData(answer);
}

// Takes no id and has no confirmation step, so asking the user first is up to the caller.
QCoro::Task<> MemoryApi::clear() {
    const auto answer = co_await m_client.deleteJson(QStringLiteral("/app-user-memory/clear"));
    unwrapApiData(answer);
}

}  // namespace vorlane
