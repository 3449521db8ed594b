#pragma once

#include "core/async/SessionScope.h"
#include "features/chat/application/ChatAnnouncer.h"
#include "features/chat/domain/ChatRepository.h"
#include "features/chat/domain/ChatSession.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

class ChatShell;
class ChatTranscript;

// The conversation list and its loading flag: loading it, rename, pin, drag order, delete, and
// the server's session ids of the conversations. Announces every change with
// conversationsChanged().
class ChatConversationList : public QObject {
    Q_OBJECT

public:
    ChatConversationList(const SessionScope& session, ChatAnnouncer& announcer, ChatShell& shell,
                         ChatTranscript& transcript, std::shared_ptr<ChatHistoryRepository> history,
                         QObject* parent = nullptr);

    QList<ChatSession> sessions() const { return m_state.sessions; }
    bool loadingSessions() const { return m_state.loading; }
    std::optional<ChatSession> session(const QString& conversationId) const;
    bool contains(const QString& conversationId) const { return find(conversationId) >= 0; }

    QCoro::Task<> loadSessions();
    QCoro::Task<> renameHistory(QString conversationId, QString title);
    QCoro::Task<> deleteHistory(QString conversationId);
    // A refused pin gives the conversation back its flag and its place; the rest of the list
    // keeps what changed meanwhile.
    QCoro::Task<> toggleHistoryPinned(QString conversationId);
    // A drag in the conversation list; `newIndex` counts the dragged row as still in place. A
    // refused move puts only the dragged conversation back.
    QCoro::Task<> reorderHistory(int oldIndex, int newIndex);
    // The conversation's server session id, looked up in the conversation list when not yet
    // known; none without a list.
    QCoro::Task<std::optional<QString>> databaseIdFor(QString conversationId);

    // Puts a conversation at the top of the list.
    void prepend(const ChatSession& session);
    // Moves the conversation to another advisor; nothing when it is not in the list.
    void setAdvisor(const QString& conversationId, int advisorIndex);
    // The list a fresh session starts with.
    void reset(const QList<ChatSession>& sessions);

Q_SIGNALS:
    // The list (order, titles, pins, server ids, advisors) or its loading flag.
    void conversationsChanged();

private:
    struct State {
        QList<ChatSession> sessions;
        bool loading = false;
        // The serial of each conversation's pin or drag waiting for the server; a refused one is
        // undone only while it is still the conversation's latest.
        QHash<QString, quint64> placements;
        quint64 placed = 0;
    };

    // Index into the list, or -1.
    int find(const QString& conversationId) const;
    // Starts a pin or drag of the conversation; its serial.
    quint64 place(const QString& conversationId);
    // True once when the pin or drag `serial` is still the conversation's latest; it ends.
    bool endPlacement(const QString& conversationId, quint64 serial);
    // Inserts `session` before the first of `followers` (the conversations after it before its
    // move) that is still listed in its group; else at the end of its group.
    void putBack(const ChatSession& session, const QList<ChatSession>& followers);
    void announce() {
        m_announcer.announce(this, 0, {}, {}, [this] { Q_EMIT conversationsChanged(); });
    }

    const SessionScope& m_session;
    ChatAnnouncer& m_announcer;
    ChatShell& m_shell;
    ChatTranscript& m_transcript;
    std::shared_ptr<ChatHistoryRepository> m_history;
    State m_state;
};

}  // namespace vorlane
