#include "features/chat/application/ChatController.h"

#include "core/network/AgentApi.h"
#include "core/network/ApiException.h"
#include "core/network/SessionApi.h"
#include "features/advisors/AdvisorCatalogue.h"
#include "features/chat/data/ChatHistoryMapper.h"

#include <QPointer>
#include <QUuid>

#include <algorithm>

namespace vorlane {

namespace {

ChatMessage completeMessage(QString id, MessageRole role, QString content) {
    ChatMessage m;
    m.id = std::move(id);
    m.role = role;
    m.content = std::move(content);
    m.phase = MessagePhase::complete;
    return m;
}

// Orders the timed items by ascending time; items without a time keep their places.
void sortByCreateTime(QList<ChatHistoryItem>& items) {
    QList<qsizetype> timed;
    QList<ChatHistoryItem> sorted;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).createTime) {
            timed.append(i);
            sorted.append(items.at(i));
        }
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ChatHistoryItem& a, const ChatHistoryItem& b) {
                         return *a.createTime < *b.createTime;
                     });
    for (qsizetype k = 0; k < timed.size(); ++k) items[timed.at(k)] = sorted.at(k);
}

QString historyTitle(const QString& text) {
    constexpr qsizetype limit = 18;
    if (text.size() <= limit) return text;
    // Never cut a surrogate pair in half.
    const qsizetype cut = text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit;
    return text.left(cut) + QStringLiteral("…");
}

QString replyFailureMessage(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ApiException& e) {
        const QString message = e.message().trimmed();
        if (!message.isEmpty()) return QStringLiteral("回答生成失败：") + message;
    } catch (const NetworkException& e) {
        if (e.reason() != NetworkException::Reason::Closed) {
            return QStringLiteral("回答生成失败：服务连接已中断，请点击重试。");
        }
    } catch (const HttpProtocolException&) {
        return QStringLiteral("回答生成失败：服务连接已中断，请点击重试。");
    } catch (...) {
    }
    return QStringLiteral("回答生成失败，请点击重试。");
}

QList<ChatToolActivity> mergeToolActivities(const QList<ChatToolActivity>& list,
                                            const std::optional<ChatToolActivity>& activity) {
    if (!activity) return list;
    QList<ChatToolActivity> out = list;
    const QString identity = activity->identity();
    if (!identity.isEmpty()) {
        for (auto& row : out) {
            if (row.identity() == identity) {
                row = *activity;
                return out;
            }
        }
    }
    out.append(*activity);
    return out;
}

QList<ChatAttachment> mergeExportAttachment(const QList<ChatAttachment>& list,
                                            const std::optional<ChatAttachment>& attachment) {
    if (!attachment) return list;
    QList<ChatAttachment> out = list;
    for (auto& a : out) {
        if (a.exportId && !a.exportId->isEmpty() && a.exportId == attachment->exportId) {
            a = *attachment;
            return out;
        }
    }
    out.append(*attachment);
    return out;
}

// The position of the message with `id`, or -1.
qsizetype findMessage(const ChatMessageList& messages, const QString& id) {
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (messages.at(i).id == id) return i;
    }
    return -1;
}

QString answerId(int n) { return QStringLiteral("assistant-%1").arg(n); }
QString questionId(int n) { return QStringLiteral("user-%1").arg(n); }

}  // namespace

ChatController::ChatController(std::shared_ptr<ChatRepository> repository, AgentApi* agentApi,
                               SessionApi* sessionApi, QObject* parent)
    : QObject(parent),
      m_repository(std::move(repository)),
      m_agentApi(agentApi),
      m_sessionApi(sessionApi),
      m_advisors(vorlaneAdvisors()) {
    m_exportTasks = dynamic_cast<ChatExportTaskRepository*>(m_repository.get());
    if (m_repository->isLocal()) seedOriginalHistories();
}

ChatController::~ChatController() { stopBackgroundWork(); }

void ChatController::stopBackgroundWork() {
    for (auto& s : m_replySubscriptions) s->cancel();
    m_replySubscriptions.clear();
    for (QTimer* t : std::as_const(m_exportTimers)) {
        t->stop();
        // It may be the timer whose timeout is running now.
        t->deleteLater();
    }
    m_exportTimers.clear();
}

std::optional<QString> ChatController::selectedSessionId() const {
    const auto it = m_selectedSessionIds.constFind(m_selectedAdvisorIndex);
    if (it == m_selectedSessionIds.constEnd()) return std::nullopt;
    return *it;
}

int ChatController::findSessionIndex(const QString& conversationId) const {
    for (qsizetype i = 0; i < m_sessions.size(); ++i) {
        if (m_sessions.at(i).id == conversationId) return int(i);
    }
    return -1;
}

std::optional<int> ChatController::advisorIndex(const QString& code) const {
    return vorlane::advisorIndex(m_advisors, code);
}

void ChatController::seedOriginalHistories() {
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
        s.messages->append(completeMessage(QStringLiteral("original-user-%1").arg(k),
                                           MessageRole::user, QString::fromUtf8(seed.question)));
        s.messages->append(completeMessage(QStringLiteral("original-ai-%1").arg(k),
                                           MessageRole::assistant, QString::fromUtf8(seed.answer)));
        m_sessions.append(s);
    }
}

QCoro::Task<> ChatController::loadAdvisors() {
    if (!m_agentApi) co_return;
    QPointer<ChatController> self(this);
    // The roster may have changed under the index: check it before reading.
    const std::optional<QString> selectedCode =
        m_selectedAdvisorIndex >= 0 && m_selectedAdvisorIndex < m_advisors.size()
            ? std::optional<QString>(m_advisors.at(m_selectedAdvisorIndex).code)
            : std::nullopt;
    m_noticeMessage.reset();
    const quint64 generation = m_remoteGeneration;
    try {
        const QList<AgentDto> agents = co_await m_agentApi->list();
        if (!self || generation != m_remoteGeneration) co_return;
        if (agents.isEmpty()) co_return;
        QList<Advisor> roster = remoteAdvisors(agents);
        const int selected =
            selectedCode ? vorlane::advisorIndex(roster, *selectedCode).value_or(0) : 0;
        m_advisors = std::move(roster);
        m_selectedAdvisorIndex = selected;
    } catch (...) {
        if (!self || generation != m_remoteGeneration) co_return;
        m_noticeMessage = QStringLiteral("智能体列表加载失败");
    }
    Q_EMIT changed();
}

QCoro::Task<> ChatController::loadSessions() {
    if (m_repository->isLocal() || m_loadingSessions) co_return;
    QPointer<ChatController> self(this);
    std::shared_ptr<ChatRepository> repository = m_repository;
    m_loadingSessions = true;
    m_errorMessage.reset();
    Q_EMIT changed();
    const quint64 generation = m_remoteGeneration;
    try {
        const QList<ChatSessionSummary> summaries = co_await repository->loadSessions();
        if (!self) co_return;
        // Signed out meanwhile: the list belongs to the previous session, and the flag may
        // already belong to a load of the next one.
        if (generation != m_remoteGeneration) co_return;
        QList<ChatSession> sessions;
        bool skipped = false;
        for (const auto& summary : summaries) {
            const auto index = advisorIndex(summary.assistantType);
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
        m_sessions = std::move(sessions);
        if (skipped) {
            m_noticeMessage =
                QStringLiteral("部分历史会话引用了已停用或未知的军师，未加载这些会话");
        }
        m_selectedSessionIds.clear();
        m_loadedHistories.clear();
    } catch (...) {
        if (!self || generation != m_remoteGeneration) co_return;
        m_errorMessage = QStringLiteral("会话记录加载失败");
    }
    m_loadingSessions = false;
    Q_EMIT changed();
}

void ChatController::openHistory(QString conversationId) {
    const int index = findSessionIndex(conversationId);
    if (index < 0) return;
    const ChatSession& s = m_sessions.at(index);
    if (s.advisorIndex < 0 || s.advisorIndex >= m_advisors.size()) {
        // Taken against an earlier roster that no longer has this position.
        m_noticeMessage = QStringLiteral("无法打开未知军师的会话");
        Q_EMIT changed();
        return;
    }
    m_selectedAdvisorIndex = s.advisorIndex;
    m_selectedSessionIds[s.advisorIndex] = s.id;
    m_destination = AppDestination::chat;
    Q_EMIT changed();
    if (m_repository->isLocal()) return;
    if (!m_loadedHistories.contains(conversationId)) loadHistory(conversationId);
}

void ChatController::openProjectHistory(QString assistantType, QString conversationId,
                                        QString title) {
    if (findSessionIndex(conversationId) < 0) {
        const auto index = advisorIndex(assistantType);
        if (!index) {
            m_noticeMessage = QStringLiteral("无法打开未知军师的会话");
            Q_EMIT changed();
            return;
        }
        ChatSession s;
        s.id = conversationId;
        s.advisorIndex = *index;
        s.title = title;
        m_sessions.prepend(s);
    }
    openHistory(conversationId);
}

QCoro::Task<> ChatController::loadHistory(QString conversationId) {
    if (m_loadingHistories.contains(conversationId)) co_return;
    const int index = findSessionIndex(conversationId);
    if (index < 0) co_return;
    // The list shared by every copy of the conversation.
    const std::shared_ptr<ChatMessageList> messages = m_sessions.at(index).messages;
    QPointer<ChatController> self(this);
    std::shared_ptr<ChatRepository> repository = m_repository;
    m_loadingHistories.insert(conversationId);
    m_errorMessage.reset();
    Q_EMIT changed();
    const quint64 generation = m_remoteGeneration;
    try {
        QList<ChatHistoryItem> items = co_await repository->loadHistory(conversationId);
        if (!self) co_return;
        if (generation != m_remoteGeneration) co_return;
        sortByCreateTime(items);
        ChatMessageList loaded;
        for (const auto& item : items) loaded.append(messagesFromHistory(item));
        // Messages added while the history was loading (a question sent meanwhile and its
        // answer) stay after the stored ones.
        QSet<QString> loadedIds;
        for (const auto& m : loaded) loadedIds.insert(m.id);
        ChatMessageList kept;
        for (const auto& m : std::as_const(*messages)) {
            const bool stored =
                loadedIds.contains(m.id) ||
                (m.recordId && !m.recordId->isEmpty() &&
                 loadedIds.contains((m.role == MessageRole::user ? QStringLiteral("user-")
                                                                 : QStringLiteral("assistant-")) +
                                    *m.recordId));
            if (!stored) kept.append(m);
        }
        messages->clear();
        messages->append(loaded);
        messages->append(kept);
        m_loadedHistories.insert(conversationId);
    } catch (...) {
        if (!self || generation != m_remoteGeneration) co_return;
        m_errorMessage = QStringLiteral("聊天记录加载失败");
    }
    m_loadingHistories.remove(conversationId);
    Q_EMIT changed();
}

QCoro::Task<> ChatController::renameHistory(QString conversationId, QString title) {
    m_errorMessage.reset();
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty()) co_return;
    const int index = findSessionIndex(conversationId);
    if (index < 0) co_return;
    const ChatSession session = m_sessions.at(index);
    const QString oldTitle = session.title;
    m_sessions[index] = session.copyWith({.title = trimmed});
    Q_EMIT changed();
    if (m_repository->isLocal()) co_return;
    QPointer<ChatController> self(this);
    std::shared_ptr<ChatRepository> repository = m_repository;
    try {
        if (session.remoteId && !session.remoteId->isEmpty() && m_sessionApi) {
            co_await m_sessionApi->renameById(*session.remoteId, trimmed);
        } else {
            co_await repository->renameSession(conversationId, trimmed);
        }
    } catch (...) {
        if (!self) co_return;
        const int now = findSessionIndex(conversationId);
        if (now >= 0 && m_sessions.at(now).title == trimmed) {
            m_sessions[now] = m_sessions.at(now).copyWith({.title = oldTitle});
        }
        m_errorMessage = QStringLiteral("会话重命名失败");
        Q_EMIT changed();
    }
}

void ChatController::cancelReply(const QString& conversationId) {
    auto it = m_replySubscriptions.find(conversationId);
    if (it == m_replySubscriptions.end()) return;
    std::shared_ptr<Subscription> subscription = *it;
    m_replySubscriptions.erase(it);
    subscription->cancel();  // takes effect at once
}

void ChatController::markGeneratingStopped(const QString& conversationId) {
    const int index = findSessionIndex(conversationId);
    if (index < 0) return;
    ChatMessageList& messages = *m_sessions.at(index).messages;
    for (auto& m : messages) {
        if (m.generating()) m = m.copyWith({.phase = MessagePhase::stopped});
    }
}

QCoro::Task<> ChatController::deleteHistory(QString conversationId) {
    m_errorMessage.reset();
    int index = findSessionIndex(conversationId);
    if (index < 0) co_return;
    const auto& messages = *m_sessions.at(index).messages;
    const bool generating = std::any_of(messages.cbegin(), messages.cend(),
                                        [](const ChatMessage& m) { return m.generating(); });
    if (generating) {
        cancelReply(conversationId);
        // A cancelled answer does not stay "generating" when the delete fails below.
        markGeneratingStopped(conversationId);
        Q_EMIT changed();
    }
    if (!m_repository->isLocal()) {
        std::shared_ptr<ChatRepository> repository = m_repository;
        const bool done = co_await awaitRemote(repository->deleteSession(conversationId),
                                               QStringLiteral("会话删除失败"));
        if (!done) co_return;
    }
    index = findSessionIndex(conversationId);
    if (index < 0) co_return;
    const int advisor = m_sessions.at(index).advisorIndex;
    m_sessions.removeAt(index);
    m_loadedHistories.remove(conversationId);
    auto selected = m_selectedSessionIds.find(advisor);
    if (selected != m_selectedSessionIds.end() && *selected == conversationId) {
        *selected = std::nullopt;
    }
    Q_EMIT changed();
}

QCoro::Task<bool> ChatController::awaitRemote(QCoro::Task<> call, QString failureText) {
    QPointer<ChatController> self(this);
    try {
        co_await std::move(call);
    } catch (...) {
        if (!self) co_return false;
        m_errorMessage = failureText;
        Q_EMIT changed();
        co_return false;
    }
    co_return bool(self);
}

QCoro::Task<> ChatController::toggleHistoryPinned(QString conversationId) {
    m_errorMessage.reset();
    if (findSessionIndex(conversationId) < 0) co_return;
    QPointer<ChatController> self(this);
    const std::optional<QString> serverId = co_await databaseIdFor(conversationId);
    if (!self) co_return;
    const int index = findSessionIndex(conversationId);
    if (!serverId || !m_sessionApi || index < 0) {
        m_errorMessage = QStringLiteral("会话同步尚未完成，暂时无法置顶");
        Q_EMIT changed();
        co_return;
    }
    const QList<ChatSession> snapshot = m_sessions;
    const ChatSession session = m_sessions.takeAt(index);
    const bool pinned = !session.pinned;
    const ChatSession copy = session.copyWith({.pinned = pinned});
    if (pinned) {
        m_sessions.prepend(copy);
    } else {
        const auto firstUnpinned = std::find_if(m_sessions.cbegin(), m_sessions.cend(),
                                                [](const ChatSession& s) { return !s.pinned; });
        m_sessions.insert(firstUnpinned - m_sessions.cbegin(), copy);
    }
    Q_EMIT changed();
    const quint64 generation = m_remoteGeneration;
    try {
        co_await m_sessionApi->setPinned(*serverId, pinned);
    } catch (...) {
        if (!self || generation != m_remoteGeneration) co_return;
        m_sessions = snapshot;
        m_errorMessage = pinned ? QStringLiteral("会话置顶失败") : QStringLiteral("取消置顶失败");
        Q_EMIT changed();
    }
}

QCoro::Task<> ChatController::reorderHistory(int oldIndex, int newIndex) {
    m_errorMessage.reset();
    if (oldIndex < 0 || oldIndex >= m_sessions.size()) co_return;
    if (newIndex > oldIndex) --newIndex;
    if (newIndex < 0 || newIndex >= m_sessions.size() || newIndex == oldIndex) co_return;
    const ChatSession dragged = m_sessions.at(oldIndex);
    if (dragged.pinned || !dragged.remoteId || dragged.remoteId->isEmpty()) {
        m_errorMessage = QStringLiteral("置顶会话不参与拖拽排序");
        Q_EMIT changed();
        co_return;
    }
    const QList<ChatSession> snapshot = m_sessions;
    m_sessions.move(oldIndex, newIndex);
    std::optional<ChatSession> anchor;
    QString position;
    if (newIndex + 1 < m_sessions.size() && !m_sessions.at(newIndex + 1).pinned) {
        anchor = m_sessions.at(newIndex + 1);
        position = QStringLiteral("before");
    } else if (newIndex > 0 && !m_sessions.at(newIndex - 1).pinned) {
        anchor = m_sessions.at(newIndex - 1);
        position = QStringLiteral("after");
    }
    if (!anchor || !anchor->remoteId || anchor->remoteId->isEmpty()) {
        m_sessions = snapshot;
        m_errorMessage = QStringLiteral("会话只能在同一普通分组内排序");
        Q_EMIT changed();
        co_return;
    }
    Q_EMIT changed();
    if (!m_sessionApi) co_return;
    QPointer<ChatController> self(this);
    const quint64 generation = m_remoteGeneration;
    try {
        co_await m_sessionApi->sort(*dragged.remoteId, *anchor->remoteId, position);
    } catch (...) {
        if (!self || generation != m_remoteGeneration) co_return;
        m_sessions = snapshot;
        m_errorMessage = QStringLiteral("会话排序失败");
        Q_EMIT changed();
    }
}

QCoro::Task<std::optional<QString>> ChatController::databaseIdFor(QString conversationId) {
    const int index = findSessionIndex(conversationId);
    if (index < 0) co_return std::nullopt;
    const auto& remoteId = m_sessions.at(index).remoteId;
    if (remoteId && !remoteId->isEmpty()) co_return *remoteId;
    if (!m_sessionApi) co_return std::nullopt;
    QPointer<ChatController> self(this);
    const quint64 generation = m_remoteGeneration;
    try {
        const QList<SessionSummaryDto> list = co_await m_sessionApi->list();
        if (!self || generation != m_remoteGeneration) co_return std::nullopt;
        const auto found = std::find_if(
            list.cbegin(), list.cend(),
            [&](const SessionSummaryDto& s) { return s.conversationId == conversationId; });
        if (found == list.cend() || found->id.isEmpty()) co_return std::nullopt;
        const int now = findSessionIndex(conversationId);
        if (now < 0) co_return std::nullopt;
        m_sessions[now] = m_sessions.at(now).copyWith(
            {.remoteId = found->id, .pinned = found->pinTime > 0, .sortOrder = found->sortOrder});
        Q_EMIT changed();
        co_return found->id;
    } catch (...) {
        if (!self || generation != m_remoteGeneration) co_return std::nullopt;
        m_errorMessage = QStringLiteral("会话状态同步失败");
        Q_EMIT changed();
        co_return std::nullopt;
    }
}

void ChatController::clearRemoteState() {
    if (m_repository->isLocal()) return;
    stopBackgroundWork();
    m_sessions.clear();
    m_selectedSessionIds.clear();
    m_loadedHistories.clear();
    m_loadingHistories.clear();
    // A load still running belongs to the old session; the next session's load must not wait.
    m_loadingSessions = false;
    m_errorMessage.reset();
    m_noticeMessage.reset();
    m_advisors = vorlaneAdvisors();
    m_selectedAdvisorIndex = 0;
    ++m_remoteGeneration;
    Q_EMIT changed();
}

int ChatController::activeSession() const {
    const std::optional<QString> id = selectedSessionId();
    return id ? findSessionIndex(*id) : -1;
}

QList<ChatMessage> ChatController::messages() const {
    const int index = activeSession();
    if (index < 0) return {};
    return *m_sessions.at(index).messages;
}

bool ChatController::isGenerating() const {
    const int index = activeSession();
    if (index < 0) return false;
    const ChatMessageList& list = *m_sessions.at(index).messages;
    return std::any_of(list.cbegin(), list.cend(),
                       [](const ChatMessage& m) { return m.generating(); });
}

int ChatController::ensureActiveSession(const QString& titleSource) {
    const int active = activeSession();
    if (active >= 0) return active;
    ChatSession s;
    if (m_repository->isLocal()) {
        ++m_messageSeed;
        s.id = QStringLiteral("chat-%1").arg(m_messageSeed);
    } else {
        s.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    s.advisorIndex = m_selectedAdvisorIndex;
    s.title = historyTitle(titleSource);
    m_sessions.prepend(s);
    m_selectedSessionIds[m_selectedAdvisorIndex] = s.id;
    return 0;
}

void ChatController::send(QString text, QList<ChatAttachment> attachments) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() && attachments.isEmpty()) return;
    if (isGenerating()) return;
    if (m_selectedAdvisorIndex < 0 || m_selectedAdvisorIndex >= m_advisors.size()) return;
    const int n = ++m_messageSeed;
    const int index =
        ensureActiveSession(trimmed.isEmpty() ? attachments.constFirst().name : trimmed);
    const QString conversationId = m_sessions.at(index).id;
    ChatMessageList& list = *m_sessions.at(index).messages;
    ChatMessage question = completeMessage(questionId(n), MessageRole::user, trimmed);
    question.attachments = attachments;
    list.append(question);
    ChatMessage answer = completeMessage(answerId(n), MessageRole::assistant, QString());
    answer.phase = MessagePhase::thinking;
    list.append(answer);
    Q_EMIT changed();

    // A reply still running here ends at once and delivers nothing more.
    cancelReply(conversationId);

    ChatRequest request;
    request.message = trimmed.isEmpty() ? QStringLiteral("请分析我上传的内容") : trimmed;
    request.advisorCode = m_advisors.at(m_selectedAdvisorIndex).code;
    request.conversationId = conversationId;
    request.attachments = attachments;
    listenReply(conversationId, n, m_repository->streamReply(request), false);
}

void ChatController::listenReply(const QString& conversationId, int n,
                                 Stream<ChatReplyChunk> stream, bool retried) {
    // The subscription is cancelled before the controller goes away, so `this` stays valid.
    auto subscription = std::make_shared<Subscription>(stream.listen(
        [this, conversationId, n, retried](const ChatReplyChunk& chunk) {
            handleChunk(conversationId, n, chunk, retried);
        },
        [this, conversationId, n](std::exception_ptr error) {
            finishTurn(conversationId, n, MessagePhase::failed, replyFailureMessage(error));
        },
        [this, conversationId, n] { finishTurn(conversationId, n, MessagePhase::complete); }));
    if (subscription->isActive()) m_replySubscriptions.insert(conversationId, subscription);
}

void ChatController::handleChunk(const QString& conversationId, int n, const ChatReplyChunk& chunk,
                                 bool retried) {
    const bool routed = applyRoutedAdvisor(conversationId, chunk.routedAdvisorCode);
    const int index = findSessionIndex(conversationId);
    const qsizetype at = index < 0 ? -1 : findMessage(*m_sessions.at(index).messages, answerId(n));
    if (at < 0) {
        if (routed) Q_EMIT changed();
        return;
    }
    ChatMessageList& list = *m_sessions.at(index).messages;
    // Taken out of the list so that appending does not copy the text held there.
    ChatMessage a = std::move(list[at]);
    if (chunk.replaceAll) {
        a.content = chunk.content;
    } else {
        a.content += chunk.content;
    }
    if (chunk.reasoningContent) {
        if (a.reasoningContent) {
            *a.reasoningContent += *chunk.reasoningContent;
        } else {
            a.reasoningContent = chunk.reasoningContent;
        }
    }
    if (!chunk.sources.isEmpty()) a.sources = chunk.sources;
    if (!chunk.answerImages.isEmpty()) a.answerImages = chunk.answerImages;
    if (!chunk.similarQuestions.isEmpty()) a.similarQuestions = chunk.similarQuestions;
    if (chunk.memoryUpdated) a.memoryUpdated = chunk.memoryUpdated;
    if (chunk.confirmForm) a.confirmForm = chunk.confirmForm;
    if (chunk.functionName) a.functionName = chunk.functionName;
    if (chunk.chartId) a.chartId = chunk.chartId;
    if (chunk.chartType) a.chartType = chunk.chartType;
    if (chunk.infographicSyntax) a.infographicSyntax = chunk.infographicSyntax;
    if (chunk.infographicStatus) a.infographicStatus = chunk.infographicStatus;
    if (chunk.messageKey) a.recordId = chunk.messageKey;
    a.toolActivities = mergeToolActivities(a.toolActivities, chunk.toolActivity);
    a.attachments = mergeExportAttachment(a.attachments, chunk.exportAttachment);
    a.phase = MessagePhase::streaming;
    list[at] = std::move(a);
    if (chunk.exportAttachment)
        watchExportTask(conversationId, answerId(n), *chunk.exportAttachment);
    if (chunk.messageKey && !chunk.messageKey->isEmpty()) {
        const qsizetype q = retried ? at - 1 : findMessage(list, questionId(n));
        if (q >= 0) list[q] = list.at(q).copyWith({.recordId = *chunk.messageKey});
    }
    Q_EMIT changed();
}

void ChatController::finishTurn(const QString& conversationId, int n, MessagePhase phase,
                                std::optional<QString> failureMessage) {
    const int index = findSessionIndex(conversationId);
    if (index < 0) return;
    ChatMessageList& list = *m_sessions.at(index).messages;
    const qsizetype at = findMessage(list, answerId(n));
    if (at < 0) return;
    const ChatMessage& a = list.at(at);
    if (a.phase == MessagePhase::failed && phase == MessagePhase::complete) {
        m_replySubscriptions.remove(conversationId);
        return;
    }
    QString content = a.content;
    if (phase == MessagePhase::failed) {
        const QString text = failureMessage.value_or(QStringLiteral("回答生成失败，请点击重试。"));
        content = content.trimmed().isEmpty() ? text : content + QStringLiteral("\n\n") + text;
    } else if (content.trimmed().isEmpty()) {
        phase = MessagePhase::failed;
        content = QStringLiteral("回答生成失败：服务未返回内容，请点击重试。");
    }
    list[at] = a.copyWith({.content = content, .phase = phase});
    m_replySubscriptions.remove(conversationId);
    Q_EMIT changed();
}

bool ChatController::applyRoutedAdvisor(const QString& conversationId,
                                        const std::optional<QString>& code) {
    const QString trimmed = code.value_or(QString()).trimmed();
    if (trimmed.isEmpty()) return false;
    const std::optional<int> target = advisorIndex(trimmed);
    if (!target) {
        m_noticeMessage = QStringLiteral("服务端返回了未知军师：") + trimmed;
        return true;
    }
    const int index = findSessionIndex(conversationId);
    if (index < 0 || m_sessions.at(index).advisorIndex == *target) return false;
    const int old = m_sessions.at(index).advisorIndex;
    auto entry = m_selectedSessionIds.find(old);
    const bool openThere = entry != m_selectedSessionIds.end() && *entry == conversationId;
    const bool follows = old == m_selectedAdvisorIndex && openThere;
    if (openThere) *entry = std::nullopt;
    m_sessions[index] = m_sessions.at(index).copyWith({.advisorIndex = *target});
    m_selectedSessionIds[*target] = conversationId;
    if (follows) m_selectedAdvisorIndex = *target;
    return true;
}

namespace {

// The kind of a generated document, from its file name.
QString documentKindName(const ChatAttachment& attachment) {
    const QString ext = attachment.extension();
    if (ext == u"docx" || ext == u"doc") return QStringLiteral("Word 文档");
    if (ext == u"xlsx" || ext == u"xls") return QStringLiteral("Excel 表格");
    if (ext == u"md") return QStringLiteral("Markdown 文档");
    return QStringLiteral("文件");
}

}  // namespace

void ChatController::watchExportTask(const QString& conversationId, const QString& messageId,
                                     const ChatAttachment& attachment) {
    const QString exportId = attachment.exportId.value_or(QString()).trimmed();
    if (exportId.isEmpty() || !attachment.generating()) return;
    armExportTimer(conversationId, messageId, exportId, m_exportPollInterval);
}

void ChatController::armExportTimer(const QString& conversationId, const QString& messageId,
                                    const QString& exportId, std::chrono::milliseconds interval) {
    if (m_disposed) return;
    dropExportTimer(exportId);
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(interval);
    connect(timer, &QTimer::timeout, this, [this, conversationId, messageId, exportId] {
        pollExportTask(conversationId, messageId, exportId);
    });
    m_exportTimers.insert(exportId, timer);
    timer->start();
}

void ChatController::dropExportTimer(const QString& exportId) {
    QTimer* timer = m_exportTimers.take(exportId);
    if (!timer) return;
    timer->stop();
    // It may be the timer whose timeout is running now.
    timer->deleteLater();
}

QCoro::Task<> ChatController::pollExportTask(QString conversationId, QString messageId,
                                             QString exportId) {
    if (!m_exportTasks) co_return;
    QPointer<ChatController> self(this);
    std::shared_ptr<ChatRepository> keep = m_repository;
    ChatExportTaskRepository* tasks = m_exportTasks;
    const quint64 generation = m_remoteGeneration;
    bool failed = false;
    try {
        const std::optional<ChatAttachment> attachment = co_await tasks->loadExportTask(exportId);
        if (!self || m_disposed || generation != m_remoteGeneration) co_return;
        if (!attachment) co_return;
        replaceExportAttachment(conversationId, messageId, *attachment);
        if (attachment->generating()) {
            watchExportTask(conversationId, messageId, *attachment);
        } else {
            dropExportTimer(exportId);
        }
    } catch (...) {
        failed = true;
    }
    if (!failed || !self || m_disposed || generation != m_remoteGeneration) co_return;
    armExportTimer(conversationId, messageId, exportId, m_exportRetryInterval);
}

void ChatController::replaceExportAttachment(const QString& conversationId,
                                             const QString& messageId,
                                             const ChatAttachment& attachment) {
    const int index = findSessionIndex(conversationId);
    if (index < 0) return;
    ChatMessageList& list = *m_sessions.at(index).messages;
    const qsizetype at = findMessage(list, messageId);
    if (at < 0) return;
    const QString kind = documentKindName(attachment);
    ChatToolActivity row;
    row.tool = QStringLiteral("document_export");
    if (attachment.failed()) {
        row.label = kind + QStringLiteral("生成失败");
        row.phase = QStringLiteral("failed");
    } else if (attachment.ready()) {
        row.label = kind + QStringLiteral("已生成");
        row.phase = QStringLiteral("completed");
    } else {
        row.label = kind + QStringLiteral("正在生成");
        row.phase = QStringLiteral("generating");
    }
    row.percent = attachment.generating() ? 20 : 100;
    row.error = attachment.errorMessage;
    const ChatMessage& m = list.at(at);
    QString content = m.content;
    if (attachment.failed()) {
        content = kind + QStringLiteral("生成失败，可点击文件卡片重试。");
    } else if (attachment.ready()) {
        content = kind + QStringLiteral("已生成，点击文件卡片即可预览或下载。");
    }
    list[at] = m.copyWith({.content = content,
                           .attachments = mergeExportAttachment(m.attachments, attachment),
                           .toolActivities = mergeToolActivities(m.toolActivities, row)});
    Q_EMIT changed();
}

void ChatController::selectDestination(AppDestination destination) {
    if (destination == m_destination) return;
    m_destination = destination;
    Q_EMIT changed();
}

void ChatController::selectAdvisor(int index) {
    m_selectedAdvisorIndex = index;
    m_selectedSessionIds[index] = std::nullopt;
    m_destination = AppDestination::chat;
    Q_EMIT changed();
}

void ChatController::toggleSidebar() {
    m_sidebarOpen = !m_sidebarOpen;
    Q_EMIT changed();
}

void ChatController::setSpeechVoice(QString voice) {
    voice = voice.trimmed();
    if (voice == m_speechVoice) return;
    m_speechVoice = voice;
    Q_EMIT changed();
}

void ChatController::setCastingEnabled(bool enabled) {
    if (enabled == m_castingEnabled) return;
    m_castingEnabled = enabled;
    Q_EMIT changed();
}

QCoro::Task<QString> ChatController::loadChart(QString chartId) {
    std::shared_ptr<ChatRepository> repository = m_repository;
    co_return co_await repository->loadChart(std::move(chartId));
}

QCoro::Task<QString> ChatController::transcribeAudio(QByteArray bytes) {
    std::shared_ptr<ChatRepository> repository = m_repository;
    co_return co_await repository->transcribeAudio(std::move(bytes));
}

QCoro::Task<QString> ChatController::synthesizeSpeech(QString text) {
    std::shared_ptr<ChatRepository> repository = m_repository;
    const QString voice = m_speechVoice;
    co_return co_await repository->synthesizeSpeech(std::move(text), voice);
}

QCoro::Task<> ChatController::stop() {
    const int index = activeSession();
    if (index < 0) co_return;
    const QString conversationId = m_sessions.at(index).id;
    // Cancelling takes effect at once: nothing more of the reply is folded in.
    cancelReply(conversationId);
    ChatMessageList& list = *m_sessions.at(index).messages;
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (list.at(i).generating()) {
            list[i] = list.at(i).copyWith({.phase = MessagePhase::stopped});
            Q_EMIT changed();
            co_return;
        }
    }
}

void ChatController::retryMessage(QString messageId) {
    const int index = activeSession();
    if (index < 0) return;
    ChatMessageList& list = *m_sessions.at(index).messages;
    const qsizetype at = findMessage(list, messageId);
    if (at <= 0) return;
    if (std::any_of(list.cbegin(), list.cend(),
                    [](const ChatMessage& m) { return m.generating(); }))
        return;
    if (m_selectedAdvisorIndex < 0 || m_selectedAdvisorIndex >= m_advisors.size()) return;
    const QString question = list.at(at - 1).content;
    const int n = ++m_messageSeed;
    ChatMessage answer;
    answer.id = answerId(n);
    answer.role = MessageRole::assistant;
    answer.phase = MessagePhase::thinking;
    list[at] = answer;
    Q_EMIT changed();

    const QString conversationId = m_sessions.at(index).id;
    cancelReply(conversationId);
    ChatRequest request;
    request.message = question;
    request.advisorCode = m_advisors.at(m_selectedAdvisorIndex).code;
    request.conversationId = conversationId;
    listenReply(conversationId, n, m_repository->streamReply(request), true);
}

QCoro::Task<> ChatController::deleteTurn(QString messageId) {
    m_errorMessage.reset();
    const int index = activeSession();
    if (index < 0) co_return;
    const QString conversationId = m_sessions.at(index).id;
    const ChatMessageList& list = *m_sessions.at(index).messages;
    const qsizetype i = findMessage(list, messageId);
    if (i < 0) co_return;
    qsizetype first = i;
    qsizetype last = i;
    if (list.at(i).role == MessageRole::user) {
        if (i + 1 < list.size() && list.at(i + 1).role != MessageRole::user) last = i + 1;
    } else if (i > 0 && list.at(i - 1).role == MessageRole::user) {
        first = i - 1;
    }
    QSet<QString> ids;
    std::optional<QString> recordId;
    bool generating = false;
    for (qsizetype k = first; k <= last; ++k) {
        const ChatMessage& m = list.at(k);
        ids.insert(m.id);
        if (!recordId && m.recordId && !m.recordId->isEmpty()) recordId = m.recordId;
        generating = generating || m.generating();
    }
    if (generating) {
        cancelReply(conversationId);
        // A cancelled answer does not stay "generating" when the delete fails below.
        markGeneratingStopped(conversationId);
        Q_EMIT changed();
    }
    if (!m_repository->isLocal() && recordId) {
        std::shared_ptr<ChatRepository> repository = m_repository;
        const bool done = co_await awaitRemote(repository->deleteRecord(*recordId),
                                               QStringLiteral("消息删除失败"));
        if (!done) co_return;
    }
    const int now = findSessionIndex(conversationId);
    if (now < 0) co_return;
    ChatMessageList& messages = *m_sessions.at(now).messages;
    messages.removeIf([&](const ChatMessage& m) {
        return ids.contains(m.id) || (recordId && m.recordId == recordId);
    });
    Q_EMIT changed();
}

QCoro::Task<ChatFunctionResult> ChatController::submitFunction(QString functionName,
                                                               QString messageId,
                                                               boost::json::object values) {
    const int index = activeSession();
    if (index < 0) throw StateException(QStringLiteral("当前会话不存在"));
    const QString conversationId = m_sessions.at(index).id;
    if (findMessage(*m_sessions.at(index).messages, messageId) < 0) {
        throw StateException(QStringLiteral("确认表单消息不存在"));
    }
    QPointer<ChatController> self(this);
    std::shared_ptr<ChatRepository> repository = m_repository;
    const ChatFunctionResult result =
        co_await repository->submitFunction(std::move(functionName), std::move(values));
    if (!self) co_return result;
    // Found again by id: the conversation may have changed meanwhile.
    const int now = findSessionIndex(conversationId);
    if (now < 0) co_return result;
    ChatMessageList& list = *m_sessions.at(now).messages;
    const qsizetype at = findMessage(list, messageId);
    if (at < 0) co_return result;
    list[at] = list.at(at).copyWith({.functionSubmitted = true});
    const QString message = result.message.trimmed();
    const QString path = result.path.trimmed();
    const QString text = !message.isEmpty() ? message
                         : !path.isEmpty()  ? QStringLiteral("文件已生成")
                                            : QStringLiteral("提交成功");
    const int n = ++m_messageSeed;
    ChatMessage answer = completeMessage(QStringLiteral("assistant-function-%1").arg(n),
                                         MessageRole::assistant, text);
    if (!path.isEmpty()) {
        QString name = toolFileLinkName(path).trimmed();
        if (name.isEmpty()) name = QStringLiteral("工具生成文件");
        answer.sources.append(ChatSourceLink{name, path});
    }
    list.insert(at + 1, answer);
    Q_EMIT changed();
    co_return result;
}

QCoro::Task<> ChatController::retryExport(QString messageId, QString exportId) {
    const int index = activeSession();
    if (index < 0 || !m_exportTasks) co_return;
    const QString conversationId = m_sessions.at(index).id;
    QPointer<ChatController> self(this);
    std::shared_ptr<ChatRepository> keep = m_repository;
    ChatExportTaskRepository* tasks = m_exportTasks;
    const quint64 generation = m_remoteGeneration;
    try {
        const std::optional<ChatAttachment> attachment = co_await tasks->retryExportTask(exportId);
        if (!self || m_disposed || generation != m_remoteGeneration || !attachment) co_return;
        replaceExportAttachment(conversationId, messageId, *attachment);
        watchExportTask(conversationId, messageId, *attachment);
    } catch (...) {
        if (!self || generation != m_remoteGeneration) co_return;
        m_errorMessage = QStringLiteral("文件任务重试失败");
        Q_EMIT changed();
    }
}

void ChatController::dispose() {
    if (m_disposed) return;
    m_disposed = true;
    stopBackgroundWork();
    disconnect(this, &ChatController::changed, nullptr, nullptr);
}

}  // namespace vorlane
