#include "features/chat/application/ChatTranscript.h"

#include "core/async/Spawn.h"
#include "core/errors/VorlaneError.h"
#include "core/text/Text.h"
#include "features/chat/application/ChatDocumentWatcher.h"
#include "features/chat/application/ChatShell.h"
#include "features/chat/data/ChatHistoryMapper.h"
#include "features/chat/domain/ChatReplyFold.h"

#include <QSet>

#include <algorithm>

namespace vorlane {

namespace {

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

// The question text as the server receives it.
QString sentQuestion(const QString& trimmed) {
    return trimmed.isEmpty() ? QStringLiteral("请分析我上传的内容") : trimmed;
}
QString sentQuestion(const ChatMessage& question) {
    return sentQuestion(text::trim(question.content.toString()));
}

// The question of the answer still being written, while it has no record id yet.
std::optional<ChatMessage> liveQuestion(const ChatMessageList& messages) {
    for (qsizetype i = messages.size() - 1; i > 0; --i) {
        if (!messages.at(i).generating()) continue;
        const ChatMessage& q = messages.at(i - 1);
        if (q.role != MessageRole::user || (q.recordId && !q.recordId->isEmpty())) break;
        return q;
    }
    return std::nullopt;
}

QString answerId(int n) { return QStringLiteral("assistant-%1").arg(n); }
QString questionId(int n) { return QStringLiteral("user-%1").arg(n); }

}  // namespace

ChatTranscript::ChatTranscript(ChatStore& store, ChatShell& shell, ChatDocumentWatcher& documents,
                               std::shared_ptr<ChatHistoryRepository> history,
                               std::shared_ptr<ChatReplyRepository> replies,
                               std::shared_ptr<ChatFormRepository> forms)
    : m_store(store),
      m_shell(shell),
      m_documents(documents),
      m_history(std::move(history)),
      m_replies(std::move(replies)),
      m_forms(std::move(forms)) {}

ChatTranscript::~ChatTranscript() { stopAll(); }

void ChatTranscript::stopAll() {
    const auto subscriptions = std::move(m_replySubscriptions);
    m_replySubscriptions.clear();
    for (const auto& s : subscriptions) s->cancel();
}

QList<ChatMessage> ChatTranscript::messages() const {
    const int index = m_store.activeSession();
    if (index < 0) return {};
    return *m_store.state.sessions.at(index).messages;
}

std::optional<ChatMessage> ChatTranscript::message(const QString& conversationId,
                                                   const QString& messageId) const {
    const int index = m_store.findSession(conversationId);
    if (index < 0) return std::nullopt;
    const ChatMessageList& list = *m_store.state.sessions.at(index).messages;
    const qsizetype at = ChatStore::findMessage(list, messageId);
    if (at < 0) return std::nullopt;
    return list.at(at);
}

bool ChatTranscript::isGenerating() const {
    const int index = m_store.activeSession();
    if (index < 0) return false;
    const ChatMessageList& list = *m_store.state.sessions.at(index).messages;
    return std::any_of(list.cbegin(), list.cend(),
                       [](const ChatMessage& m) { return m.generating(); });
}

void ChatTranscript::openHistory(const QString& conversationId) {
    const int index = m_store.findSession(conversationId);
    if (index < 0) return;
    const ChatSession& s = m_store.state.sessions.at(index);
    if (s.advisorIndex < 0 || s.advisorIndex >= m_store.state.advisors.size()) {
        // Taken against an earlier roster that no longer has this position.
        m_store.state.noticeMessage = QStringLiteral("无法打开未知军师的会话");
        m_store.announce(ChatStore::Shell);
        return;
    }
    m_shell.openConversation(s.advisorIndex, s.id);
    m_store.announce(ChatStore::Shell);
    if (m_store.state.loadedHistories.contains(conversationId)) return;
    if (m_store.state.loadingHistories.contains(conversationId)) return;
    const SessionScope::Guard guard = m_store.session.guard();
    spawn(loadHistory(conversationId), [this, guard, conversationId](std::exception_ptr) {
        if (!guard) return;
        m_store.state.loadingHistories.remove(conversationId);
        m_store.state.errorMessage = QStringLiteral("聊天记录加载失败");
        m_store.announce(ChatStore::Shell, conversationId);
    });
}

void ChatTranscript::openProjectHistory(const QString& assistantType, const QString& conversationId,
                                        const QString& title) {
    if (m_store.findSession(conversationId) < 0) {
        const auto index = m_store.advisorIndex(assistantType);
        if (!index) {
            m_store.state.noticeMessage = QStringLiteral("无法打开未知军师的会话");
            m_store.announce(ChatStore::Shell);
            return;
        }
        ChatSession s;
        s.id = conversationId;
        s.advisorIndex = *index;
        s.title = title;
        m_store.state.sessions.prepend(s);
        m_store.announce(ChatStore::Conversations);
    }
    openHistory(conversationId);
}

QCoro::Task<> ChatTranscript::loadHistory(QString conversationId) {
    const int index = m_store.findSession(conversationId);
    if (index < 0) co_return;
    std::shared_ptr<ChatHistoryRepository> repository = m_history;
    std::optional<QCoro::Task<QList<ChatHistoryItem>>> request =
        repository->loadHistory(conversationId);
    // Nothing stored: the conversation's messages are all there is.
    if (!request) co_return;
    // The list shared by every copy of the conversation.
    const std::shared_ptr<ChatMessageList> messages = m_store.state.sessions.at(index).messages;
    m_store.state.loadingHistories.insert(conversationId);
    m_store.announce(m_store.dropError(), conversationId);
    const SessionScope::Guard guard = m_store.session.guard();
    QList<ChatHistoryItem> items = co_await std::move(*request);
    if (!guard) co_return;
    sortByCreateTime(items);
    // A message still being written, and every message of a conversation whose reply still
    // runs, stays as it is: the stored copy of its turn is dropped instead.
    const bool replying = m_replySubscriptions.contains(conversationId);
    QSet<QString> heldRecords;
    for (const auto& m : std::as_const(*messages)) {
        if ((replying || m.generating()) && m.recordId && !m.recordId->isEmpty()) {
            heldRecords.insert(*m.recordId);
        }
    }
    items.removeIf(
        [&](const ChatHistoryItem& item) { return heldRecords.contains(item.recordId); });
    // The turn being answered may be stored already before its record id arrived: it is the
    // newest stored turn, with the same question, stored no earlier than the question was sent
    // (to the second, as the server keeps times). An earlier turn that asked the same stays.
    if (replying && !items.isEmpty()) {
        const std::optional<ChatMessage> question = liveQuestion(*messages);
        const ChatHistoryItem& newest = items.constLast();
        const QDateTime sentAt = QDateTime::fromSecsSinceEpoch(
            m_replySentAt.value(conversationId).toSecsSinceEpoch(), Qt::UTC);
        if (question && text::trim(newest.question) == sentQuestion(*question) &&
            newest.createTime && *newest.createTime >= sentAt) {
            items.removeLast();
        }
    }
    ChatMessageList loaded;
    for (const auto& item : items) loaded.append(messagesFromHistory(item));
    // Messages added while the history was loading (a question sent meanwhile and its answer)
    // stay after the stored ones; a finished one that is stored gives way to its stored copy.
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
        if (!stored || replying || m.generating()) kept.append(m);
    }
    messages->clear();
    messages->append(loaded);
    messages->append(kept);
    m_store.state.loadedHistories.insert(conversationId);
    m_store.state.loadingHistories.remove(conversationId);
    m_store.announceMessages(conversationId);
}

int ChatTranscript::ensureActiveSession(const QString& titleSource, bool& created) {
    created = false;
    const int active = m_store.activeSession();
    if (active >= 0) return active;
    ChatSession s;
    s.id = m_history->newConversationId(m_messageSeed);
    ChatSessionState& state = m_store.state;
    s.advisorIndex = state.selectedAdvisorIndex;
    s.title = historyTitle(titleSource);
    state.sessions.prepend(s);
    state.selectedSessionIds[state.selectedAdvisorIndex] = s.id;
    created = true;
    return 0;
}

void ChatTranscript::send(const QString& text, const QList<ChatAttachment>& attachments) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() && attachments.isEmpty()) return;
    if (isGenerating()) return;
    const ChatSessionState& state = m_store.state;
    if (state.selectedAdvisorIndex < 0 || state.selectedAdvisorIndex >= state.advisors.size()) {
        return;
    }
    const int n = ++m_messageSeed;
    bool created = false;
    const int index =
        ensureActiveSession(trimmed.isEmpty() ? attachments.constFirst().name : trimmed, created);
    const QString conversationId = state.sessions.at(index).id;
    ChatMessageList& list = *state.sessions.at(index).messages;
    ChatMessage question = ChatMessage::complete(questionId(n), MessageRole::user, trimmed);
    question.attachments = attachments;
    list.append(question);
    ChatMessage answer = ChatMessage::complete(answerId(n), MessageRole::assistant, QString());
    answer.phase = MessagePhase::thinking;
    list.append(answer);
    m_store.announce(created ? ChatStore::Conversations | ChatStore::Shell : 0, conversationId);

    // A reply still running here ends at once and delivers nothing more.
    cancelReply(conversationId);

    ChatRequest request;
    request.message = sentQuestion(trimmed);
    request.advisorCode = state.advisors.at(state.selectedAdvisorIndex).code;
    request.conversationId = conversationId;
    request.attachments = attachments;
    listenReply(conversationId, n, m_replies->streamReply(request), false);
}

void ChatTranscript::listenReply(const QString& conversationId, int n,
                                 Stream<ChatReplyChunk> stream, bool retried) {
    // The subscription is cancelled before the transcript goes away, so `this` stays valid.
    auto subscription = std::make_shared<Subscription>(stream.listen(
        [this, conversationId, n, retried](const ChatReplyChunk& chunk) {
            handleChunk(conversationId, n, chunk, retried);
        },
        [this, conversationId, n](std::exception_ptr error) {
            finishTurn(conversationId, n, MessagePhase::failed, replyFailureMessage(error));
        },
        [this, conversationId, n] { finishTurn(conversationId, n, MessagePhase::complete); }));
    if (subscription->isActive()) {
        m_replySubscriptions.insert(conversationId, subscription);
        m_replySentAt.insert(conversationId, QDateTime::currentDateTimeUtc());
    }
}

void ChatTranscript::handleChunk(const QString& conversationId, int n, const ChatReplyChunk& chunk,
                                 bool retried) {
    const int routed = applyRoutedAdvisor(conversationId, chunk.routedAdvisorCode);
    ChatMessageList* list = m_store.messagesOf(conversationId);
    const qsizetype at = list ? ChatStore::findMessage(*list, answerId(n)) : -1;
    if (at < 0) {
        if (routed) m_store.announce(routed);
        return;
    }
    // Taken out of the list and put back, so that its text grows in place.
    (*list)[at] = foldChunk(std::move((*list)[at]), chunk);
    if (chunk.exportAttachment)
        m_documents.watch(conversationId, answerId(n), *chunk.exportAttachment);
    m_store.announce(routed, conversationId, answerId(n));
    if (chunk.messageKey && !chunk.messageKey->isEmpty()) {
        const qsizetype q = retried ? at - 1 : ChatStore::findMessage(*list, questionId(n));
        if (q >= 0 && list->at(q).recordId != chunk.messageKey) {
            (*list)[q] = list->at(q).copyWith({.recordId = *chunk.messageKey});
            m_store.announceMessage(conversationId, list->at(q).id);
        }
    }
}

void ChatTranscript::finishTurn(const QString& conversationId, int n, MessagePhase phase,
                                std::optional<QString> failureMessage) {
    m_replySubscriptions.remove(conversationId);
    ChatMessageList* list = m_store.messagesOf(conversationId);
    if (!list) return;
    const qsizetype at = ChatStore::findMessage(*list, answerId(n));
    if (at < 0) return;
    const ChatMessage& a = list->at(at);
    if (a.phase == MessagePhase::failed && phase == MessagePhase::complete) return;
    ChatText content = a.content;
    if (phase == MessagePhase::failed) {
        const QString text = failureMessage.value_or(QStringLiteral("回答生成失败，请点击重试。"));
        if (content.toString().trimmed().isEmpty()) {
            content = text;
        } else {
            content.append(QStringLiteral("\n\n"));
            content.append(text);
        }
    } else if (content.toString().trimmed().isEmpty()) {
        phase = MessagePhase::failed;
        content = QStringLiteral("回答生成失败：服务未返回内容，请点击重试。");
    }
    (*list)[at] = a.copyWith({.content = content, .phase = phase});
    m_store.announceMessage(conversationId, answerId(n));
}

int ChatTranscript::applyRoutedAdvisor(const QString& conversationId,
                                       const std::optional<QString>& code) {
    const QString trimmed = code.value_or(QString()).trimmed();
    if (trimmed.isEmpty()) return 0;
    const std::optional<int> target = m_store.advisorIndex(trimmed);
    ChatSessionState& state = m_store.state;
    if (!target) {
        state.noticeMessage = QStringLiteral("服务端返回了未知军师：") + trimmed;
        return ChatStore::Shell;
    }
    const int index = m_store.findSession(conversationId);
    if (index < 0 || state.sessions.at(index).advisorIndex == *target) return 0;
    const int old = state.sessions.at(index).advisorIndex;
    auto entry = state.selectedSessionIds.find(old);
    const bool openThere = entry != state.selectedSessionIds.end() && *entry == conversationId;
    const bool follows = old == state.selectedAdvisorIndex && openThere;
    if (openThere) *entry = std::nullopt;
    state.sessions[index] = state.sessions.at(index).copyWith({.advisorIndex = *target});
    state.selectedSessionIds[*target] = conversationId;
    if (follows) state.selectedAdvisorIndex = *target;
    return ChatStore::Conversations | ChatStore::Shell;
}

void ChatTranscript::cancelReply(const QString& conversationId) {
    auto it = m_replySubscriptions.find(conversationId);
    if (it == m_replySubscriptions.end()) return;
    std::shared_ptr<Subscription> subscription = *it;
    m_replySubscriptions.erase(it);
    subscription->cancel();  // takes effect at once
}

void ChatTranscript::markGeneratingStopped(const QString& conversationId) {
    ChatMessageList* messages = m_store.messagesOf(conversationId);
    if (!messages) return;
    for (auto& m : *messages) {
        if (m.generating()) m = m.copyWith({.phase = MessagePhase::stopped});
    }
}

QCoro::Task<> ChatTranscript::stop() {
    const int index = m_store.activeSession();
    if (index < 0) co_return;
    const QString conversationId = m_store.state.sessions.at(index).id;
    // Cancelling takes effect at once: nothing more of the reply is folded in.
    cancelReply(conversationId);
    ChatMessageList& list = *m_store.state.sessions.at(index).messages;
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (list.at(i).generating()) {
            list[i] = list.at(i).copyWith({.phase = MessagePhase::stopped});
            m_store.announceMessage(conversationId, list.at(i).id);
            co_return;
        }
    }
}

void ChatTranscript::retryMessage(const QString& messageId) {
    const int index = m_store.activeSession();
    if (index < 0) return;
    ChatMessageList& list = *m_store.state.sessions.at(index).messages;
    const qsizetype at = ChatStore::findMessage(list, messageId);
    if (at <= 0) return;
    if (std::any_of(list.cbegin(), list.cend(),
                    [](const ChatMessage& m) { return m.generating(); }))
        return;
    const ChatSessionState& state = m_store.state;
    if (state.selectedAdvisorIndex < 0 || state.selectedAdvisorIndex >= state.advisors.size()) {
        return;
    }
    const QString question = list.at(at - 1).content.toString();
    const int n = ++m_messageSeed;
    ChatMessage answer;
    answer.id = answerId(n);
    answer.role = MessageRole::assistant;
    answer.phase = MessagePhase::thinking;
    list[at] = answer;
    const QString conversationId = state.sessions.at(index).id;
    m_store.announceMessages(conversationId);

    cancelReply(conversationId);
    ChatRequest request;
    request.message = question;
    request.advisorCode = state.advisors.at(state.selectedAdvisorIndex).code;
    request.conversationId = conversationId;
    listenReply(conversationId, n, m_replies->streamReply(request), true);
}

QCoro::Task<> ChatTranscript::deleteTurn(QString messageId) {
    m_store.clearError();
    const int index = m_store.activeSession();
    if (index < 0) co_return;
    const QString conversationId = m_store.state.sessions.at(index).id;
    const ChatMessageList& list = *m_store.state.sessions.at(index).messages;
    const qsizetype i = ChatStore::findMessage(list, messageId);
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
        m_store.announceMessages(conversationId);
    }
    if (recordId) {
        std::shared_ptr<ChatHistoryRepository> repository = m_history;
        const SessionScope::Guard guard = m_store.session.guard();
        try {
            co_await repository->deleteRecord(*recordId);
        } catch (...) {
            if (guard) m_store.fail(QStringLiteral("消息删除失败"));
            co_return;
        }
        if (!guard) co_return;
    }
    ChatMessageList* messages = m_store.messagesOf(conversationId);
    if (!messages) co_return;
    messages->removeIf([&](const ChatMessage& m) {
        return ids.contains(m.id) || (recordId && m.recordId == recordId);
    });
    m_store.announceMessages(conversationId);
}

QCoro::Task<ChatFunctionResult> ChatTranscript::submitFunction(QString functionName,
                                                               QString messageId,
                                                               boost::json::object values) {
    const int index = m_store.activeSession();
    if (index < 0) throw StateException(QStringLiteral("当前会话不存在"));
    const QString conversationId = m_store.state.sessions.at(index).id;
    if (ChatStore::findMessage(*m_store.state.sessions.at(index).messages, messageId) < 0) {
        throw StateException(QStringLiteral("确认表单消息不存在"));
    }
    std::shared_ptr<ChatFormRepository> repository = m_forms;
    const SessionScope::Guard guard = m_store.session.guard();
    const ChatFunctionResult result =
        co_await repository->submitFunction(std::move(functionName), std::move(values));
    if (!guard) co_return result;
    // Found again by id: the conversation may have changed meanwhile.
    ChatMessageList* list = m_store.messagesOf(conversationId);
    if (!list) co_return result;
    const qsizetype at = ChatStore::findMessage(*list, messageId);
    if (at < 0) co_return result;
    (*list)[at] = list->at(at).copyWith({.functionSubmitted = true});
    const QString message = result.message.trimmed();
    const QString path = result.path.trimmed();
    const QString text = !message.isEmpty() ? message
                         : !path.isEmpty()  ? QStringLiteral("文件已生成")
                                            : QStringLiteral("提交成功");
    const int n = ++m_messageSeed;
    ChatMessage answer = ChatMessage::complete(QStringLiteral("assistant-function-%1").arg(n),
                                               MessageRole::assistant, text);
    if (!path.isEmpty()) {
        QString name = toolFileLinkName(path).trimmed();
        if (name.isEmpty()) name = QStringLiteral("工具生成文件");
        answer.sources.append(ChatSourceLink{name, path});
    }
    list->insert(at + 1, answer);
    m_store.announceMessages(conversationId);
    co_return result;
}

}  // namespace vorlane
