#include "features/chat/application/ChatShell.h"

#include "features/advisors/AdvisorCatalogue.h"

namespace vorlane {

QCoro::Task<> ChatShell::loadAdvisors() {
    const std::shared_ptr<ChatRosterRepository> repository = m_roster;
    std::optional<QCoro::Task<QList<AgentDto>>> request = repository->loadAgents();
    if (!request) co_return;
    ChatSessionState& s = m_store.state;
    // The roster may have changed under the index: check it before reading.
    const std::optional<QString> selectedCode =
        s.selectedAdvisorIndex >= 0 && s.selectedAdvisorIndex < s.advisors.size()
            ? std::optional<QString>(s.advisors.at(s.selectedAdvisorIndex).code)
            : std::nullopt;
    s.noticeMessage.reset();
    const SessionScope::Guard guard = m_store.session.guard();
    try {
        const QList<AgentDto> agents = co_await std::move(*request);
        if (!guard) co_return;
        if (agents.isEmpty()) co_return;
        QList<Advisor> roster = remoteAdvisors(agents);
        const int selected =
            selectedCode ? vorlane::advisorIndex(roster, *selectedCode).value_or(0) : 0;
        m_store.state.advisors = std::move(roster);
        m_store.state.selectedAdvisorIndex = selected;
    } catch (...) {
        if (!guard) co_return;
        m_store.state.noticeMessage = QStringLiteral("智能体列表加载失败");
    }
    m_store.announce(ChatStore::Shell);
}

void ChatShell::selectDestination(AppDestination destination) {
    if (destination == m_destination) return;
    m_destination = destination;
    m_store.announce(ChatStore::Shell);
}

void ChatShell::selectAdvisor(int index) {
    m_store.state.selectedAdvisorIndex = index;
    m_store.state.selectedSessionIds[index] = std::nullopt;
    m_destination = AppDestination::chat;
    m_store.announce(ChatStore::Shell);
}

void ChatShell::openConversation(int advisor, const QString& conversationId) {
    m_store.state.selectedAdvisorIndex = advisor;
    m_store.state.selectedSessionIds[advisor] = conversationId;
    m_destination = AppDestination::chat;
}

void ChatShell::toggleSidebar() {
    m_sidebarOpen = !m_sidebarOpen;
    m_store.announce(ChatStore::Shell);
}

void ChatShell::setSpeechVoice(QString voice) {
    voice = voice.trimmed();
    if (voice == m_speechVoice) return;
    m_speechVoice = voice;
    m_store.announce(ChatStore::Shell);
}

void ChatShell::setCastingEnabled(bool enabled) {
    if (enabled == m_castingEnabled) return;
    m_castingEnabled = enabled;
    m_store.announce(ChatStore::Shell);
}

}  // namespace vorlane
