/*
 * Sends the session requests to the backend and turns the answers into page objects or lists of
 * DTOs. Each request's answer passes through unwrapApiData, which throws when the envelope reports
 * a refusal; the methods that change something call it for that alone. list() builds on page() and
 * records() on history(), with recordsOf picking the array out of the page. Nothing is kept
 * between calls, so a changed session shows up only when it is fetched again.
 */
#include "core/network/SessionApi.h"

#include "core/errors/VorlaneError.h"
#include "core/json/Json.h"
#include "core/network/ApiClient.h"
#include "core/network/ApiEnvelope.h"
#include "core/network/ApiPath.h"

namespace vorlane {

namespace {

// Lives for the whole program because recordsOf returns a reference, which must stay valid after
// the call.
const boost::json::array kNoRecords;

// The page's "records": absent or null is an empty list; anything else must be a list.
const boost::json::array& recordsOf(const boost::json::object& page, const QString& label) {
    const auto* records = json::member(page, "records");
    if (records == nullptr) return kNoRecords;
    if (const auto* list = records->if_array()) return *list;
    throw FormatException(QStringLiteral("Expected %1 records to be a JSON array.").arg(label));
}

// Asks for page 1 with a size of 200, for both history and attachments. No method here asks for
// page 2, so a 201st entry is not requested.
QueryMap pageQuery(const QString& conversationId) {
    QueryMap query;
    query.emplace_back(QStringLiteral("conversationId"), json::fromQString(conversationId));
    query.emplace_back(QStringLiteral("current"), 1);
    query.emplace_back(QStringLiteral("size"), 200);
    return query;
}

}  // namespace

QCoro::Task<boost::json::object> SessionApi::page() {
    // The first page only, with a size of 100; list() therefore works on this one page as well.
    QueryMap query;
    query.emplace_back(QStringLiteral("businessCategory"), "ORVS");
    query.emplace_back(QStringLiteral("excludeFolder"), true);
    query.emplace_back(QStringLiteral("current"), 1);
    query.emplace_back(QStringLiteral("size"), 100);
    const auto answer =
        co_await m_client.getJson(QStringLiteral("/front/aiAgent/session/page"), std::move(query));
    const boost::json::value data = unwrapApiData(answer);
    co_return asJsonObject(data, QStringLiteral("session page"));
}

QCoro::Task<QList<SessionSummaryDto>> SessionApi::list() {
    // Kept in a local because recordsOf returns a reference into it, which is read while the list
    // is built.
    const boost::json::object page = co_await this->page();
    QList<SessionSummaryDto> sessions = dto::objectsOf<SessionSummaryDto>(
        recordsOf(page, QStringLiteral("session page")), &SessionSummaryDto::fromJson);
    // Sessions without a conversation id are dropped, as history, rename and deleteSession all
    // need one. With 100 sessions read and 3 of them lacking it, 97 are returned.
    sessions.removeIf([](const SessionSummaryDto& s) { return s.conversationId.isEmpty(); });
    co_return sessions;
}

QCoro::Task<boost::json::object> SessionApi::history(QString conversationId) {
    const auto answer = co_await m_client.getJson(QStringLiteral("/front/aiAgent/session/history"),
                                                  pageQuery(conversationId));
    const boost::json::value data = unwrapApiData(answer);
    co_return asJsonObject(data, QStringLiteral("session history"));
}

QCoro::Task<QList<SessionRecordDto>> SessionApi::records(QString conversationId) {
    const boost::json::object page = co_await history(std::move(conversationId));
    co_return dto::objectsOf<SessionRecordDto>(recordsOf(page, QStringLiteral("session history")),
                                               &SessionRecordDto::fromJson);
}

QCoro::Task<QList<ChatAttachmentDto>> SessionApi::attachments(QString conversationId) {
    const auto answer = co_await m_client.getJson(
        QStringLiteral("/front/aiAgent/attachment/all/page"), pageQuery(conversationId));
    const boost::json::value data = unwrapApiData(answer);
    const QString label = QStringLiteral("session attachment page");
    const auto& page = asJsonObject(data, label);
    // Made once and used for each attachment. The lambda may capture it by reference because the
    // list is complete before this frame ends.
    const dto::MediaResolver resolve = dto::mediaResolver(m_client.config());
    co_return dto::objectsOf<ChatAttachmentDto>(recordsOf(page, label),
                                                [&resolve](const boost::json::object& o) {
                                                    return ChatAttachmentDto::fromJson(o, resolve);
                                                });
}

// Finds the session by its conversation id, sent in the body, unlike renameById, which puts a
// different argument, id, in the path.
QCoro::Task<> SessionApi::rename(QString conversationId, QString sessionName) {
    boost::json::object body;
    body["conversationId"] = json::fromQString(conversationId);
    body["sessionName"] = json::fromQString(sessionName);
    const auto answer =
        co_await m_client.putJson(QStringLiteral("/front/aiAgent/session/update"), std::move(body));
    unwrapApiData(answer);
}

// The new name travels in the query and nullptr is passed as the body. An id of 42 gives the path
// "/session/user/42/name".
QCoro::Task<> SessionApi::renameById(QString id, QString customName) {
    const QString path =
        QStringLiteral("/session/user/") + pathSegment(id) + QStringLiteral("/name");
    QueryMap query;
    query.emplace_back(QStringLiteral("customName"), json::fromQString(customName));
    const auto answer = co_await m_client.putJson(path, nullptr, std::move(query));
    unwrapApiData(answer);
}

QCoro::Task<> SessionApi::setPinned(QString id, bool pinned) {
    // The wanted state is chosen by the path's ending: for id 42, true gives
    // "/session/user/42/pin" and false "/session/user/42/unpin".
    const QString path = QStringLiteral("/session/user/") + pathSegment(id) +
                         (pinned ? QStringLiteral("/pin") : QStringLiteral("/unpin"));
    const auto answer = co_await m_client.putJson(path);
    unwrapApiData(answer);
}

// Both ids go through json::idValue, as the conversation id of an advisor reply does, while
// position is passed on as given, without a check.
QCoro::Task<> SessionApi::sort(QString currentId, QString targetId, QString position) {
    boost::json::object body;
    body["currentId"] = json::idValue(currentId);
    body["targetId"] = json::idValue(targetId);
    body["position"] = json::fromQString(position);
    const auto answer =
        co_await m_client.postJson(QStringLiteral("/session/user/sort"), std::move(body));
    unwrapApiData(answer);
}

// Takes the conversation id, not the id that setPinned and renameById put in their paths.
QCoro::Task<> SessionApi::deleteSession(QString conversationId) {
    const QString path = QStringLiteral("/front/aiAgent/session/") + pathSegment(conversationId);
    const auto answer = co_await m_client.deleteJson(path);
    unwrapApiData(answer);
}

// Removes a single record by its own id; the conversation it belongs to is not sent.
QCoro::Task<> SessionApi::deleteRecord(QString recordId) {
    const QString path = QStringLiteral("/front/aiAgent/record/") + pathSegment(recordId);
    const auto answer = co_await m_client.deleteJson(path);
    unwrapApiData(answer);
}

}  // namespace vorlane
