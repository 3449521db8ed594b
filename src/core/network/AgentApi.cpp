/*
 * Requests the agent list through ApiClient::getJson(), unwraps the answer and turns its JSON
 * objects into AgentDto values; an error from the request reaches whoever awaits the task.
 */
#include "core/network/AgentApi.h"

#include "core/network/ApiClient.h"
#include "core/network/ApiEnvelope.h"

namespace vorlane {

QCoro::Task<QList<AgentDto>> AgentApi::list() {
    const auto answer = co_await m_client.getJson(QStringLiteral("/front/aiAgent/list"));
    const boost::json::value data = unwrapApiData(answer);
    const dto::MediaResolver resolve = dto::mediaResolver(m_client.config());
    co_return dto::objectsOf<AgentDto>(
        asJsonList(data, QStringLiteral("agents")),
        [&resolve](const boost::json::object& o) { return AgentDto::fromJson(o, resolve); });
}

}  // namespace vorlane
