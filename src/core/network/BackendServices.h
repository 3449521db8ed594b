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
class FileApi;
class SessionApi;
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
    FileApi& files() const { return *m_files; }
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
    // To come here, in this order: memory, completions, materials, chatExports, ppt, folders,
    // music.
    std::unique_ptr<FileApi> m_files;
    // To come here: storage.
    std::unique_ptr<VersionApi> m_versions;
    bool m_disposed = false;
};

}  // namespace vorlane
