#include "features/chat/application/ChatConversationList.h"

#include "core/network/SessionApi.h"
#include "features/chat/application/ChatTranscript.h"

#include <algorithm>

namespace vorlane {

void ChatConversationList::seedOriginalHistories() {
    struct Seed {
        const char* title;
        int advisor;
        const char* question;
        const char* answer;
    };
    const Seed seeds[] = {
        {"先获客验证付费需求", 0, "预算有限时，应该先做产品，还是先获客验证付费需求？",
         "预算有限时，建议先验证获客，再决定产品投入。\n\n"
         "• **第一步：验证真实需求。** 找到10位目标客户，确认他们是否愿意为核心结果付费。\n\n"
         "• **第二步：用最小方案获客。** 先通过人工服务、预售或落地页测试转化。\n\n"
         "• **第三步：根据订单迭代。** 用首批客户反馈确定功能优先级，再投入产品化。"},
        {"把这句话写得更有画面感：今…", 4, "把这句话写得更有画面感：今天的阳光很好。",
         "午后的阳光越过窗沿，像一层温热的蜂蜜，安静地铺满整张桌子。"},
        {"我们想重新激活半年没有下单…", 2, "我们想重新激活半年没有下单的客户，短视频应该怎么做？",
         "先做一条“老客户为什么回来”的真实案例，再用明确利益点承接私信咨询。"},
    };
    int k = 0;
    for (const Seed& seed : seeds) {
        ++k;
        ChatSession s;
        s.id = QStringLiteral("chat-original-%1").arg(k);
        s.advisorIndex = seed.advisor;
        s.title = QString::fromUtf8(seed.title);
        s.messages->append(ChatMessage::complete(QStringLiteral("original-user-%1").arg(k),
                                                 MessageRole::user,
                                                 QString::fromUtf8(seed.question)));
        s.messages->append(ChatMessage::complete(QStringLiteral("original-ai-%1").arg(k),
                                                 MessageRole::assistant,
                                                 QString::fromUtf8(seed.answer)));
        m_store.state.sessions.append(s);
    }
}

QCoro::Task<> ChatConversationList::loadSessions() {
    if (m_history->isLocal() || m_store.state.loadingSessions) co_return;
    std::shared_ptr<ChatHistoryRepository> repository = m_history;
    m_store.state.loadingSessions = true;
    m_store.announce(ChatStore::Conversations | m_store.dropError());
    const SessionScope::Guard guard = m_store.session.guard();
    try {
        const QList<ChatSessionSummary> summaries = co_await repository->loadSessions();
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
    if (m_history->isLocal()) co_return;
    std::shared_ptr<ChatHistoryRepository> repository = m_history;
    SessionApi* api = m_sessionApi;
    const SessionScope::Guard guard = m_store.session.guard();
    try {
        if (session.remoteId && !session.remoteId->isEmpty() && api) {
            co_await api->renameById(*session.remoteId, trimmed);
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
    if (!m_history->isLocal()) {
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
    SessionApi* api = m_sessionApi;
    const int index = m_store.findSession(conversationId);
    if (!serverId || !api || index < 0) {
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
        co_await api->setPinned(*serverId, pinned);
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
    SessionApi* api = m_sessionApi;
    if (!api) co_return;
    const SessionScope::Guard guard = m_store.session.guard();
    try {
        co_await api->sort(*dragged.remoteId, *anchor->remoteId, position);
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
    SessionApi* api = m_sessionApi;
    if (!api) co_return std::nullopt;
    const SessionScope::Guard guard = m_store.session.guard();
    try {
        const QList<SessionSummaryDto> list = co_await api->list();
        if (!guard) co_return std::nullopt;
        const auto found = std::find_if(
            list.cbegin(), list.cend(),
            [&](const SessionSummaryDto& s) { return s.conversationId == conversationId; });
        if (found == list.cend() || found->id.isEmpty()) co_return std::nullopt;
        const int now = m_store.findSession(conversationId);
        if (now < 0) co_return std::nullopt;
        m_store.state.sessions[now] = m_store.state.sessions.at(now).copyWith(
            {.remoteId = found->id, .pinned = found->pinTime > 0, .sortOrder = found->sortOrder});
        m_store.announce(ChatStore::Conversations);
        co_return QString(found->id);
    } catch (...) {
        if (!guard) co_return std::nullopt;
        m_store.fail(QStringLiteral("会话状态同步失败"));
        co_return std::nullopt;
    }
}

}  // namespace vorlane
