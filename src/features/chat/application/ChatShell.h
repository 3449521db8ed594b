#pragma once

#include "core/navigation/AppDestination.h"
#include "features/chat/application/ChatStore.h"
#include "features/chat/domain/ChatRepository.h"

#include <QString>

#include <memory>

#include <qcoro/qcorotask.h>

namespace vorlane {

// The shell around the conversations: the advisor roster and selection, the destination, the
// sidebar, the speech voice and casting. The last four outlive a sign-out.
class ChatShell {
public:
    ChatShell(ChatStore& store, std::shared_ptr<ChatRosterRepository> roster)
        : m_store(store), m_roster(std::move(roster)) {}

    bool sidebarOpen() const { return m_sidebarOpen; }
    AppDestination destination() const { return m_destination; }
    QString speechVoice() const { return m_speechVoice; }
    bool castingEnabled() const { return m_castingEnabled; }

    // Replaces the roster by the backend's agent list merged with the built-in advisors; nothing
    // when the built-in roster is all there is.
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
    std::shared_ptr<ChatRosterRepository> m_roster;
    bool m_sidebarOpen = true;
    AppDestination m_destination = AppDestination::chat;
    QString m_speechVoice;
    bool m_castingEnabled = false;
};

}  // namespace vorlane
