/*
 * Sends a platform number and the caller's version code in one GET and builds an AppVersionDto
 * from the answer's unwrapped data, which first goes through asJsonObject with a label.
 */
#include "core/network/VersionApi.h"

#include "core/network/ApiClient.h"
#include "core/network/ApiEnvelope.h"

namespace vorlane {

QCoro::Task<AppVersionDto> VersionApi::check(qint64 versionCode) {
    QueryMap query;
    query.emplace_back(QStringLiteral("platform"), 3);
    query.emplace_back(QStringLiteral("versionCode"), versionCode);
    const auto answer =
        co_await m_client.getJson(QStringLiteral("/version/check"), std::move(query));
    const boost::json::value data = unwrapApiData(answer);
    co_return AppVersionDto::fromJson(asJsonObject(data, QStringLiteral("version check")));
}

}  // namespace vorlane
