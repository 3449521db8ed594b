#pragma once

#include "core/navigation/AppDestination.h"
#include "features/chat/application/ChatStore.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace vorlane {

class AgentApi;

// The shell around the conversations: the advisor roster and selection, the destination, the
// sidebar, the speech voice and casting. The last four outlive a sign-out.
class ChatShell {
public:
    // `agentApi` is null without a backend.
    ChatShell(ChatStore& store, AgentApi* agentApi) : m_store(store), m_agentApi(agentApi) {}

    bool sidebarOpen() const { return m_sidebarOpen; }
    AppDestination destination() const { return m_destination; }
    QString speechVoice() const { return m_speechVoice; }
    bool castingEnabled() const { return m_castingEnabled; }

    // Replaces the roster by the backend's agent list merged with the built-in advisors.
    QCoro::Task<> loadAdvisors();
    void selectDestination(AppDestination destination);
    // Shows a new, empty chat with the advisor, also when it is already selected.
    void selectAdvisor(int index);
    // Opens the conversation of the advisor at `advisor` (a valid index) in the chat.
    void openConversation(int advisor, const QString& conversationId);
    void toggleSidebar();
    void setSpeechVoice(QString voice);
    void setCastingEnabled(bool enabled);

private:
    ChatStore& m_store;
    AgentApi* m_agentApi = nullptr;
    bool m_sidebarOpen = true;
    AppDestination m_destination = AppDestination::chat;
    QString m_speechVoice;
    bool m_castingEnabled = false;
};

}  // namespace vorlane
