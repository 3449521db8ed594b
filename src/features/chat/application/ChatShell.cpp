/*
 * Applies each change to the state first and then has announce() send the signals of the parts it
 * touched, with shellChanged() last. What belongs to the signed-in user sits in m_state, so the
 * constructor and reset() can set it with one assignment from freshState(). Advisors are addressed
 * by their position in the roster, which loadAdvisors() can replace; it therefore carries the
 * selection over by advisor code.
 */
#include "features/chat/application/ChatShell.h"

#include "features/advisors/AdvisorCatalogue.h"

namespace vorlane {

ChatShell::ChatShell(const SessionScope& session, ChatAnnouncer& announcer,
                     std::shared_ptr<ChatRosterRepository> roster, QObject* parent)
    : QObject(parent),
      m_session(session),
      m_announcer(announcer),
      m_roster(std::move(roster)),
      m_state(freshState()) {}

void ChatShell::announce(std::initializer_list<Part> parts) {
    for (const Part part : parts) {
        // Part starts at 1, so a part's number never equals the 0 that stands for shellChanged()
        // below.
        m_announcer.announce(this, int(part), {}, {}, [this, part] {
            switch (part) {
                case Part::place:
                    Q_EMIT placeChanged();
                    break;
                case Part::selection:
                    Q_EMIT selectionChanged();
                    break;
                case Part::texts:
                    Q_EMIT textsChanged();
                    break;
                // The voice has no signal of its own; a change of it is heard through
                // shellChanged() alone.
                case Part::voice:
                    break;
            }
        });
    }
    m_announcer.announce(this, 0, {}, {}, [this] { Q_EMIT shellChanged(); });
}

ChatShell::State ChatShell::freshState() {
    State state;
    state.advisors = vorlaneAdvisors();
    return state;
}

std::optional<QString> ChatShell::selectedAdvisorCode() const {
    // An index off the roster has to be caught here, because QList::at() requires a valid one.
    if (!isAdvisor(m_state.selectedAdvisorIndex)) return std::nullopt;
    return m_state.advisors.at(m_state.selectedAdvisorIndex).code;
}

std::optional<int> ChatShell::advisorIndex(const QString& code) const {
    return vorlane::advisorIndex(m_state.advisors, code);
}

std::optional<QString> ChatShell::openConversation(int advisor) const {
    const auto it = m_state.openConversations.constFind(advisor);
    // An advisor without an entry and one whose entry is empty give the same result: a new, empty
    // chat.
    if (it == m_state.openConversations.constEnd()) return std::nullopt;
    return *it;
}

QCoro::Task<> ChatShell::loadAdvisors() {
    const std::shared_ptr<ChatRosterRepository> repository = m_roster;
    std::optional<QCoro::Task<QList<AgentDto>>> request = repository->loadAgents();
    // Returns before anything is touched, so the built-in roster, the selection and the notice
    // stay as they are.
    if (!request) co_return;
    // The roster may have changed under the index: check it before reading.
    const std::optional<QString> selectedCode = selectedAdvisorCode();
    m_state.noticeMessage.reset();
    const SessionScope::Guard guard = m_session.guard();
    try {
        const QList<AgentDto> agents = co_await std::move(*request);
        if (!guard) co_return;
        // An empty answer keeps the current roster; the chat is never left without advisors by it.
        if (agents.isEmpty()) co_return;
        QList<Advisor> roster = remoteAdvisors(agents);
        // The position can differ in the new roster, so the advisor is found again by code: one
        // that was at 2 and is now at 4 gives 4. A code that is gone, or no earlier selection,
        // gives 0.
        const int selected =
            selectedCode ? vorlane::advisorIndex(roster, *selectedCode).value_or(0) : 0;
        m_state.advisors = std::move(roster);
        m_state.selectedAdvisorIndex = selected;
    } catch (...) {
        if (!guard) co_return;
        m_state.noticeMessage = QStringLiteral("智能体列表加载失败");
    }
    // Reached after success and after failure alike, so both the selection and the texts are
    // announced.
    announce({Part::selection, Part::texts});
}

void ChatShell::selectDestination(AppDestination destination) {
    if (destination == m_destination) return;
    m_destination = destination;
    announce({Part::place});
}

void ChatShell::selectAdvisor(int index) {
    m_state.selectedAdvisorIndex = index;
    // Leaves an empty entry, which openConversation() reads like a missing one. This is why
    // selecting the current advisor again is not skipped: it closes the open conversation.
    m_state.openConversations[index] = std::nullopt;
    m_destination = AppDestination::chat;
    announce({Part::selection, Part::place});
}

void ChatShell::toggleSidebar() {
    m_sidebarOpen = !m_sidebarOpen;
    announce({Part::place});
}

void ChatShell::setSpeechVoice(QString voice) {
    // Trimmed before the comparison, so a voice that differs only in outer blanks is no change and
    // announces nothing.
    voice = voice.trimmed();
    if (voice == m_speechVoice) return;
    m_speechVoice = voice;
    announce({Part::voice});
}

void ChatShell::setCastingEnabled(bool enabled) {
    if (enabled == m_castingEnabled) return;
    m_castingEnabled = enabled;
    announce({Part::place});
}

void ChatShell::showConversation(int advisor, const QString& conversationId) {
    m_state.selectedAdvisorIndex = advisor;
    m_state.openConversations[advisor] = conversationId;
    m_destination = AppDestination::chat;
    announce({Part::selection, Part::place});
}

void ChatShell::setOpenConversation(int advisor, const QString& conversationId) {
    m_state.openConversations[advisor] = conversationId;
    announce({Part::selection});
}

void ChatShell::moveConversation(const QString& conversationId, int from, int to) {
    auto entry = m_state.openConversations.find(from);
    const bool openThere = entry != m_state.openConversations.end() && *entry == conversationId;
    // Worked out before the entries change. With conversation "c" open at advisor 1, a move from 1
    // to 3 clears entry 1 and sets entry 3; the selection becomes 3 if it was 1, and stays if it
    // was 2.
    const bool follows = openThere && from == m_state.selectedAdvisorIndex;
    // Cleared before the new entry is set, so a move with equal `from` and `to` still leaves the
    // conversation open.
    if (openThere) *entry = std::nullopt;
    m_state.openConversations[to] = conversationId;
    if (follows) m_state.selectedAdvisorIndex = to;
    announce({Part::selection});
}

void ChatShell::closeConversation(const QString& conversationId) {
    bool closed = false;
    // Goes through all entries without stopping at a hit, since nothing here keeps two advisors
    // from holding the same conversation.
    for (auto& open : m_state.openConversations) {
        if (open == conversationId) {
            open = std::nullopt;
            closed = true;
        }
    }
    if (closed) announce({Part::selection});
}

void ChatShell::closeConversations() {
    if (m_state.openConversations.isEmpty()) return;
    m_state.openConversations.clear();
    announce({Part::selection});
}

void ChatShell::setError(const QString& text) {
    // Set and announced even when the text is the same as before, unlike clearError(), which is
    // silent when there is nothing to clear.
    m_state.errorMessage = text;
    announce({Part::texts});
}

void ChatShell::clearError() {
    if (!m_state.errorMessage) return;
    m_state.errorMessage.reset();
    announce({Part::texts});
}

void ChatShell::setNotice(const QString& text) {
    m_state.noticeMessage = text;
    announce({Part::texts});
}

void ChatShell::clearNotice() {
    if (!m_state.noticeMessage) return;
    m_state.noticeMessage.reset();
    announce({Part::texts});
}

void ChatShell::reset() {
    m_state = freshState();
    announce({Part::selection, Part::texts});
}

}  // namespace vorlane
