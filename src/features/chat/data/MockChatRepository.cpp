/*
 * Plays a chat backend from built-in texts, with timers standing in for the waiting. A reply picks
 * its list of pieces from the question, then a self-rescheduling timer step pushes them into the
 * stream one by one and closes it after the last. Each listening run has its own position and
 * timer, so runs do not disturb each other. The repository itself holds only the two delays, and
 * the remaining operations finish with fixed results.
 */
#include "features/chat/data/MockChatRepository.h"

#include "core/async/TimerSource.h"

#include <functional>
#include <memory>

namespace vorlane {

MockChatRepository::MockChatRepository(std::chrono::milliseconds firstDelay,
                                       std::chrono::milliseconds pieceDelay)
    : m_firstDelay(firstDelay), m_pieceDelay(pieceDelay) {}

// Builds fresh sessions on each call, numbered from 1 in table order, so the first is
// "chat-original-1" with messages "original-user-1" and "original-ai-1".
QList<ChatSessionSeed> MockChatRepository::originalConversations() {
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
    QList<ChatSessionSeed> sessions;
    int k = 0;
    for (const Seed& seed : seeds) {
        ++k;
        ChatSessionSeed c;
        ChatSession& s = c.session;
        s.id = QStringLiteral("chat-original-%1").arg(k);
        s.advisorIndex = seed.advisor;
        s.title = QString::fromUtf8(seed.title);
        c.messages.append(ChatMessage::complete(QStringLiteral("original-user-%1").arg(k),
                                                MessageRole::user,
                                                QString::fromUtf8(seed.question)));
        c.messages.append(ChatMessage::complete(QStringLiteral("original-ai-%1").arg(k),
                                                MessageRole::assistant,
                                                QString::fromUtf8(seed.answer)));
        sessions.append(c);
    }
    return sessions;
}

// The raised number is written back to `seed`, so repeated calls on one variable give different
// ids: from 0, "chat-1" and then "chat-2". These cannot equal the "chat-original-" ids of the
// built-in sessions.
QString MockChatRepository::newConversationId(int& seed) {
    return QStringLiteral("chat-%1").arg(++seed);
}

// The bare co_return makes the function a coroutine, which is what gives the caller a task to
// await; the same holds for the empty writes below.
QCoro::Task<> MockChatRepository::renameSession(QString, QString) { co_return; }

QCoro::Task<> MockChatRepository::renameSessionById(QString, QString) { co_return; }

QCoro::Task<> MockChatRepository::setSessionPinned(QString, bool) { co_return; }

QCoro::Task<> MockChatRepository::sortSession(QString, QString, QString) { co_return; }

QCoro::Task<> MockChatRepository::deleteSession(QString) { co_return; }

QCoro::Task<> MockChatRepository::deleteRecord(QString) { co_return; }

// Either phrase anywhere in the message selects the first answer. Both lists must stay non-empty,
// because streamReply reads a piece before it checks how many there are.
QStringList MockChatRepository::cannedAnswer(const QString& message) {
    if (message.contains(QStringLiteral("先做产品")) ||
        message.contains(QStringLiteral("先获客"))) {
        return {QStringLiteral("预算有限时，建议先验证获客，再决定产品投入。\n\n"),
                QStringLiteral("• **第一步：验证真实需求。** "
                               "找到10位目标客户，确认他们是否愿意为核心结果付费。\n\n"),
                QStringLiteral("• **第二步：用最小方案获客。** "
                               "先通过人工服务、预售或落地页测试转化，不急着做完整产品。\n\n"),
                QStringLiteral(
                    "• **第三步：根据订单迭代。** 用首批客户反馈确定功能优先级，再投入产品化。")};
    }
    return {QStringLiteral("你现在最应该先做的是："),
            QStringLiteral("**明确目标客户愿意付费的核心结果。**\n\n"),
            QStringLiteral("建议先用一个足够小的方案进行验证，"),
            QStringLiteral("拿到真实反馈后，再决定下一步投入。")};
}

Stream<ChatReplyChunk> MockChatRepository::streamReply(ChatRequest request) {
    const QStringList pieces = cannedAnswer(request.message);
    const auto firstDelay = m_firstDelay;
    const auto pieceDelay = m_pieceDelay;
    // The pieces and delays are captured by value and `this` is not, so the stream does not depend
    // on the repository staying alive.
    return Stream<ChatReplyChunk>(
        [pieces, firstDelay, pieceDelay](StreamSink<ChatReplyChunk> sink) -> std::function<void()> {
            struct Run {
                Timer timer;
                qsizetype next = 0;
            };
            auto run = std::make_shared<Run>();
            auto fire = std::make_shared<std::function<void()>>();
            // The step refers to itself and to its run only weakly. A strong capture of `fire`
            // inside the function it holds would be a cycle that never frees itself.
            std::weak_ptr<Run> weakRun = run;
            std::weak_ptr<std::function<void()>> weakFire = fire;
            *fire = [weakRun, weakFire, pieces, pieceDelay, sink] {
                auto r = weakRun.lock();
                auto f = weakFire.lock();
                // Once the strong references are gone, a late firing ends here without touching
                // the sink.
                if (!r || !f) return;
                ChatReplyChunk chunk;
                chunk.content = pieces.at(r->next);
                sink.add(chunk);
                // The stream closes in the same firing that delivers the last piece, so there is
                // no extra wait at the end.
                if (++r->next >= pieces.size()) {
                    sink.close();
                    return;
                }
                // The new timer replaces the spent one in the run, so cancelling always reaches
                // the timer that is pending. With the default delays, four pieces arrive at about
                // 1005, 1110, 1215 and 1320 ms.
                r->timer = TimerSource::current().singleShot(pieceDelay, *f);
            };
            // The first piece waits for both delays, every further piece for one.
            run->timer = TimerSource::current().singleShot(firstDelay + pieceDelay, *fire);
            // This callback holds the lasting strong references to both objects. If it captured
            // only `run`, the step would be freed on return and no later piece could be scheduled.
            return [run, fire] { run->timer.cancel(); };
        });
}

// The wait comes first even for empty input, which then gives an empty transcript.
QCoro::Task<QString> MockChatRepository::transcribeAudio(QByteArray bytes) {
    const auto delay = m_firstDelay;
    co_await TimerSource::current().delay(delay);
    co_return bytes.isEmpty() ? QString() : QStringLiteral("这是一段语音输入");
}

QCoro::Task<QString> MockChatRepository::synthesizeSpeech(QString, QString) { co_return QString(); }

QCoro::Task<QString> MockChatRepository::loadChart(QString) { co_return QString(); }

QCoro::Task<ChatFunctionResult> MockChatRepository::submitFunction(QString, boost::json::object) {
    co_return ChatFunctionResult{QStringLiteral("提交成功"), QString()};
}

}  // namespace vorlane
