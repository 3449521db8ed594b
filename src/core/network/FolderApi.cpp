/*
 * Edits project folders, files conversations in them and searches a folder, each with one request
 * through the ApiClient. Folder edits use routes under /conversationFolder, while moving and
 * searching conversations use routes under /session/user. Names and optional values mostly travel
 * as query parameters; sorting is the one operation that sends a JSON body. Methods without a
 * result still await the answer and unwrap it before they finish.
 */
#include "core/network/FolderApi.h"

#include "core/json/Json.h"
#include "core/network/ApiClient.h"
#include "core/network/ApiEnvelope.h"
#include "core/network/ApiPath.h"
#include "core/network/dto/DtoFields.h"
#include "core/text/Text.h"

namespace vorlane {

namespace {

QString folderPath(const QString& id) {
    return QStringLiteral("/conversationFolder/") + pathSegment(id);
}

// Tests for presence, not content: nullopt leaves the parameter out, but an empty text is still
// added with an empty value. Callers that mean "not given" therefore have to pass nullopt.
void addIfGiven(QueryMap& query, const QString& name, const std::optional<QString>& value) {
    if (value) query.emplace_back(name, json::fromQString(*value));
}

}  // namespace

QCoro::Task<QList<ConversationFolderDto>> FolderApi::list() {
    const auto answer = co_await m_client.getJson(QStringLiteral("/conversationFolder/list"));
    const boost::json::value data = unwrapApiData(answer);
    co_return dto::objectsOf<ConversationFolderDto>(
        asJsonList(data, QStringLiteral("project folders")), &ConversationFolderDto::fromJson);
}

QCoro::Task<ConversationFolderDto> FolderApi::create(QString folderName,
                                                     std::optional<QString> parentId) {
    QueryMap query;
    // The name is trimmed here and in rename, so both store it in the same form: " Work " is sent
    // as "Work". A name of blanks alone goes out as an empty text.
    query.emplace_back(QStringLiteral("folderName"), json::fromQString(text::trim(folderName)));
    addIfGiven(query, QStringLiteral("parentId"), parentId);
    // The nullptr fills the body's place in the argument list, as everything this request says is
    // in the query.
    const auto answer = co_await m_client.postJson(QStringLiteral("/conversationFolder/create"),
                                                   nullptr, std::move(query));
    const boost::json::value data = unwrapApiData(answer);
    co_return ConversationFolderDto::fromJson(
        asJsonObject(data, QStringLiteral("created project")));
}

QCoro::Task<> FolderApi::rename(QString id, QString folderName) {
    const QString path = folderPath(id);
    QueryMap query;
    query.emplace_back(QStringLiteral("folderName"), json::fromQString(text::trim(folderName)));
    const auto answer = co_await m_client.putJson(path, nullptr, std::move(query));
    unwrapApiData(answer);
}

QCoro::Task<> FolderApi::remove(QString id) {
    const QString path = folderPath(id);
    const auto answer = co_await m_client.deleteJson(path);
    unwrapApiData(answer);
}

// The flag shows only in the last path segment; the request has neither query nor body. Exports
// are pinned with getJson, folders with putJson.
QCoro::Task<> FolderApi::setPinned(QString id, bool pinned) {
    const QString path =
        folderPath(id) + (pinned ? QStringLiteral("/pin") : QStringLiteral("/unpin"));
    const auto answer = co_await m_client.putJson(path);
    unwrapApiData(answer);
}

// Both ids go through json::idValue, like the id lists of the other APIs, while the position is a
// plain text. It is not compared with the accepted words here.
QCoro::Task<> FolderApi::sort(QString currentId, QString targetId, QString position) {
    boost::json::object body;
    body["currentId"] = json::idValue(currentId);
    body["targetId"] = json::idValue(targetId);
    body["position"] = json::fromQString(position);
    const auto answer =
        co_await m_client.postJson(QStringLiteral("/conversationFolder/sort"), std::move(body));
    unwrapApiData(answer);
}

QCoro::Task<> FolderApi::moveSession(QString sessionId, std::optional<QString> folderId) {
    const QString path =
        QStringLiteral("/session/user/") + pathSegment(sessionId) + QStringLiteral("/folder");
    QueryMap query;
    // Without a folder the request carries no folderId at all, and this absence is what takes the
    // conversation out of its folder.
    addIfGiven(query, QStringLiteral("folderId"), folderId);
    const auto answer = co_await m_client.putJson(path, nullptr, std::move(query));
    unwrapApiData(answer);
}

QCoro::Task<boost::json::object> FolderApi::searchSessions(
    QString folderId, std::optional<QString> keyword, std::optional<QString> businessCategory) {
    const QString path =
        QStringLiteral("/session/user/folder/") + pathSegment(folderId) + QStringLiteral("/search");
    QueryMap query;
    addIfGiven(query, QStringLiteral("keyword"), keyword);
    addIfGiven(query, QStringLiteral("businessCategory"), businessCategory);
    // Page and size are fixed, so a folder with 130 matches gives at most the first 100 and the
    // caller has no way to ask for the next page.
    query.emplace_back(QStringLiteral("current"), 1);
    query.emplace_back(QStringLiteral("size"), 100);
    const auto answer = co_await m_client.getJson(path, std::move(query));
    const boost::json::value data = unwrapApiData(answer);
    // The object is returned whole, paging fields included, so the caller has to pick out the
    // records itself.
    co_return asJsonObject(data, QStringLiteral("project sessions"));
}

}  // namespace vorlane
