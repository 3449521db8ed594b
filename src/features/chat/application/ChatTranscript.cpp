/*
 * Holds the messages of the conversations and runs their turns: send() and retryMessage() put an
 * empty answer in place and start a reply stream, handleChunk() folds each chunk into that answer,
 * and finishTurn() closes it. A number drawn from m_messageSeed links a stream to its answer,
 * which is found by id because positions shift. A conversation has at most one registered reply,
 * so the old one is cancelled before the next starts. loadHistory() merges stored turns with those
 * added meanwhile. Coroutines check the session guard after a wait and look up their conversation
 * and messages again before changing them.
 */
#include "features/chat/application/ChatTranscript.h"

#include "core/async/Spawn.h"
#include "core/errors/VorlaneError.h"
#include "core/text/Text.h"
#include "features/chat/application/ChatConversationList.h"
#include "features/chat/application/ChatDocumentWatcher.h"
#include "features/chat/application/ChatShell.h"
#include "features/chat/data/ChatHistoryMapper.h"
#include "features/chat/domain/ChatReplyFold.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace vorlane {

namespace {

// Orders the timed items by ascending time; items without a time keep their places.
void sortByCreateTime(QList<ChatHistoryItem>& items) {
    // Remembers which positions hold timed items, so that the sorted ones go back into just those.
    // Times 3, none, 1 give positions 0 and 2 and end as 1, none, 3.
    QList<qsizetype> timed;
    QList<ChatHistoryItem> sorted;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).createTime) {
            timed.append(i);
            sorted.append(items.at(i));
        }
    }
    // Stable, so items with equal times keep the order in which they were delivered.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ChatHistoryItem& a, const ChatHistoryItem& b) {
                         return *a.createTime < *b.createTime;
                     });
    for (qsizetype k = 0; k < timed.size(); ++k) items[timed.at(k)] = sorted.at(k);
}

// Counts UTF-16 units: 18 stay whole, and 19 become the first 18 plus the ellipsis, or the first
// 17 when the 18th opens a surrogate pair.
QString historyTitle(const QString& text) {
    constexpr qsizetype limit = 18;
    if (text.size() <= limit) return text;
    // Never cut a surrogate pair in half.
    const qsizetype cut = text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit;
    return text.left(cut) + QStringLiteral("…");
}

// Rethrows the stored exception to choose the text by its type. A null pointer, an API error with
// a blank message, a closed connection and any other type all end at the general text in the last
// line; no exception leaves the function.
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
    // A question made of attachments only has no text, so a fixed one is sent. loadHistory() goes
    // through the same function to compare, otherwise such a question would not match its stored
    // copy.
    return trimmed.isEmpty() ? QStringLiteral("请分析我上传的内容") : trimmed;
}
QString sentQuestion(const ChatMessage& question) {
    return sentQuestion(text::trim(question.content.toString()));
}

// The question of the answer still being written, while it has no record id yet.
std::optional<ChatMessage> liveQuestion(const ChatMessageList& messages) {
    // Stops at index 1, since an answer at index 0 has no question before it. Only the last
    // generating message counts: if the one before it is not a user's or already has a record id,
    // the result is none.
    for (qsizetype i = messages.size() - 1; i > 0; --i) {
        if (!messages.at(i).generating()) continue;
        const ChatMessage& q = messages.at(i - 1);
        if (q.role != MessageRole::user || (q.recordId && !q.recordId->isEmpty())) break;
        return q;
    }
    return std::nullopt;
}

// The position of the message with `id`, or -1.
qsizetype findMessage(const ChatMessageList& messages, const QString& id) {
    // From the end: the message that changes is mostly the last one.
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        if (messages.at(i).id == id) return i;
    }
    return -1;
}

bool anyGenerating(const ChatMessageList& messages) {
    return std::any_of(messages.cbegin(), messages.cend(),
                       [](const ChatMessage& m) { return m.generating(); });
}

// Stream callbacks carry only the turn number and rebuild the id from it: turn 3 owns "user-3" and
// "assistant-3". A retried turn has an answer id but no question id of its own.
QString answerId(int n) { return QStringLiteral("assistant-%1").arg(n); }
QString questionId(int n) { return QStringLiteral("user-%1").arg(n); }

}  // namespace

ChatTranscript::ChatTranscript(const SessionScope& session, ChatAnnouncer& announcer,
                               ChatShell& shell, ChatConversationList& conversations,
                               ChatDocumentWatcher& documents,
                               std::shared_ptr<ChatHistoryRepository> history,
                               std::shared_ptr<ChatReplyRepository> replies,
                               std::shared_ptr<ChatFormRepository> forms, QObject* parent)
    : QObject(parent),
      m_session(session),
      m_announcer(announcer),
      m_shell(shell),
      m_conversations(conversations),
      m_documents(documents),
      m_history(std::move(history)),
      m_replies(std::move(replies)),
      m_forms(std::move(forms)) {}

ChatTranscript::~ChatTranscript() { stopAll(); }

void ChatTranscript::stopAll() {
    // Taken out of the member before cancelling, so the loop is not disturbed if a cancel leads
    // back to the map.
    const auto subscriptions = std::move(m_replySubscriptions);
    m_replySubscriptions.clear();
    for (const auto& s : subscriptions) s->cancel();
}

std::optional<QString> ChatTranscript::activeConversationId() const {
    std::optional<QString> id = m_shell.selectedSessionId();
    // The shell may name a conversation that is not in the list; it does not count as active then.
    if (!id || !m_conversations.contains(*id)) return std::nullopt;
    return id;
}

ChatMessageList ChatTranscript::messages() const {
    const std::optional<QString> active = activeConversationId();
    return active ? messages(*active) : ChatMessageList();
}

std::optional<ChatMessage> ChatTranscript::message(const QString& conversationId,
                                                   const QString& messageId) const {
    const auto it = m_state.messages.constFind(conversationId);
    if (it == m_state.messages.constEnd()) return std::nullopt;
    const qsizetype at = findMessage(*it, messageId);
    if (at < 0) return std::nullopt;
    return it->at(at);
}

bool ChatTranscript::isGenerating() const {
    const std::optional<QString> active = activeConversationId();
    return active && isGenerating(*active);
}

// Works for any conversation, not just the active one, so several can be generating at the same
// time.
bool ChatTranscript::isGenerating(const QString& conversationId) const {
    const auto it = m_state.messages.constFind(conversationId);
    return it != m_state.messages.constEnd() && anyGenerating(*it);
}

bool ChatTranscript::updateMessage(const QString& conversationId, const QString& messageId,
                                   const std::function<ChatMessage(ChatMessage)>& change) {
    const auto it = m_state.messages.find(conversationId);
    if (it == m_state.messages.end()) return false;
    const qsizetype at = findMessage(*it, messageId);
    if (at < 0) return false;
    // Taken out of the list and put back, so that its text can grow in place. A list a view
    // still holds is copied first, by the non-const access.
    ChatMessage& slot = (*it)[at];
    // The slot is moved from while `change` runs, so `change` must return the whole message and
    // must not read it from the transcript.
    slot = change(std::move(slot));
    announceMessage(conversationId, messageId);
    return true;
}

void ChatTranscript::openHistory(const QString& conversationId) {
    const ChatAnnouncer::Hold hold(m_announcer);
    const std::optional<ChatSession> s = m_conversations.session(conversationId);
    if (!s) return;
    if (!m_shell.isAdvisor(s->advisorIndex)) {
        // Taken against an earlier roster that no longer has this position.
        m_shell.setNotice(QStringLiteral("无法打开未知军师的会话"));
        return;
    }
    // Shown before its history is there, so the chat opens at once and fills in when the load
    // ends.
    m_shell.showConversation(s->advisorIndex, s->id);
    // A history is loaded once, and not twice at the same time. A failed one is in neither set, so
    // opening the conversation again tries again.
    if (m_state.loadedHistories.contains(conversationId)) return;
    if (m_state.loadingHistories.contains(conversationId)) return;
    const SessionScope::Guard guard = m_session.guard();
    // loadHistory() lets its exceptions out to this handler, which has to remove the loading mark:
    // left in place, it would block every later attempt of the session.
    spawn(loadHistory(conversationId), [this, guard, conversationId](std::exception_ptr) {
        // After the session has ended, the sets no longer belong to this load and must not be
        // touched.
        if (!guard) return;
        const ChatAnnouncer::Hold hold(m_announcer);
        m_state.loadingHistories.remove(conversationId);
        // Still listed: the conversation says it could not be loaded.
        if (m_conversations.contains(conversationId))
            m_state.failedHistories.insert(conversationId);
        m_shell.setError(QStringLiteral("聊天记录加载失败"));
        announceReset(conversationId);
    });
}

void ChatTranscript::openProjectHistory(const QString& assistantType, const QString& conversationId,
                                        const QString& title) {
    const ChatAnnouncer::Hold hold(m_announcer);
    if (!m_conversations.contains(conversationId)) {
        // openHistory() accepts only listed conversations, so an unlisted one is added first. That
        // needs an advisor position; with an unknown code nothing is added or opened.
        const auto index = m_shell.advisorIndex(assistantType);
        if (!index) {
            m_shell.setNotice(QStringLiteral("无法打开未知军师的会话"));
            return;
        }
        ChatSession s;
        s.id = conversationId;
        s.advisorIndex = *index;
        s.title = title;
        m_conversations.prepend(s);
    }
    openHistory(conversationId);
}

QCoro::Task<> ChatTranscript::loadHistory(QString conversationId) {
    if (!m_conversations.contains(conversationId)) co_return;
    std::shared_ptr<ChatHistoryRepository> repository = m_history;
    std::optional<QCoro::Task<QList<ChatHistoryItem>>> request =
        repository->loadHistory(conversationId);
    // Nothing stored: the conversation's messages are all there is.
    if (!request) co_return;
    // Marked before the wait, so that openHistory() sees the load running. An earlier failure mark
    // and the error text are dropped with it.
    m_state.loadingHistories.insert(conversationId);
    m_state.failedHistories.remove(conversationId);
    m_shell.clearError();
    announceReset(conversationId);
    const SessionScope::Guard guard = m_session.guard();
    QList<ChatHistoryItem> items = co_await std::move(*request);
    if (!guard) co_return;
    // Deleted meanwhile: nothing to show it in.
    if (!m_conversations.contains(conversationId)) {
        m_state.loadingHistories.remove(conversationId);
        co_return;
    }
    sortByCreateTime(items);
    // Read after the wait, not before, so that messages sent while the history was loading take
    // part in the merge.
    const ChatMessageList messages = m_state.messages.value(conversationId);
    // A message still being written, and every message of a conversation whose reply still
    // runs, stays as it is: the stored copy of its turn is dropped instead.
    const bool replying = m_replySubscriptions.contains(conversationId);
    QSet<QString> heldRecords;
    for (const auto& m : messages) {
        // If the running turn's question already carries record "r7", the stored item "r7" is
        // removed below; otherwise the turn would appear twice.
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
        const std::optional<ChatMessage> question = liveQuestion(messages);
        const ChatHistoryItem& newest = items.constLast();
        // Cut down to the full second: a question sent at 10:00:05.8 counts as sent at 10:00:05,
        // so a copy stored with the time 10:00:05 is not taken for an earlier turn.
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
    for (const auto& m : messages) {
        // Local and stored messages of one turn can have different ids. A local "user-3" with
        // record id "r7" is also looked up as "user-r7", the id its stored copy has.
        const bool stored =
            loadedIds.contains(m.id) ||
            (m.recordId && !m.recordId->isEmpty() &&
             loadedIds.contains((m.role == MessageRole::user ? QStringLiteral("user-")
                                                             : QStringLiteral("assistant-")) +
                                *m.recordId));
        // While a reply runs, every local message is kept; stored copies with a known record id
        // were already removed above, so this does not double them.
        if (!stored || replying || m.generating()) loaded.append(m);
    }
    m_state.messages.insert(conversationId, loaded);
    // Set only after the merge is in place. A load that throws never gets here and stays open to
    // another attempt.
    m_state.loadedHistories.insert(conversationId);
    m_state.loadingHistories.remove(conversationId);
    announceReset(conversationId);
}

QString ChatTranscript::ensureActiveConversation(const QString& titleSource) {
    if (const std::optional<QString> active = activeConversationId()) return *active;
    ChatSession s;
    // send() has already raised the seed, so the new conversation's id is drawn with the number of
    // its first turn.
    s.id = m_history->newConversationId(m_messageSeed);
    s.advisorIndex = m_shell.selectedAdvisorIndex();
    s.title = historyTitle(titleSource);
    // Listed before it is opened, because activeConversationId() ignores a conversation that is
    // not in the list.
    m_conversations.prepend(s);
    m_shell.setOpenConversation(s.advisorIndex, s.id);
    return s.id;
}

void ChatTranscript::send(const QString& text, const QList<ChatAttachment>& attachments) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() && attachments.isEmpty()) return;
    // Blocks only the active conversation: a reply running in another one goes on and does not
    // stop this question.
    if (isGenerating()) return;
    const std::optional<QString> advisorCode = m_shell.selectedAdvisorCode();
    // Checked before the seed is raised and anything is added, so a selection off the roster
    // leaves no half-made turn behind.
    if (!advisorCode) return;
    const int n = ++m_messageSeed;
    QString conversationId;
    {
        // The hold ends with this block, before the reply is requested.
        const ChatAnnouncer::Hold hold(m_announcer);
        // Without text, the first attachment's name becomes the title. There is one: the case with
        // neither text nor attachments returned above.
        conversationId =
            ensureActiveConversation(trimmed.isEmpty() ? attachments.constFirst().name : trimmed);
        // Creates the list for a new conversation. The question goes in directly before its
        // answer, an order that retryMessage(), deleteTurn() and liveQuestion() depend on.
        ChatMessageList& list = m_state.messages[conversationId];
        ChatMessage question = ChatMessage::complete(questionId(n), MessageRole::user, trimmed);
        question.attachments = attachments;
        list.append(question);
        ChatMessage answer = ChatMessage::complete(answerId(n), MessageRole::assistant, QString());
        answer.phase = MessagePhase::thinking;
        list.append(answer);
        announceReset(conversationId);
    }

    // A reply still running here ends at once and delivers nothing more.
    cancelReply(conversationId);

    ChatRequest request;
    request.message = sentQuestion(trimmed);
    request.advisorCode = *advisorCode;
    request.conversationId = conversationId;
    request.attachments = attachments;
    listenReply(conversationId, n, m_replies->streamReply(request), false);
}

// Connects a stream to the answer of turn `n`. `retried` tells handleChunk() that the turn has no
// question with that number.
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
    // A stream that already ended inside listen() has been through finishTurn(). Registering it
    // now would leave an entry that nothing removes, and loadHistory() would take the conversation
    // for one still replying.
    if (subscription->isActive()) {
        m_replySubscriptions.insert(conversationId, subscription);
        // loadHistory() needs this time to tell the turn being answered from an older one with the
        // same question.
        m_replySentAt.insert(conversationId, QDateTime::currentDateTimeUtc());
    }
}

void ChatTranscript::handleChunk(const QString& conversationId, int n, const ChatReplyChunk& chunk,
                                 bool retried) {
    // A routed advisor changes the list and the selection along with the answer.
    std::optional<ChatAnnouncer::Hold> hold;
    if (chunk.routedAdvisorCode) hold.emplace(m_announcer);
    applyRoutedAdvisor(conversationId, chunk.routedAdvisorCode);
    // False when the answer is no longer there, for instance after forget(); the document and the
    // record id of the chunk are then ignored.
    if (!updateMessage(conversationId, answerId(n), [&chunk](ChatMessage answer) {
            return foldChunk(std::move(answer), chunk);
        })) {
        return;
    }
    // Handed over for every state; watch() itself passes over documents that are not being
    // generated.
    if (chunk.exportAttachment)
        m_documents.watch(conversationId, answerId(n), *chunk.exportAttachment);
    if (!chunk.messageKey || chunk.messageKey->isEmpty()) return;
    const ChatMessageList& list = m_state.messages[conversationId];
    // A new turn finds its question by id. A retried one takes the message above its answer: an
    // answer at position 3 gives 2. A missing answer gives -2, which the check below catches.
    const qsizetype q =
        retried ? findMessage(list, answerId(n)) - 1 : findMessage(list, questionId(n));
    // Several chunks may bring the same key; only the first one changes and announces the
    // question.
    if (q < 0 || list.at(q).recordId == chunk.messageKey) return;
    // A copy is needed: updateMessage() moves the message out of its slot and still uses the id
    // afterwards.
    const QString question = list.at(q).id;
    const std::optional<QString> recordId = chunk.messageKey;
    updateMessage(conversationId, question,
                  [&recordId](ChatMessage m) { return m.copyWith({.recordId = recordId}); });
}

void ChatTranscript::finishTurn(const QString& conversationId, int n, MessagePhase phase,
                                std::optional<QString> failureMessage) {
    // Comes first, so the conversation no longer counts as replying, even if the answer has been
    // removed.
    m_replySubscriptions.remove(conversationId);
    const std::optional<ChatMessage> answer = message(conversationId, answerId(n));
    if (!answer) return;
    // A chunk may already have set the answer to failed. The normal end of the stream must not
    // turn that into a complete one.
    if (answer->phase == MessagePhase::failed && phase == MessagePhase::complete) return;
    updateMessage(conversationId, answerId(n), [&](ChatMessage a) {
        ChatText content = a.content;
        MessagePhase end = phase;
        // Text received before the failure is kept, with the reason after a blank line; an answer
        // that is blank so far gets the reason alone.
        if (phase == MessagePhase::failed) {
            const QString text =
                failureMessage.value_or(QStringLiteral("回答生成失败，请点击重试。"));
            if (content.toString().trimmed().isEmpty()) {
                content = text;
            } else {
                content.append(QStringLiteral("\n\n"));
                content.append(text);
            }
        } else if (content.toString().trimmed().isEmpty()) {
            // A stream that ends normally but brought nothing except blanks is turned into a
            // failure, so the user does not face an empty answer marked complete.
            end = MessagePhase::failed;
            content = QStringLiteral("回答生成失败：服务未返回内容，请点击重试。");
        }
        return a.copyWith({.content = content, .phase = end});
    });
}

void ChatTranscript::applyRoutedAdvisor(const QString& conversationId,
                                        const std::optional<QString>& code) {
    const QString trimmed = code.value_or(QString()).trimmed();
    if (trimmed.isEmpty()) return;
    const std::optional<int> target = m_shell.advisorIndex(trimmed);
    // An unknown code gives a notice only; the answer goes on under the advisor the conversation
    // has.
    if (!target) {
        m_shell.setNotice(QStringLiteral("服务端返回了未知军师：") + trimmed);
        return;
    }
    const std::optional<ChatSession> session = m_conversations.session(conversationId);
    // Nothing to do for an unlisted conversation or when the advisor stays the same, so repeated
    // codes cause no further changes.
    if (!session || session->advisorIndex == *target) return;
    m_conversations.setAdvisor(conversationId, *target);
    // `session` is a copy taken before setAdvisor(), so it still names the advisor the
    // conversation came from.
    m_shell.moveConversation(conversationId, session->advisorIndex, *target);
}

// Ends the stream only. The answer keeps its phase, so a caller that does not replace it has to
// mark it stopped.
void ChatTranscript::cancelReply(const QString& conversationId) {
    auto it = m_replySubscriptions.find(conversationId);
    if (it == m_replySubscriptions.end()) return;
    std::shared_ptr<Subscription> subscription = *it;
    // Unregistered before the cancel; the local pointer keeps the subscription alive until the
    // cancel has returned.
    m_replySubscriptions.erase(it);
    subscription->cancel();  // takes effect at once
}

bool ChatTranscript::markGeneratingStopped(const QString& conversationId) {
    // Also keeps the access below from creating an empty list for a conversation without messages.
    // The result says whether something changed; announcing it is left to the caller.
    if (!isGenerating(conversationId)) return false;
    for (auto& m : m_state.messages[conversationId]) {
        if (m.generating()) m = m.copyWith({.phase = MessagePhase::stopped});
    }
    return true;
}

void ChatTranscript::stopReply(const QString& conversationId) {
    if (!isGenerating(conversationId)) return;
    // Cancelled before marking: a chunk arriving in between could otherwise still change an answer
    // that is already stopped.
    cancelReply(conversationId);
    markGeneratingStopped(conversationId);
    announceReset(conversationId);
}

QCoro::Task<> ChatTranscript::stop() {
    const std::optional<QString> active = activeConversationId();
    if (!active) co_return;
    const QString conversationId = *active;
    // Cancelling takes effect at once: nothing more of the reply is folded in.
    cancelReply(conversationId);
    const ChatMessageList list = m_state.messages.value(conversationId);
    // Looks from the end and marks the newest generating answer only. That needs just the signal
    // for one message, where stopReply() marks all of them and announces the whole conversation.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (list.at(i).generating()) {
            const QString id = list.at(i).id;
            updateMessage(conversationId, id, [](ChatMessage m) {
                return m.copyWith({.phase = MessagePhase::stopped});
            });
            co_return;
        }
    }
}

void ChatTranscript::retryMessage(const QString& messageId) {
    const std::optional<QString> active = activeConversationId();
    if (!active) return;
    const QString conversationId = *active;
    ChatMessageList list = m_state.messages.value(conversationId);
    const qsizetype at = findMessage(list, messageId);
    // Covers both an unknown id (-1) and the first message (0), which has no question above it to
    // ask again.
    if (at <= 0) return;
    if (anyGenerating(list)) return;
    const std::optional<QString> advisorCode = m_shell.selectedAdvisorCode();
    if (!advisorCode) return;
    const QString question = list.at(at - 1).content.toString();
    // The answer gets a new number, so callbacks still carrying the old one find no message: a
    // failed "assistant-3" is replaced by "assistant-4" in the same place.
    const int n = ++m_messageSeed;
    ChatMessage answer;
    answer.id = answerId(n);
    answer.role = MessageRole::assistant;
    answer.phase = MessagePhase::thinking;
    list[at] = answer;
    // `list` is a working copy, so the change counts only once it is written back.
    m_state.messages.insert(conversationId, list);
    announceReset(conversationId);

    cancelReply(conversationId);
    ChatRequest request;
    request.message = question;
    request.advisorCode = *advisorCode;
    request.conversationId = conversationId;
    listenReply(conversationId, n, m_replies->streamReply(request), true);
}

QCoro::Task<> ChatTranscript::deleteTurn(QString messageId) {
    m_shell.clearError();
    const std::optional<QString> active = activeConversationId();
    if (!active) co_return;
    const QString conversationId = *active;
    const ChatMessageList list = m_state.messages.value(conversationId);
    const qsizetype i = findMessage(list, messageId);
    if (i < 0) co_return;
    // Widens the range to the pair. In user, answer, form result, deleting the user's message
    // takes the first two; deleting the form result takes it alone, since the message before it is
    // not a user's.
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
        // One record stands for the whole turn, so the first id found in the pair is enough for
        // the server.
        if (!recordId && m.recordId && !m.recordId->isEmpty()) recordId = m.recordId;
        generating = generating || m.generating();
    }
    // A cancelled answer does not stay "generating" when the delete fails below.
    if (generating) stopReply(conversationId);
    // A turn without a record id is removed here only, with no request to the server.
    if (recordId) {
        std::shared_ptr<ChatHistoryRepository> repository = m_history;
        const SessionScope::Guard guard = m_session.guard();
        try {
            co_await repository->deleteRecord(*recordId);
        } catch (...) {
            // The messages are still in place at this point, so a refused delete costs nothing but
            // the error text.
            if (guard) m_shell.setError(QStringLiteral("消息删除失败"));
            co_return;
        }
        if (!guard) co_return;
    }
    // Looked up only now, because the conversation may have been deleted or its list replaced
    // during the wait.
    const auto it = m_state.messages.find(conversationId);
    if (it == m_state.messages.end() || !m_conversations.contains(conversationId)) co_return;
    // A history load that finished during the wait may have put stored copies in place of these
    // messages, under other ids. The record id catches those.
    it->removeIf([&](const ChatMessage& m) {
        return ids.contains(m.id) || (recordId && m.recordId == recordId);
    });
    announceReset(conversationId);
}

QCoro::Task<ChatFunctionResult> ChatTranscript::submitFunction(QString functionName,
                                                               QString messageId,
                                                               boost::json::object values) {
    const std::optional<QString> active = activeConversationId();
    // Both checks throw before anything is sent. Errors of the repository are not caught either,
    // so the caller has to handle all of them.
    if (!active) throw StateException(QStringLiteral("当前会话不存在"));
    const QString conversationId = *active;
    if (!message(conversationId, messageId)) {
        throw StateException(QStringLiteral("确认表单消息不存在"));
    }
    std::shared_ptr<ChatFormRepository> repository = m_forms;
    const SessionScope::Guard guard = m_session.guard();
    const ChatFunctionResult result =
        co_await repository->submitFunction(std::move(functionName), std::move(values));
    // The server has done its work by now, so the caller gets the result even when the session,
    // conversation or message is gone; only the transcript is left alone.
    if (!guard) co_return result;
    // Found again by id: the conversation may have changed meanwhile.
    if (!m_conversations.contains(conversationId)) co_return result;
    ChatMessageList list = m_state.messages.value(conversationId);
    const qsizetype at = findMessage(list, messageId);
    if (at < 0) co_return result;
    // Marked after the server accepted it; a submission that throws leaves the form open to
    // another try.
    list[at] = list.at(at).copyWith({.functionSubmitted = true});
    const QString message = result.message.trimmed();
    const QString path = result.path.trimmed();
    // The server's own message comes first, then the text for a file if there is a path, then the
    // general one.
    const QString text = !message.isEmpty() ? message
                         : !path.isEmpty()  ? QStringLiteral("文件已生成")
                                            : QStringLiteral("提交成功");
    // Uses the same counter as the turns, and the longer prefix keeps "assistant-function-4" apart
    // from an answer "assistant-4".
    const int n = ++m_messageSeed;
    ChatMessage answer = ChatMessage::complete(QStringLiteral("assistant-function-%1").arg(n),
                                               MessageRole::assistant, text);
    if (!path.isEmpty()) {
        QString name = toolFileLinkName(path).trimmed();
        if (name.isEmpty()) name = QStringLiteral("工具生成文件");
        answer.sources.append(ChatSourceLink{name, path});
    }
    // Goes directly below its form, not to the end: a form at position 2 gets its result at 3, and
    // later messages move down.
    list.insert(at + 1, answer);
    m_state.messages.insert(conversationId, list);
    announceReset(conversationId);
    co_return result;
}

// Expects lists that were already taken out of the state, so that whoever reads the transcript on
// the signal no longer finds them. Empty lists are not announced.
void ChatTranscript::dropMessages(QHash<QString, ChatMessageList> dropped) {
    for (auto it = dropped.cbegin(); it != dropped.cend(); ++it) {
        if (!it->isEmpty()) announceReset(it.key());
    }
}

void ChatTranscript::forget(const QString& conversationId) {
    // The loading mark is left alone: a running loadHistory() removes it when it finds the
    // conversation gone.
    m_state.loadedHistories.remove(conversationId);
    m_state.failedHistories.remove(conversationId);
    const ChatMessageList dropped = m_state.messages.take(conversationId);
    if (!dropped.isEmpty()) announceReset(conversationId);
}

void ChatTranscript::forgetMessages() {
    QHash<QString, ChatMessageList> dropped = std::exchange(m_state.messages, {});
    m_state.loadedHistories.clear();
    const QSet<QString> failed = std::exchange(m_state.failedHistories, {});
    // A failed conversation that also had messages is skipped, since dropMessages() announces it
    // below; each is announced once.
    for (const QString& id : failed) {
        if (!dropped.value(id).isEmpty()) continue;
        announceReset(id);  // no longer marked failed
    }
    dropMessages(std::move(dropped));
}

void ChatTranscript::reset(const QList<ChatSessionSeed>& seeds) {
    // Replaces messages and history marks in one step. Running replies are not part of this state;
    // stopAll() ends those.
    QHash<QString, ChatMessageList> dropped = std::exchange(m_state, State{}).messages;
    // Filled before the announcements below, so a listener reading a dropped conversation that is
    // also seeded already gets its new messages.
    for (const ChatSessionSeed& seed : seeds) {
        if (!seed.messages.isEmpty()) m_state.messages.insert(seed.session.id, seed.messages);
    }
    dropMessages(std::move(dropped));
}

}  // namespace vorlane
