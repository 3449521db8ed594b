/*
 * Checks a chat repository that answers from fixed text: the chunks of a reply, cancelling,
 * transcription and the operations with fixed results. Streamed replies go through a helper that
 * listens, spins a local event loop until the stream ends, and hands back the chunks with how it
 * ended. Single results are awaited through the shared test helpers instead. The repository takes
 * its delays in the constructor, so the tests run with zero delays except where a reply has to be
 * caught halfway.
 */
#include "features/chat/data/MockChatRepository.h"
#include "support/TestUtil.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

// Both flags stay false when the stream was cancelled or the guard timer ran out, so a test that
// expects a full answer has to check `done` too.
struct Collected {
    QList<ChatReplyChunk> chunks;
    bool done = false;
    bool failed = false;
};

// Listens to `stream` until it ends; with `cancelAfter`, cancels it once that many chunks came.
Collected collect(Stream<ChatReplyChunk> stream, int cancelAfter = -1) {
    Collected c;
    QEventLoop loop;
    // The callbacks write to `c` and `loop` by reference, so they are valid only while this
    // function runs; the handle is held for that time.
    auto held1 = stream.listen(
        [&](const ChatReplyChunk& chunk) {
            c.chunks.append(chunk);
            // Sizes start at 1 here, so the default of -1 never matches and the stream runs to its
            // end.
            if (c.chunks.size() == cancelAfter) {
                stream.cancel();
                // Wait a little longer than the piece delay to see that nothing more comes.
                QTimer::singleShot(50, &loop, &QEventLoop::quit);
            }
        },
        [&](std::exception_ptr) {
            c.failed = true;
            loop.quit();
        },
        [&] {
            c.done = true;
            loop.quit();
        });
    // The loop is the context object of the timer, so a timer still pending when the function
    // returns goes away with it.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a guard, not an expectation
    loop.exec();
    return c;
}

ChatRequest request(const QString& message) {
    return ChatRequest{message, QStringLiteral("ORVS_DESK"), QStringLiteral("chat-1"), {}};
}

}  // namespace

class TestMockChatRepository : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Messages with either planning phrase share one answer; other text and an empty message get
    // the fallback. `first` pins where the first cut falls: after the blank line in the planning
    // answer, but in mid-line, before the bold part, in the fallback.
    void cannedReply_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("joined");
        const QString planning = QStringLiteral(
            "预算有限时，建议先验证获客，再决定产品投入。\n\n"
            "• **第一步：验证真实需求。** 找到10位目标客户，确认他们是否愿意为核心结果付费。\n\n"
            "• **第二步：用最小方案获客。** "
            "先通过人工服务、预售或落地页测试转化，不急着做完整产品。\n\n"
            "• **第三步：根据订单迭代。** 用首批客户反馈确定功能优先级，再投入产品化。");
        const QString fallback = QStringLiteral(
            "你现在最应该先做的是：**明确目标客户愿意付费的核心结果。**\n\n"
            "建议先用一个足够小的方案进行验证，拿到真实反馈后，再决定下一步投入。");
        QTest::newRow("先获客") << QStringLiteral("我该先获客吗")
                                << QStringLiteral(
                                       "预算有限时，建议先验证获客，再决定产品投入。\n\n")
                                << planning;
        QTest::newRow("先做产品") << QStringLiteral("先做产品还是")
                                  << QStringLiteral(
                                         "预算有限时，建议先验证获客，再决定产品投入。\n\n")
                                  << planning;
        QTest::newRow("other") << QStringLiteral("你好") << QStringLiteral("你现在最应该先做的是：")
                               << fallback;
        QTest::newRow("empty") << QString() << QStringLiteral("你现在最应该先做的是：") << fallback;
    }
    void cannedReply() {
        QFETCH(QString, message);
        QFETCH(QString, first);
        QFETCH(QString, joined);
        MockChatRepository repo(0ms, 0ms);
        const Collected c = collect(repo.streamReply(request(message)));
        QVERIFY(c.done);
        QVERIFY(!c.failed);
        // Both answers come in four pieces, whatever their length.
        QCOMPARE(c.chunks.size(), 4);
        QCOMPARE(c.chunks.first().content, first);
        QString text;
        for (const auto& chunk : c.chunks) {
            text += chunk.content;
            ChatReplyChunk onlyContent;
            onlyContent.content = chunk.content;
            QCOMPARE(chunk, onlyContent);  // every other field is empty
        }
        QCOMPARE(text, joined);
    }

    // The 20 ms run the event loop with nobody listening. With zero delays, a reply that started
    // at the call would have lost pieces by then.
    void nothingBeforeListening() {
        MockChatRepository repo(0ms, 0ms);
        auto stream = repo.streamReply(request(QStringLiteral("x")));
        QTest::qWait(20);
        // Listening later still delivers the whole answer.
        const Collected c = collect(stream);
        QCOMPARE(c.chunks.size(), 4);
    }

    // Two of four pieces are left at the cancel. At 5 ms each they would arrive well within the 50
    // ms that collect() still waits, so a cancel without effect shows as a count above 2.
    void cancelStopsTheReply() {
        MockChatRepository repo(0ms, 5ms);
        const Collected c = collect(repo.streamReply(request(QStringLiteral("先获客"))), 2);
        QCOMPARE(c.chunks.size(), 2);
        QVERIFY(!c.done);
        QVERIFY(!c.failed);
    }

    // The result depends on whether there are bytes, not on what they hold: a single zero byte
    // counts as a recording, an empty array gives an empty text.
    void transcribe_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("recording") << QByteArray("RIFF") << QStringLiteral("这是一段语音输入");
        QTest::newRow("one byte") << QByteArray(1, '\0') << QStringLiteral("这是一段语音输入");
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void transcribe() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        MockChatRepository repo(0ms, 0ms);
        QCOMPARE(awaitTask(repo.transcribeAudio(bytes)), text);
    }

    // Sessions and history give an empty result at once, with nothing to await, while renaming and
    // deleting complete without a failure even for ids that were never created.
    void localOperations() {
        MockChatRepository repo(0ms, 0ms);
        QVERIFY(!repo.holdsUserData());
        QVERIFY(!repo.loadSessions());
        QVERIFY(!repo.loadHistory(QStringLiteral("c1")));
        QVERIFY(!failureOf(repo.renameSession(QStringLiteral("c1"), QStringLiteral("t"))));
        QVERIFY(!failureOf(repo.deleteSession(QStringLiteral("c1"))));
        QVERIFY(!failureOf(repo.deleteRecord(QStringLiteral("r1"))));
        QCOMPARE(awaitTask(repo.synthesizeSpeech(QStringLiteral("读"), QStringLiteral("v"))),
                 QString());
        QCOMPARE(awaitTask(repo.loadChart(QStringLiteral("c"))), QString());
        const ChatFunctionResult r =
            awaitTask(repo.submitFunction(QStringLiteral("f"), boost::json::object{{"a", 1}}));
        QCOMPARE(r, (ChatFunctionResult{QStringLiteral("提交成功"), QString()}));
    }
};

// No widgets are used, so an application without a GUI is enough; it still provides the event loop
// that the timers need.
QTEST_GUILESS_MAIN(TestMockChatRepository)
#include "tst_mockchatrepository.moc"
