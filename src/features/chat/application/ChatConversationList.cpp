#include "features/chat/application/ChatConversationList.h"

#include "features/chat/application/ChatTranscript.h"

#include <algorithm>

namespace vorlane {

QCoro::Task<> ChatConversationList::loadSessions() {
    if (m_store.state.loadingSessions) co_return;
    std::shared_ptr<ChatHistoryRepository> repository = m_history;
    std::optional<QCoro::Task<QList<ChatSessionSummary>>> request = repository->loadSessions();
    // Without a list the conversations shown are all there is.
    if (!request) co_return;
    m_store.state.loadingSessions = true;
    m_store.announce(ChatStore::Conversations | m_store.dropError());
    const SessionScope::Guard guard = m_store.session.guard();
    try {
        const QList<ChatSessionSummary> summaries = co_await std::move(*request);
        // Signed out meanwhile: the list belongs to the previous session, and the flag may
        // already belong to a load of the next one.
        if (!guard) co_return;
        QList<ChatSession> sessions;
        bool skipped = false;
        for (const auto& summary : summaries) {
            const auto index = m_store.advisorIndex(summary.assistantType);
            if (!index) {
                skipped = true;
                continue;
            }
            ChatSession s;
            s.id = summary.conversationId;
            s.remoteId = summary.remoteId;
            s.advisorIndex = *index;
            s.title = summary.title;
            s.pinned = summary.pinned;
            s.sortOrder = summary.sortOrder;
            sessions.append(s);
        }
        ChatSessionState& state = m_store.state;
        state.sessions = std::move(sessions);
        if (skipped) {
            state.noticeMessage =
                QStringLiteral("部分历史会话引用了已停用或未知的军师，未加载这些会话");
        }
        state.selectedSessionIds.clear();
        state.loadedHistories.clear();
    } catch (...) {
        if (!guard) co_return;
        m_store.state.errorMessage = QStringLiteral("会话记录加载失败");
    }
    m_store.state.loadingSessions = false;
    m_store.announce(ChatStore::Conversations | ChatStore::Shell);
}

QCoro::Task<> ChatConversationList::renameHistory(QString conversationId, QString title) {
    m_store.clearError();
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty()) co_return;
    const int index = m_store.findSession(conversationId);
    if (index < 0) co_return;
    const ChatSession session = m_store.state.sessions.at(index);
    const QString oldTitle = session.title;
    m_store.state.sessions[index] = session.copyWith({.title = trimmed});
    m_store.announce(ChatStore::Conversations);
    std::shared_ptr<ChatHistoryRepository> repository = m_history;
    const SessionScope::Guard guard = m_store.session.guard();
    try {
        if (session.remoteId && !session.remoteId->isEmpty()) {
            co_await repository->renameSessionById(*session.remoteId, trimmed);
        } else {
            co_await repository->renameSession(conversationId, trimmed);
        }
    } catch (...) {
        // Signed out meanwhile: the failure belongs to the previous session.
        if (!guard) co_return;
        const int now = m_store.findSession(conversationId);
        if (now >= 0 && m_store.state.sessions.at(now).title == trimmed) {
            m_store.state.sessions[now] =
                m_store.state.sessions.at(now).copyWith({.title = oldTitle});
        }
        m_store.state.errorMessage = QStringLiteral("会话重命名失败");
        m_store.announce(ChatStore::Conversations | ChatStore::Shell);
    }
}

QCoro::Task<> ChatConversationList::deleteHistory(QString conversationId) {
    m_store.clearError();
    if (m_store.findSession(conversationId) < 0) co_return;
    const ChatMessageList& messages = *m_store.messagesOf(conversationId);
    const bool generating = std::any_of(messages.cbegin(), messages.cend(),
                                        [](const ChatMessage& m) { return m.generating(); });
    if (generating) {
        m_transcript.cancelReply(conversationId);
        // A cancelled answer does not stay "generating" when the delete fails below.
        m_transcript.markGeneratingStopped(conversationId);
        m_store.announceMessages(conversationId);
    }
    {
        std::shared_ptr<ChatHistoryRepository> repository = m_history;
        const SessionScope::Guard guard = m_store.session.guard();
        try {
            co_await repository->deleteSession(conversationId);
        } catch (...) {
            if (guard) m_store.fail(QStringLiteral("会话删除失败"));
            co_return;
        }
        if (!guard) co_return;
    }
    const int index = m_store.findSession(conversationId);
    if (index < 0) co_return;
    ChatSessionState& state = m_store.state;
    const int advisor = state.sessions.at(index).advisorIndex;
    state.sessions.removeAt(index);
    state.loadedHistories.remove(conversationId);
    int aspects = ChatStore::Conversations;
    auto selected = state.selectedSessionIds.find(advisor);
    if (selected != state.selectedSessionIds.end() && *selected == conversationId) {
        *selected = std::nullopt;
        aspects |= ChatStore::Shell;
    }
    m_store.announce(aspects);
}

QCoro::Task<> ChatConversationList::toggleHistoryPinned(QString conversationId) {
    m_store.clearError();
    if (m_store.findSession(conversationId) < 0) co_return;
    const SessionScope::Guard guard = m_store.session.guard();
    const std::optional<QString> serverId = co_await databaseIdFor(conversationId);
    if (!guard) co_return;
    std::shared_ptr<ChatHistoryRepository> repository = m_history;
    const int index = m_store.findSession(conversationId);
    if (!serverId || index < 0) {
        m_store.fail(QStringLiteral("会话同步尚未完成，暂时无法置顶"));
        co_return;
    }
    QList<ChatSession>& sessions = m_store.state.sessions;
    const QList<ChatSession> snapshot = sessions;
    const ChatSession session = sessions.takeAt(index);
    const bool pinned = !session.pinned;
    const ChatSession copy = session.copyWith({.pinned = pinned});
    if (pinned) {
        sessions.prepend(copy);
    } else {
        const auto firstUnpinned = std::find_if(sessions.cbegin(), sessions.cend(),
                                                [](const ChatSession& s) { return !s.pinned; });
        sessions.insert(firstUnpinned - sessions.cbegin(), copy);
    }
    m_store.announce(ChatStore::Conversations);
    try {
        co_await repository->setSessionPinned(*serverId, pinned);
    } catch (...) {
        if (!guard) co_return;
        m_store.state.sessions = snapshot;
        m_store.state.errorMessage =
            pinned ? QStringLiteral("会话置顶失败") : QStringLiteral("取消置顶失败");
        m_store.announce(ChatStore::Conversations | ChatStore::Shell);
    }
}

QCoro::Task<> ChatConversationList::reorderHistory(int oldIndex, int newIndex) {
    m_store.clearError();
    QList<ChatSession>& sessions = m_store.state.sessions;
    if (oldIndex < 0 || oldIndex >= sessions.size()) co_return;
    if (newIndex > oldIndex) --newIndex;
    if (newIndex < 0 || newIndex >= sessions.size() || newIndex == oldIndex) co_return;
    const ChatSession dragged = sessions.at(oldIndex);
    if (dragged.pinned || !dragged.remoteId || dragged.remoteId->isEmpty()) {
        m_store.fail(QStringLiteral("置顶会话不参与拖拽排序"));
        co_return;
    }
    const QList<ChatSession> snapshot = sessions;
    sessions.move(oldIndex, newIndex);
    std::optional<ChatSession> anchor;
    QString position;
    if (newIndex + 1 < sessions.size() && !sessions.at(newIndex + 1).pinned) {
        anchor = sessions.at(newIndex + 1);
        position = QStringLiteral("before");
    } else if (newIndex > 0 && !sessions.at(newIndex - 1).pinned) {
        anchor = sessions.at(newIndex - 1);
        position = QStringLiteral("after");
    }
    if (!anchor || !anchor->remoteId || anchor->remoteId->isEmpty()) {
        sessions = snapshot;
        m_store.fail(QStringLiteral("会话只能在同一普通分组内排序"));
        co_return;
    }
    m_store.announce(ChatStore::Conversations);
    std::shared_ptr<ChatHistoryRepository> repository = m_history;
    const SessionScope::Guard guard = m_store.session.guard();
    try {
        co_await repository->sortSession(*dragged.remoteId, *anchor->remoteId, position);
    } catch (...) {
        if (!guard) co_return;
        m_store.state.sessions = snapshot;
        m_store.state.errorMessage = QStringLiteral("会话排序失败");
        m_store.announce(ChatStore::Conversations | ChatStore::Shell);
    }
}

QCoro::Task<std::optional<QString>> ChatConversationList::databaseIdFor(QString conversationId) {
    const int index = m_store.findSession(conversationId);
    if (index < 0) co_return std::nullopt;
    const auto& remoteId = m_store.state.sessions.at(index).remoteId;
    if (remoteId && !remoteId->isEmpty()) co_return QString(*remoteId);
    std::shared_ptr<ChatHistoryRepository> repository = m_history;
    std::optional<QCoro::Task<QList<ChatSessionSummary>>> request = repository->loadSessions();
    if (!request) co_return std::nullopt;
    const SessionScope::Guard guard = m_store.session.guard();
    try {
        const QList<ChatSessionSummary> list = co_await std::move(*request);
        if (!guard) co_return std::nullopt;
        const auto found = std::find_if(
            list.cbegin(), list.cend(),
            [&](const ChatSessionSummary& s) { return s.conversationId == conversationId; });
        if (found == list.cend() || found->remoteId.isEmpty()) co_return std::nullopt;
        const int now = m_store.findSession(conversationId);
        if (now < 0) co_return std::nullopt;
        m_store.state.sessions[now] = m_store.state.sessions.at(now).copyWith(
            {.remoteId = found->remoteId, .pinned = found->pinned, .sortOrder = found->sortOrder});
        m_store.announce(ChatStore::Conversations);
        co_return QString(found->remoteId);
    } catch (...) {
        if (!guard) co_return std::nullopt;
        m_store.fail(QStringLiteral("会话状态同步失败"));
        co_return std::nullopt;
    }
}

}  // namespace vorlane
