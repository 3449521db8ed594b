#pragma once

#include "core/config/BackendConfig.h"

#include <QObject>

#include <memory>

namespace vorlane {

class AccessTokenPersistence;
class AccessTokenStore;
class AgentApi;
class ApiClient;
class AuthApi;
class ChatApi;
class ChatExportApi;
class CompletionApi;
class FileApi;
class FolderApi;
class MaterialApi;
class MemoryApi;
class MusicApi;
class PptApi;
class SessionApi;
class StorageApi;
class VersionApi;

// The one holder of the request pipeline, the access token store and one service object per
// backend area, for the life of a configured program.
class BackendServices : public QObject {
    Q_OBJECT
public:
    // The build's configuration and the protected token store.
    explicit BackendServices(QObject* parent = nullptr);
    // `persistence` null means the protected store.
    explicit BackendServices(BackendConfig config,
                             std::unique_ptr<AccessTokenPersistence> persistence = nullptr,
                             QObject* parent = nullptr);
    ~BackendServices() override;

    ApiClient& client() const { return *m_client; }
    AccessTokenStore& tokenStore() const { return *m_tokenStore; }
    AuthApi& auth() const { return *m_auth; }
    AgentApi& agents() const { return *m_agents; }
    SessionApi& sessions() const { return *m_sessions; }
    ChatApi& chat() const { return *m_chat; }
    MemoryApi& memory() const { return *m_memory; }
    CompletionApi& completions() const { return *m_completions; }
    MaterialApi& materials() const { return *m_materials; }
    ChatExportApi& chatExports() const { return *m_chatExports; }
    PptApi& ppt() const { return *m_ppt; }
    FolderApi& folders() const { return *m_folders; }
    MusicApi& music() const { return *m_music; }
    FileApi& files() const { return *m_files; }
    StorageApi& storage() const { return *m_storage; }
    VersionApi& versions() const { return *m_versions; }

    // Cuts every connection of the pipeline, then ends the token store's change stream.
    void dispose();

private:
    // In this order; the services are made in it after the store and the pipeline.
    std::unique_ptr<ApiClient> m_client;
    std::unique_ptr<AccessTokenStore> m_tokenStore;
    std::unique_ptr<AuthApi> m_auth;
    std::unique_ptr<AgentApi> m_agents;
    std::unique_ptr<SessionApi> m_sessions;
    std::unique_ptr<ChatApi> m_chat;
    std::unique_ptr<MemoryApi> m_memory;
    std::unique_ptr<CompletionApi> m_completions;
    std::unique_ptr<MaterialApi> m_materials;
    std::unique_ptr<ChatExportApi> m_chatExports;
    std::unique_ptr<PptApi> m_ppt;
    std::unique_ptr<FolderApi> m_folders;
    std::unique_ptr<MusicApi> m_music;
    std::unique_ptr<FileApi> m_files;
    std::unique_ptr<StorageApi> m_storage;
    std::unique_ptr<VersionApi> m_versions;
    bool m_disposed = false;
};

}  // namespace vorlane
