/*
 * Reads and deletes entries of the material log and asks for the state of image and video jobs.
 * The reading methods return the unwrapped JSON object without converting it to a DTO, so
 * knowledge of its fields lies with the caller. A status call makes a single request; repeating it
 * until a job ends is up to the caller.
 */
#include "core/network/MaterialApi.h"

#include "core/json/Json.h"
#include "core/network/ApiClient.h"
#include "core/network/ApiEnvelope.h"

namespace vorlane {

namespace {

// Shared by both status calls, so they name the job by the same parameter and differ only in
// route.
QueryMap taskQuery(const QString& taskId) {
    QueryMap query;
    query.emplace_back(QStringLiteral("taskId"), json::fromQString(taskId));
    return query;
}

}  // namespace

QCoro::Task<boost::json::object> MaterialApi::page(std::optional<QString> materialType, int size) {
    QueryMap query;
    // Without a type the parameter is left out, not sent empty.
    if (materialType)
        query.emplace_back(QStringLiteral("materialType"), json::fromQString(*materialType));
    query.emplace_back(QStringLiteral("excludeFolder"), true);
    query.emplace_back(QStringLiteral("current"), 1);
    // The size comes from the caller and is sent as given, without a range check; the page number
    // stays 1.
    query.emplace_back(QStringLiteral("size"), size);
    const auto answer =
        co_await m_client.getJson(QStringLiteral("/aiMaterialLog/page"), std::move(query));
    const boost::json::value data = unwrapApiData(answer);
    co_return asJsonObject(data, QStringLiteral("material page"));
}

QCoro::Task<> MaterialApi::remove(QStringList ids) {
    // The body is the bare array itself, not an object with an "ids" key as in
    // ChatExportApi::remove. An empty list still sends a request.
    boost::json::array body;
    for (const QString& id : ids) body.push_back(json::idValue(id));
    const auto answer =
        co_await m_client.deleteJson(QStringLiteral("/aiMaterialLog"), std::move(body));
    unwrapApiData(answer);
}

QCoro::Task<boost::json::object> MaterialApi::imageStatus(QString taskId) {
    const auto answer =
        co_await m_client.getJson(QStringLiteral("/aiMaterialLog/image/status"), taskQuery(taskId));
    const boost::json::value data = unwrapApiData(answer);
    co_return asJsonObject(data, QStringLiteral("image status"));
}

QCoro::Task<boost::json::object> MaterialApi::videoStatus(QString taskId) {
    const auto answer =
        co_await m_client.getJson(QStringLiteral("/aiMaterialLog/video/status"), taskQuery(taskId));
    const boost::json::value data = unwrapApiData(answer);
    co_return asJsonObject(data, QStringLiteral("video status"));
}

}  // namespace vorlane
