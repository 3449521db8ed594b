#include "core/network/BackendServices.h"

#include "core/network/AccessTokenStore.h"
#include "core/network/AgentApi.h"
#include "core/network/ApiClient.h"
#include "core/network/AuthApi.h"
#include "core/network/ChatApi.h"
#include "core/network/FileApi.h"
#include "core/network/SessionApi.h"
#include "core/network/VersionApi.h"

namespace vorlane {

BackendServices::BackendServices(QObject* parent)
    : BackendServices(BackendConfig::fromBuild(), nullptr, parent) {}

BackendServices::BackendServices(BackendConfig config,
                                 std::unique_ptr<AccessTokenPersistence> persistence,
                                 QObject* parent)
    : QObject(parent) {
    m_tokenStore = std::make_unique<AccessTokenStore>(std::move(persistence));
    m_client = std::make_unique<ApiClient>(config, m_tokenStore.get());
    m_auth = std::make_unique<AuthApi>(*m_client, *m_tokenStore, config);
    m_agents = std::make_unique<AgentApi>(*m_client);
    m_sessions = std::make_unique<SessionApi>(*m_client);
    m_chat = std::make_unique<ChatApi>(*m_client);
    m_files = std::make_unique<FileApi>(*m_client);
    m_versions = std::make_unique<VersionApi>(*m_client);
}

BackendServices::~BackendServices() {
    // The services hold the pipeline and the pipeline holds the store: release them in that order.
    m_versions.reset();
    m_files.reset();
    m_chat.reset();
    m_sessions.reset();
    m_agents.reset();
    m_auth.reset();
    m_client.reset();
    m_tokenStore.reset();
}

void BackendServices::dispose() {
    if (m_disposed) return;
    m_disposed = true;
    m_client->close();
    // Ending the change stream completes at once; nothing to wait for.
    (void)m_tokenStore->dispose();
}

}  // namespace vorlane
