/*
 * Keeps the conversation list and carries its changes to the history repository. Renames, pins and
 * drags show at once and are undone when the request fails, unless something newer has replaced
 * them; a delete waits for the server first. Pins and drags share one serial per conversation, by
 * which a failed request learns whether it is still the latest. Coroutines take a session guard
 * before they wait, test it before touching the list again, and look the row up anew, since it may
 * have moved or gone.
 */
#include "features/chat/application/ChatConversationList.h"

#include "features/chat/application/ChatShell.h"
#include "features/chat/application/ChatTranscript.h"

#include <algorithm>

namespace vorlane {

// The session, announcer, shell and transcript are held by reference and must outlive the list;
// ownership is shared only for the history repository.
ChatConversationList::ChatConversationList(const SessionScope& session, ChatAnnouncer& announcer,
                                           ChatShell& shell, ChatTranscript& transcript,
                                           std::shared_ptr<ChatHistoryRepository> history,
                                           QObject* parent)
    : QObject(parent),
      m_session(session),
      m_announcer(announcer),
      m_shell(shell),
      m_transcript(transcript),
      m_history(std::move(history)) {}

// The index holds only until the list changes, so it must not be carried across a co_await. Gives
// -1 for an unknown id.
int ChatConversationList::find(const QString& conversationId) const {
    for (qsizetype i = 0; i < m_state.sessions.size(); ++i) {
        if (m_state.sessions.at(i).id == conversationId) return int(i);
    }
    return -1;
}

// A newer pin or drag of the same conversation overwrites the older serial. If a drag gets 4 and a
// pin then gets 5, the drag ends with 4 against a stored 5 and knows that it was overtaken.
quint64 ChatConversationList::place(const QString& conversationId) {
    m_state.placements.insert(conversationId, ++m_state.placed);
    return m_state.placed;
}

// False also when a reload has cleared the placements. An entry with another serial is left for
// the request that owns it.
bool ChatConversationList::endPlacement(const QString& conversationId, quint64 serial) {
    const auto found = m_state.placements.constFind(conversationId);
    if (found == m_state.placements.cend() || *found != serial) return false;
    m_state.placements.erase(found);
    return true;
}

// Expects `session` to be out of the list already, and `followers` to be the rows that stood below
// it, in their old order. Say B left A B C D and C was deleted meanwhile: C is not found, D is at
// index 1, and B goes in there, giving A B D.
void ChatConversationList::putBack(const ChatSession& session,
                                   const QList<ChatSession>& followers) {
    QList<ChatSession>& sessions = m_state.sessions;
    for (const ChatSession& follower : followers) {
        const int index = find(follower.id);
        // A follower whose pin changed meanwhile has moved for that reason, so its place no longer
        // marks the old one.
        if (index >= 0 && sessions.at(index).pinned == follower.pinned) {
            sessions.insert(index, session);
            return;
        }
    }
    if (!session.pinned) {
        sessions.append(session);
        return;
    }
    // With no unpinned row the search stops at the end, and the insert becomes an append.
    const auto firstUnpinned = std::find_if(sessions.cbegin(), sessions.cend(),
                                            [](const ChatSession& s) { return !s.pinned; });
    sessions.insert(firstUnpinned - sessions.cbegin(), session);
}

std::optional<ChatSession> ChatConversationList::session(const QString& conversationId) const {
    const int index = find(conversationId);
    if (index < 0) return std::nullopt;
    return m_state.sessions.at(index);
}

void ChatConversationList::prepend(const ChatSession& session) {
    m_state.sessions.prepend(session);
    announce();
}

void ChatConversationList::setAdvisor(const QString& conversationId, int advisorIndex) {
    const int index = find(conversationId);
    // An unknown id or an unchanged advisor sends no signal.
    if (index < 0 || m_state.sessions.at(index).advisorIndex == advisorIndex) return;
    m_state.sessions[index] = m_state.sessions.at(index).copyWith({.advisorIndex = advisorIndex});
    announce();
}

void ChatConversationList::reset(const QList<ChatSession>& sessions) {
    // The loading flag and the placements start over too, so a load begun before the reset must
    // not touch the flag when it returns.
    m_state = State();
    m_state.sessions = sessions;
    announce();
}

QCoro::Task<> ChatConversationList::loadSessions() {
    if (m_state.loading) co_return;
    std::shared_ptr<ChatHistoryRepository> repository = m_history;
    std::optional<QCoro::Task<QList<ChatSessionSummary>>> request = repository->loadSessions();
    // Without a list the conversations shown are all there is.
    if (!request) co_return;
    // Set only once there is a request, so that the return above cannot leave the list marked as
    // loading.
    m_state.loading = true;
    announce();
    m_shell.clearError();
    const SessionScope::Guard guard = m_session.guard();
    try {
        const QList<ChatSessionSummary> summaries = co_await std::move(*request);
        // Signed out meanwhile: the list belongs to the previous session, and the flag may
        // already belong to a load of the next one.
        if (!guard) co_return;
        QList<ChatSession> sessions;
        bool skipped = false;
        for (const auto& summary : summaries) {
            // A type the roster does not know gives no index, so the roster has to be loaded
            // before the list. Three summaries with one unknown type become two rows and a single
            // notice.
            const auto index = m_shell.advisorIndex(summary.assistantType);
            if (!index) {
                skipped = true;
                continue;
            }
            ChatSession s;
            s.id = summary.conversationId;
            // This sets a value even when the id is empty, which is why the other methods test for
            // both a missing and an empty id.
            s.remoteId = summary.remoteId;
            s.advisorIndex = *index;
            s.title = summary.title;
            s.pinned = summary.pinned;
            s.sortOrder = summary.sortOrder;
            sessions.append(s);
        }
        // The new rows, the dropped messages and the closed conversations are announced together,
        // when the block ends.
        const ChatAnnouncer::Hold hold(m_announcer);
        m_state.sessions = std::move(sessions);
        // The server's list: a pin or drag still waiting has nothing left to undo.
        m_state.placements.clear();
        m_state.loading = false;
        // The list starts over: the messages shown before are loaded again when opened.
        m_transcript.forgetMessages();
        announce();
        if (skipped) {
            m_shell.setNotice(
                QStringLiteral("部分历史会话引用了已停用或未知的军师，未加载这些会话"));
        }
        m_shell.closeConversations();
    } catch (...) {
        if (!guard) co_return;
        const ChatAnnouncer::Hold hold(m_announcer);
        // The rows shown before stay; only the loading mark is taken back.
        m_state.loading = false;
        announce();
        m_shell.setError(QStringLiteral("会话记录加载失败"));
    }
}

QCoro::Task<> ChatConversationList::renameHistory(QString conversationId, QString title) {
    m_shell.clearError();
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty()) co_return;
    const int index = find(conversationId);
    if (index < 0) co_return;
    // A copy, because the list may be replaced while the rename waits.
    const ChatSession session = m_state.sessions.at(index);
    const QString oldTitle = session.title;
    m_state.sessions[index] = session.copyWith({.title = trimmed});
    announce();
    std::shared_ptr<ChatHistoryRepository> repository = m_history;
    const SessionScope::Guard guard = m_session.guard();
    try {
        if (session.remoteId && !session.remoteId->isEmpty()) {
            co_await repository->renameSessionById(*session.remoteId, trimmed);
        } else {
            co_await repository->renameSession(conversationId, trimmed);
        }
    } catch (...) {
        // Signed out meanwhile: the failure belongs to the previous session.
        if (!guard) co_return;
        const ChatAnnouncer::Hold hold(m_announcer);
        const int now = find(conversationId);
        // Undone only while the title is still the one set here. If A became B and then C before
        // the request for B fails, the row keeps C and only the error shows.
        if (now >= 0 && m_state.sessions.at(now).title == trimmed) {
            m_state.sessions[now] = m_state.sessions.at(now).copyWith({.title = oldTitle});
            announce();
        }
        m_shell.setError(QStringLiteral("会话重命名失败"));
    }
}

QCoro::Task<> ChatConversationList::deleteHistory(QString conversationId) {
    m_shell.clearError();
    if (find(conversationId) < 0) co_return;
    // A cancelled answer does not stay "generating" when the delete fails below.
    m_transcript.stopReply(conversationId);
    {
        std::shared_ptr<ChatHistoryRepository> repository = m_history;
        const SessionScope::Guard guard = m_session.guard();
        try {
            co_await repository->deleteSession(conversationId);
        } catch (...) {
            if (guard) m_shell.setError(QStringLiteral("会话删除失败"));
            co_return;
        }
        if (!guard) co_return;
    }
    // A reload or a second delete may have removed the row during the wait; then there is nothing
    // left to close or forget.
    const int index = find(conversationId);
    if (index < 0) co_return;
    const ChatAnnouncer::Hold hold(m_announcer);
    m_state.sessions.removeAt(index);
    announce();
    m_shell.closeConversation(conversationId);
    m_transcript.forget(conversationId);
}

QCoro::Task<> ChatConversationList::toggleHistoryPinned(QString conversationId) {
    m_shell.clearError();
    if (find(conversationId) < 0) co_return;
    const SessionScope::Guard guard = m_session.guard();
    // This may load the server's list and take over its pinned flag, so the row and its flag are
    // read only afterwards.
    const std::optional<QString> serverId = co_await databaseIdFor(conversationId);
    if (!guard) co_return;
    std::shared_ptr<ChatHistoryRepository> repository = m_history;
    const int index = find(conversationId);
    // A failed load inside databaseIdFor ends here as well, through its empty result.
    if (!serverId || index < 0) {
        m_shell.setError(QStringLiteral("会话同步尚未完成，暂时无法置顶"));
        co_return;
    }
    QList<ChatSession>& sessions = m_state.sessions;
    // Copied before the row is taken out, to keep the old order and pinned flags for putBack.
    // Empty for the last row.
    const QList<ChatSession> followers = sessions.mid(index + 1);
    const ChatSession session = sessions.takeAt(index);
    const bool pinned = !session.pinned;
    const ChatSession copy = session.copyWith({.pinned = pinned});
    if (pinned) {
        sessions.prepend(copy);
    } else {
        // An unpinned row goes to the head of the unpinned ones: with P1 and P2 pinned above U1,
        // unpinning P1 leaves P2 U1, finds U1 at index 1 and gives P2 P1 U1.
        const auto firstUnpinned = std::find_if(sessions.cbegin(), sessions.cend(),
                                                [](const ChatSession& s) { return !s.pinned; });
        sessions.insert(firstUnpinned - sessions.cbegin(), copy);
    }
    const quint64 placement = place(conversationId);
    announce();
    bool failed = false;
    try {
        co_await repository->setSessionPinned(*serverId, pinned);
    } catch (...) {
        failed = true;
    }
    if (!guard) co_return;
    // Ended after a success too, or the entry would outlast its request.
    const bool latest = endPlacement(conversationId, placement);
    if (!failed) co_return;
    const ChatAnnouncer::Hold hold(m_announcer);
    // Only this pin is undone: what else changed in the list meanwhile stays.
    const int now = find(conversationId);
    if (latest && now >= 0) {
        // With A B C unpinned, pinning B shows B A C. On failure B is taken out, its follower C is
        // found at index 1, and A B C is back.
        putBack(m_state.sessions.takeAt(now).copyWith({.pinned = !pinned}), followers);
        announce();
    }
    m_shell.setError(pinned ? QStringLiteral("会话置顶失败") : QStringLiteral("取消置顶失败"));
}

QCoro::Task<> ChatConversationList::reorderHistory(int oldIndex, int newIndex) {
    m_shell.clearError();
    QList<ChatSession>& sessions = m_state.sessions;
    if (oldIndex < 0 || oldIndex >= sessions.size()) co_return;
    // The target is a gap counted with the dragged row still in place, so gaps below it shift up
    // by one. From row 1, gap 3 becomes index 2, while gap 2 becomes index 1, which is no move at
    // all.
    if (newIndex > oldIndex) --newIndex;
    if (newIndex < 0 || newIndex >= sessions.size() || newIndex == oldIndex) co_return;
    const ChatSession dragged = sessions.at(oldIndex);
    // A row without a remote id is turned away too, since the sort request names both rows by that
    // id.
    if (dragged.pinned || !dragged.remoteId || dragged.remoteId->isEmpty()) {
        m_shell.setError(QStringLiteral("置顶会话不参与拖拽排序"));
        co_return;
    }
    const QList<ChatSession> snapshot = sessions;
    const QList<ChatSession> followers = sessions.mid(oldIndex + 1);
    sessions.move(oldIndex, newIndex);
    std::optional<ChatSession> anchor;
    QString position;
    // The server is told the new place relative to an unpinned neighbour, the row below if
    // possible. Dragging A to the end of A B C gives B C A: nothing is below, so the request says
    // "after" C.
    if (newIndex + 1 < sessions.size() && !sessions.at(newIndex + 1).pinned) {
        anchor = sessions.at(newIndex + 1);
        position = QStringLiteral("before");
    } else if (newIndex > 0 && !sessions.at(newIndex - 1).pinned) {
        anchor = sessions.at(newIndex - 1);
        position = QStringLiteral("after");
    }
    if (!anchor || !anchor->remoteId || anchor->remoteId->isEmpty()) {
        // Nothing has been announced yet, so listeners never see the refused move. Dragging U
        // between P1 and P2, both pinned, ends here because neither neighbour can be the anchor.
        sessions = snapshot;
        m_shell.setError(QStringLiteral("会话只能在同一普通分组内排序"));
        co_return;
    }
    const quint64 placement = place(dragged.id);
    announce();
    std::shared_ptr<ChatHistoryRepository> repository = m_history;
    const SessionScope::Guard guard = m_session.guard();
    bool failed = false;
    try {
        co_await repository->sortSession(*dragged.remoteId, *anchor->remoteId, position);
    } catch (...) {
        failed = true;
    }
    if (!guard) co_return;
    const bool latest = endPlacement(dragged.id, placement);
    if (!failed) co_return;
    const ChatAnnouncer::Hold hold(m_announcer);
    // Only this move is undone: what else changed in the list meanwhile stays.
    const int now = find(dragged.id);
    // After a reload, or a newer pin or drag of this row, it stays where it is and only the error
    // is shown.
    if (latest && now >= 0) {
        putBack(m_state.sessions.takeAt(now), followers);
        announce();
    }
    m_shell.setError(QStringLiteral("会话排序失败"));
}

// Answers from the row when it already has a remote id, otherwise searches a freshly loaded list.
// Empty when the row is unknown or gone, no list can be had, the session ended, or the server has
// no id for it yet.
QCoro::Task<std::optional<QString>> ChatConversationList::databaseIdFor(QString conversationId) {
    const int index = find(conversationId);
    if (index < 0) co_return std::nullopt;
    const auto& remoteId = m_state.sessions.at(index).remoteId;
    if (remoteId && !remoteId->isEmpty()) co_return QString(*remoteId);
    std::shared_ptr<ChatHistoryRepository> repository = m_history;
    std::optional<QCoro::Task<QList<ChatSessionSummary>>> request = repository->loadSessions();
    if (!request) co_return std::nullopt;
    const SessionScope::Guard guard = m_session.guard();
    try {
        const QList<ChatSessionSummary> list = co_await std::move(*request);
        if (!guard) co_return std::nullopt;
        const auto found = std::find_if(
            list.cbegin(), list.cend(),
            [&](const ChatSessionSummary& s) { return s.conversationId == conversationId; });
        if (found == list.cend() || found->remoteId.isEmpty()) co_return std::nullopt;
        const int now = find(conversationId);
        if (now < 0) co_return std::nullopt;
        // The row takes the server's flag and order along with the id but keeps its place in the
        // list; moving it is left to the caller.
        m_state.sessions[now] = m_state.sessions.at(now).copyWith(
            {.remoteId = found->remoteId, .pinned = found->pinned, .sortOrder = found->sortOrder});
        announce();
        co_return QString(found->remoteId);
    } catch (...) {
        if (!guard) co_return std::nullopt;
        m_shell.setError(QStringLiteral("会话状态同步失败"));
        co_return std::nullopt;
    }
}

}  // namespace vorlane
