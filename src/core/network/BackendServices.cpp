/*
 * Builds the object graph of the network layer and takes it down again. One token store feeds one
 * client, and the service objects all share that client by reference, so construction runs from
 * store to client to services and destruction runs the other way. dispose() ends network activity
 * earlier while leaving the objects alive, so references handed out by the accessors stay valid
 * until destruction.
 */
#include "core/network/BackendServices.h"

#include "core/network/AccessTokenStore.h"
#include "core/network/AgentApi.h"
#include "core/network/ApiClient.h"
#include "core/network/AuthApi.h"
#include "core/network/ChatApi.h"
#include "core/network/ChatExportApi.h"
#include "core/network/CompletionApi.h"
#include "core/network/FileApi.h"
#include "core/network/FolderApi.h"
#include "core/network/MaterialApi.h"
#include "core/network/MemoryApi.h"
#include "core/network/MusicApi.h"
#include "core/network/PptApi.h"
#include "core/network/SessionApi.h"
#include "core/network/StorageApi.h"
#include "core/network/VersionApi.h"

namespace vorlane {

BackendServices::BackendServices(QObject* parent)
    : BackendServices(BackendConfig::fromBuild(), nullptr, parent) {}

BackendServices::BackendServices(BackendConfig config,
                                 std::unique_ptr<AccessTokenPersistence> persistence,
                                 QObject* parent)
    : QObject(parent) {
    // The store must exist first because the client receives a raw pointer to it, and the client
    // must exist before the services that bind `*m_client`.
    m_tokenStore = std::make_unique<AccessTokenStore>(std::move(persistence));
    // `config` is copied, not moved, because AuthApi needs it on the next line.
    m_client = std::make_unique<ApiClient>(config, m_tokenStore.get());
    m_auth = std::make_unique<AuthApi>(*m_client, *m_tokenStore, config);
    m_agents = std::make_unique<AgentApi>(*m_client);
    m_sessions = std::make_unique<SessionApi>(*m_client);
    m_chat = std::make_unique<ChatApi>(*m_client);
    m_memory = std::make_unique<MemoryApi>(*m_client);
    m_completions = std::make_unique<CompletionApi>(*m_client);
    m_materials = std::make_unique<MaterialApi>(*m_client);
    m_chatExports = std::make_unique<ChatExportApi>(*m_client);
    m_ppt = std::make_unique<PptApi>(*m_client);
    m_folders = std::make_unique<FolderApi>(*m_client);
    m_music = std::make_unique<MusicApi>(*m_client);
    m_files = std::make_unique<FileApi>(*m_client);
    m_storage = std::make_unique<StorageApi>(*m_client);
    m_versions = std::make_unique<VersionApi>(*m_client);
}

BackendServices::~BackendServices() {
    // The services hold the pipeline and the pipeline holds the store: release them in that order.
    m_versions.reset();
    m_storage.reset();
    m_files.reset();
    m_music.reset();
    m_folders.reset();
    m_ppt.reset();
    m_chatExports.reset();
    m_materials.reset();
    m_completions.reset();
    m_memory.reset();
    m_chat.reset();
    m_sessions.reset();
    m_agents.reset();
    m_auth.reset();
    // m_client is declared before m_tokenStore, so implicit member destruction would free the
    // store while the client still points to it. The explicit resets prevent that.
    m_client.reset();
    m_tokenStore.reset();
}

void BackendServices::dispose() {
    // A repeated call does nothing, so the client is closed and the store disposed at most once
    // through here.
    if (m_disposed) return;
    m_disposed = true;
    m_client->close();
    // Ending the change stream completes at once; nothing to wait for.
    (void)m_tokenStore->dispose();
}

}  // namespace vorlane
