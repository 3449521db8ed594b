#pragma once

#include "core/async/SessionScope.h"
#include "core/navigation/AppDestination.h"
#include "features/advisors/Advisor.h"
#include "features/chat/application/ChatAnnouncer.h"
#include "features/chat/domain/ChatRepository.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <initializer_list>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

// The shell around the conversations: the advisor roster and selection (the advisor and the open
// conversation of each advisor), the destination, the sidebar, the speech voice, casting, and the
// error and notice texts. Says which part changed (placeChanged, selectionChanged,
// textsChanged), then shellChanged() after every change. The sidebar, destination, voice and
// casting outlive a sign-out; the rest is reset by it.
class ChatShell : public QObject {
    Q_OBJECT

public:
    ChatShell(const SessionScope& session, ChatAnnouncer& announcer,
              std::shared_ptr<ChatRosterRepository> roster, QObject* parent = nullptr);

    QList<Advisor> advisors() const { return m_state.advisors; }
    int selectedAdvisorIndex() const { return m_state.selectedAdvisorIndex; }
    // The selected advisor's code; none when the index is off the roster.
    std::optional<QString> selectedAdvisorCode() const;
    std::optional<int> advisorIndex(const QString& code) const;
    bool isAdvisor(int index) const { return index >= 0 && index < m_state.advisors.size(); }
    // The open conversation of the selected advisor, or none for a new, empty chat.
    std::optional<QString> selectedSessionId() const {
        return openConversation(selectedAdvisorIndex());
    }
    // The open conversation of the advisor at `advisor`, or none.
    std::optional<QString> openConversation(int advisor) const;
    std::optional<QString> errorMessage() const { return m_state.errorMessage; }
    std::optional<QString> noticeMessage() const { return m_state.noticeMessage; }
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
    void toggleSidebar();
    void setSpeechVoice(QString voice);
    void setCastingEnabled(bool enabled);

    // Opens the conversation of the advisor at `advisor` (a valid index) in the chat.
    void showConversation(int advisor, const QString& conversationId);
    // Records the conversation as the open one of `advisor` without selecting the advisor.
    void setOpenConversation(int advisor, const QString& conversationId);
    // The conversation moved from one advisor to another: it stays open, and the selection
    // follows it when it was the open conversation of the selected advisor.
    void moveConversation(const QString& conversationId, int from, int to);
    // No advisor keeps the conversation open.
    void closeConversation(const QString& conversationId);
    // No advisor keeps any conversation open.
    void closeConversations();
    void setError(const QString& text);
    // Clears the error text; announced only when there was one.
    void clearError();
    void setNotice(const QString& text);
    void clearNotice();
    // The signed-in user's part back to its start: the built-in roster, nothing open, no texts.
    void reset();

Q_SIGNALS:
    // The window's part: the destination, the sidebar flag or casting.
    void placeChanged();
    // The roster, the selected advisor or an open conversation.
    void selectionChanged();
    // The error or the notice text.
    void textsChanged();
    // After each change, the voice's included.
    void shellChanged();

private:
    struct State {
        QList<Advisor> advisors;
        int selectedAdvisorIndex = 0;
        // The open conversation of each advisor; none for a new, empty chat.
        QMap<int, std::optional<QString>> openConversations;
        std::optional<QString> errorMessage;
        std::optional<QString> noticeMessage;
    };
    enum class Part { place = 1, selection, texts, voice };
    static State freshState();
    void announce(std::initializer_list<Part> parts);

    const SessionScope& m_session;
    ChatAnnouncer& m_announcer;
    std::shared_ptr<ChatRosterRepository> m_roster;
    State m_state;
    bool m_sidebarOpen = true;
    AppDestination m_destination = AppDestination::chat;
    QString m_speechVoice;
    bool m_castingEnabled = false;
};

}  // namespace vorlane
