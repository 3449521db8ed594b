/*
 * Checks the delivery rules of streams and broadcasts, then the ordering of SerialQueue and the
 * time-out of AsyncEvent. In the plain stream cases listen() runs the producer function, which
 * copies its sink into a local so that the test body can act as the producer afterwards. Added
 * values are queued and reach the handlers when the event loop runs, so results are awaited with
 * QTRY. Where nothing should arrive, a short qWait gives a wrong delivery the chance to show
 * itself. The subscriptions are kept in named locals because a dropped one cancels its stream.
 */
#include "core/async/AsyncEvent.h"
#include "core/async/Stream.h"
#include "support/TestUtil.h"

#include <QTest>

#include <qcoro/qcorotask.h>

#include <stdexcept>

using namespace vorlane;
using vorlane::test::awaitTask;

class TestStream : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void deliversLaterInOrder() {
        StreamSink<int> sink;
        bool started = false;
        Stream<int> s([&](StreamSink<int> k) -> std::function<void()> {
            started = true;
            sink = k;
            return {};
        });
        QVERIFY(!started);  // nothing runs before listening
        QList<int> got;
        bool done = false;
        // The empty second argument means no error handler; the third runs when the stream closes.
        auto held1 = s.listen([&](int v) { got << v; }, {}, [&] { done = true; });
        QVERIFY(started);
        sink.add(1);
        sink.add(2);
        // The close queues behind 1 and 2, so once done is seen both values have been delivered.
        sink.close();
        sink.add(3);             // after close: ignored
        QVERIFY(got.isEmpty());  // never from inside the producer's call
        QTRY_VERIFY(done);
        QCOMPARE(got, (QList<int>{1, 2}));
    }

    void errorEndsTheStream() {
        StreamSink<int> sink;
        Stream<int> s([&](StreamSink<int> k) -> std::function<void()> {
            sink = k;
            return {};
        });
        QList<int> got;
        QString error;
        bool done = false;
        auto held2 = s.listen([&](int v) { got << v; },
                              [&](std::exception_ptr e) {
                                  try {
                                      std::rethrow_exception(e);
                                  } catch (const std::exception& x) {
                                      error = QString::fromUtf8(x.what());
                                  }
                              },
                              [&] { done = true; });
        sink.add(1);
        // The value added before the error still arrives. The error is final: the later 2 and the
        // close are ignored, so the done handler never follows an error.
        sink.addException(std::runtime_error("boom"));
        sink.add(2);
        sink.close();
        QTRY_COMPARE(error, QStringLiteral("boom"));
        QTest::qWait(20);
        QCOMPARE(got, QList<int>{1});
        QVERIFY(!done);
    }

    void cancelStopsDeliveryAtOnce() {
        StreamSink<int> sink;
        bool cleaned = false;
        Stream<int> s([&](StreamSink<int> k) -> std::function<void()> {
            sink = k;
            return [&] { cleaned = true; };
        });
        QList<int> got;
        QString afterCancel;
        const QString capture = QStringLiteral("still alive");
        // The string is captured by copy and so lives inside the handler object. Reading it after
        // cancel() shows that the handler is not destroyed while it is still running.
        auto held3 = s.listen([&, capture](int v) {
            got << v;
            if (v == 1) {
                s.cancel();             // cancelling from inside a handler
                afterCancel = capture;  // the handler's own captures are still there
            }
        });
        sink.add(1);
        // Already queued when the handler for 1 cancels, so cancelling has to drop pending values
        // too.
        sink.add(2);
        QTRY_COMPARE(got, QList<int>{1});
        QCOMPARE(afterCancel, QStringLiteral("still alive"));
        QVERIFY(cleaned);
        QVERIFY(sink.isClosed());
        sink.add(3);
        QTest::qWait(20);
        QCOMPARE(got, QList<int>{1});
    }

    void cancelBeforeDelivery() {
        StreamSink<int> sink;
        Stream<int> s([&](StreamSink<int> k) -> std::function<void()> {
            sink = k;
            return {};
        });
        QList<int> got;
        auto held4 = s.listen([&](int v) { got << v; });
        // Added while the stream is live and cancelled before the event loop turns, so it must not
        // be delivered.
        sink.add(1);
        s.cancel();
        QTest::qWait(20);
        QVERIFY(got.isEmpty());
    }

    void broadcastReachesListenersPresentAtTheChange() {
        Broadcast<bool> b;
        Stream<bool> first = b.stream();
        Stream<bool> second = b.stream();
        QList<bool> a, c, late;
        auto held5 = first.listen([&](bool v) { a << v; });
        auto held6 = second.listen([&](bool v) { c << v; });
        // The receivers are fixed at this call. The third listener joins before the event loop
        // delivers true but still misses it, and its first value is the later false.
        b.add(true);
        Stream<bool> third = b.stream();
        auto held7 =
            third.listen([&](bool v) { late << v; });  // after the change, before its delivery
        QTRY_COMPARE(a, QList<bool>{true});
        QCOMPARE(c, QList<bool>{true});
        QVERIFY(late.isEmpty());
        second.cancel();
        b.add(false);
        QTRY_COMPARE(a, (QList<bool>{true, false}));
        QCOMPARE(late, QList<bool>{false});
        QCOMPARE(c, QList<bool>{true});
        bool closed = false;
        Stream<bool> fourth = b.stream();
        auto held8 = fourth.listen([](bool) {}, {}, [&] { closed = true; });
        b.close();
        // A closed broadcast refuses new values and says so through the result.
        QVERIFY(!b.add(true));
        QTRY_VERIFY(closed);
    }

    void serialQueueKeepsCallOrder() {
        SerialQueue queue;
        QStringList log;
        // The captures live in the lambda object, not in the coroutine frame, so it must outlive
        // both tasks. The name and the delay are parameters and are kept in the frame.
        auto op = [&](QString name, int ms) -> QCoro::Task<> {
            // Reached before the first suspension, so places in the queue follow the order in
            // which op is called. The turn is held until the coroutine finishes.
            auto turn = queue.enter();
            co_await turn.ready();
            log << name + " start";
            // Nobody sets this event, so the wait runs into its time-out and serves as a pause of
            // the given length.
            co_await AsyncEvent::create()->wait(std::chrono::milliseconds(ms));
            log << name + " end";
        };
        auto t1 = op(QStringLiteral("slow"), 50);
        auto t2 = op(QStringLiteral("fast"), 0);
        // Awaiting the quick task first does not let it overtake: it gets its turn after the slow
        // one has ended, some 50 ms later.
        awaitTask(std::move(t2));
        awaitTask(std::move(t1));
        QCOMPARE(log, (QStringList{"slow start", "slow end", "fast start", "fast end"}));
    }

    void asyncEventTimesOut() {
        auto e = AsyncEvent::create();
        auto wait = [e]() -> QCoro::Task<bool> {
            co_return co_await e->wait(std::chrono::milliseconds(10));
        };
        // No one has set the event, so 10 ms pass and the result is false. Once set, the event
        // stays set, and a wait begun afterwards gives true.
        QVERIFY(!awaitTask(wait()));
        e->set();
        QVERIFY(awaitTask(wait()));
    }

    // A listener's handler that throws ends the stream with that error; the producer's
    // clean-up runs and nothing more is delivered.
    void throwingHandlerEndsTheStream() {
        StreamSink<int> sink;
        bool cleaned = false;
        Stream<int> s([&](StreamSink<int> k) -> std::function<void()> {
            sink = k;
            return [&] { cleaned = true; };
        });
        QList<int> got;
        QString error;
        auto held = s.listen(
            [&](int v) {
                got << v;
                // The value is logged before the throw, so got ends as 1, 2. The 3 is already
                // queued by then and is dropped.
                if (v == 2) throw std::runtime_error("bad event");
            },
            [&](std::exception_ptr e) {
                try {
                    std::rethrow_exception(e);
                } catch (const std::exception& x) {
                    error = QString::fromUtf8(x.what());
                }
                // An exception from the error handler itself must not escape into the event loop.
                // The text is stored first, so the test can still read it.
                throw std::runtime_error("the error handler fails too");
            });
        sink.add(1);
        sink.add(2);
        sink.add(3);
        QTRY_COMPARE(error, QStringLiteral("bad event"));
        QVERIFY(cleaned);
        QVERIFY(sink.isClosed());
        QTest::qWait(5);
        QCOMPARE(got, (QList<int>{1, 2}));
    }
};

QTEST_GUILESS_MAIN(TestStream)
#include "tst_stream.moc"
