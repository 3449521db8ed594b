/*
 * Checks timers, session guards, detached coroutines and stream subscriptions against two kinds of
 * clock. Cases on QtTimerSource need the event loop to run, through QTRY or qWait, before a
 * callback can be seen. Cases on ManualTimerSource run their callbacks inside advance(), so exact
 * times can be compared. Handles matter throughout: dropping a Timer or a Subscription cancels it,
 * so a test keeps the handle in a local for as long as it expects callbacks.
 */
#include "core/async/SessionScope.h"
#include "core/async/Spawn.h"
#include "core/async/Stream.h"
#include "core/async/TimerSource.h"
#include "core/errors/VorlaneError.h"
#include "support/ManualTimerSource.h"
#include "support/TestUtil.h"

#include <QElapsedTimer>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

using namespace vorlane;
using namespace std::chrono_literals;
using vorlane::test::ManualTimerSource;

namespace {

// The text is taken by value, so the coroutine frame owns it across the suspension. The zero delay
// makes the failure arrive after the caller has carried on, not during the call.
QCoro::Task<> failWith(QString text) {
    co_await TimerSource::current().delay(0ms);
    throw ApiException(text);
}

// The frame holds plain references to the source and the log, so both must outlive the task. The
// mark is written only once the delay has elapsed.
QCoro::Task<> waitThenMark(TimerSource& timers, std::chrono::milliseconds d, QList<int>& log,
                           int mark) {
    co_await timers.delay(d);
    log << mark;
}

}  // namespace

class TestAsyncFoundation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The program's QTimer form.
    void qtSingleShotFiresOnceAndCancelStopsIt() {
        QtTimerSource timers;
        int fired = 0;
        int cancelledFired = 0;
        Timer once = timers.singleShot(5ms, [&] { ++fired; });
        Timer cancelled = timers.singleShot(5ms, [&] { ++cancelledFired; });
        QVERIFY(once.isActive());
        cancelled.cancel();
        QVERIFY(!cancelled.isActive());
        QTRY_COMPARE(fired, 1);
        // Six times the 5 ms interval: a single shot that repeated, or a cancel that came to
        // nothing, would show up in the counts below.
        QTest::qWait(30);
        QCOMPARE(fired, 1);
        QCOMPARE(cancelledFired, 0);
        QVERIFY(!once.isActive());
    }

    void qtPeriodicRunsUntilDestroyedEvenFromItsOwnCallback() {
        QtTimerSource timers;
        int ticks = 0;
        // The handle sits behind a unique_ptr so that the callback can destroy it while it is
        // running.
        auto periodic = std::make_unique<Timer>();
        *periodic = timers.periodic(2ms, [&] {
            // The count goes up before the reset, and no capture is touched after it, since the
            // reset destroys the timer that is calling this lambda.
            if (++ticks == 3) periodic.reset();  // destroys the running timer
        });
        QTRY_COMPARE(ticks, 3);
        // Room for about ten more 2 ms periods, so a timer that survived its handle would push the
        // count past 3.
        QTest::qWait(20);
        QCOMPARE(ticks, 3);
    }

    void qtDelayResumesTheCoroutine() {
        QtTimerSource timers;
        QList<int> log;
        QElapsedTimer clock;
        clock.start();
        test::awaitTask(waitThenMark(timers, 20ms, log, 1));
        QCOMPARE(log, QList<int>{1});
        QVERIFY(clock.elapsed() >= 15);  // timers may fire a little early
    }

    // The manual form fires due timers in time order, ties in start order.
    void manualFiresInTimeOrder() {
        ManualTimerSource timers;
        QList<QString> log;
        // Started first but due last, so start order alone cannot explain the expected log.
        Timer c = timers.singleShot(30ms, [&] { log << "c@" + QString::number(timers.nowMs()); });
        Timer a = timers.singleShot(10ms, [&] { log << "a@" + QString::number(timers.nowMs()); });
        Timer b = timers.singleShot(10ms, [&] { log << "b@" + QString::number(timers.nowMs()); });
        Timer p = timers.periodic(12ms, [&] { log << "p@" + QString::number(timers.nowMs()); });
        timers.advance(9);
        QVERIFY(log.isEmpty());
        // At 9 ms the nearest timers are those due at 10, which leaves 1.
        QCOMPARE(timers.nextDueInMs(), 1);
        // Moves from 9 to 30. Each callback sees its own due time as nowMs(), not the end of the
        // step: 10, 10, 12, 24, 30. The next periodic tick would be at 36.
        timers.advance(21);
        QCOMPARE(log, (QList<QString>{"a@10", "b@10", "p@12", "p@24", "c@30"}));
        QCOMPARE(timers.nowMs(), 30);
        p.cancel();
        timers.advance(100);
        QCOMPARE(log.size(), 5);
        QCOMPARE(timers.pendingCount(), 0);
    }

    void manualTimerStartedInACallbackFiresInTheSameAdvanceWhenDue() {
        ManualTimerSource timers;
        QList<qint64> at;
        // Declared outside the callback because a handle local to it would be dropped on return
        // and cancel the new timer.
        Timer second;
        Timer first = timers.singleShot(5ms, [&] {
            at << timers.nowMs();
            second = timers.singleShot(5ms, [&] { at << timers.nowMs(); });
        });
        timers.advance(20);
        // The second delay counts from the moment the first callback ran, 5 + 5 = 10, and not from
        // the end of the advance at 20.
        QCOMPARE(at, (QList<qint64>{5, 10}));
    }

    void manualDroppedHandleCancels() {
        ManualTimerSource timers;
        int fired = 0;
        {
            Timer dropped = timers.singleShot(1ms, [&] { ++fired; });
        }
        timers.advance(10);
        QCOMPARE(fired, 0);
    }

    void manualDelayIsTheCurrentSource() {
        ManualTimerSource timers;
        QCOMPARE(&TimerSource::current(), static_cast<TimerSource*>(&timers));
        QList<int> log;
        // A QCoro task starts running when it is called, so the timer is already registered at
        // time 0. Advancing 999 leaves it 1 ms short.
        auto waiting = waitThenMark(TimerSource::current(), 1000ms, log, 7);
        timers.advance(999);
        QVERIFY(log.isEmpty());
        timers.advance(1);
        QCOMPARE(log, QList<int>{7});
    }

    void guardFailsAfterEndOrWhenTheScopeIsGone() {
        auto scope = std::make_unique<SessionScope>();
        const auto before = scope->guard();
        QVERIFY(bool(before));
        scope->end();
        QVERIFY(!before);
        // Ending a scope invalidates the guards taken before, yet the scope can hand out valid
        // ones again. Those fail in turn once the scope is destroyed, and asking them must still
        // work then.
        const auto after = scope->guard();
        QVERIFY(bool(after));
        scope.reset();
        QVERIFY(!after);
        QVERIFY(!SessionScope::Guard());
    }

    void spawnHandsTheFailureToItsHandler() {
        std::optional<QString> text;
        spawn(failWith(QStringLiteral("坏了")),
              [&](std::exception_ptr e) { text = failureMessage(e, QStringLiteral("失败")); });
        QTRY_VERIFY(text.has_value());
        QCOMPARE(*text, QStringLiteral("坏了"));
    }

    void spawnSurvivesAThrowingHandlerAndNoHandler() {
        bool called = false;
        spawn(failWith(QStringLiteral("x")), [&](std::exception_ptr) {
            called = true;
            throw std::runtime_error("handler failed");
        });
        spawn(failWith(QStringLiteral("y")));
        QTRY_VERIFY(called);
        QTest::qWait(10);  // both failures were logged, nothing reached the event loop
    }

    void failureMessageFallsBackWithoutText() {
        // Text made of blanks counts as none. An exception that is not one of the program's own
        // also gives the fallback, even though its what() is "e".
        QCOMPARE(failureMessage(std::make_exception_ptr(ApiException(QStringLiteral("  "))),
                                QStringLiteral("兜底")),
                 QStringLiteral("兜底"));
        QCOMPARE(failureMessage(std::make_exception_ptr(std::runtime_error("e")),
                                QStringLiteral("兜底")),
                 QStringLiteral("兜底"));
        QCOMPARE(failureMessage(nullptr, QStringLiteral("兜底")), QStringLiteral("兜底"));
    }

    // A subscription cancels its stream when dropped, and the producer's clean-up runs.
    void droppedSubscriptionCancels() {
        StreamSink<int> sink;
        bool cleaned = false;
        Stream<int> s([&](StreamSink<int> k) -> std::function<void()> {
            sink = k;
            return [&] { cleaned = true; };
        });
        QList<int> got;
        {
            Subscription held = s.listen([&](int v) { got << v; });
            QVERIFY(held.isActive());
            // Queued but not yet delivered when the block ends, so dropping the handle must
            // discard it as well.
            sink.add(1);
        }
        QVERIFY(cleaned);
        QVERIFY(sink.isClosed());
        QTest::qWait(5);
        QVERIFY(got.isEmpty());
    }

    void movedSubscriptionKeepsTheStream() {
        StreamSink<int> sink;
        Stream<int> s([&](StreamSink<int> k) -> std::function<void()> {
            sink = k;
            return {};
        });
        QList<int> got;
        Subscription outer;
        {
            Subscription inner = s.listen([&](int v) { got << v; });
            // Ownership moves to the outer handle; the emptied inner one must not cancel the
            // stream when its block ends.
            outer = std::move(inner);
            QVERIFY(!inner.isActive());
        }
        sink.add(4);
        QTRY_COMPARE(got, QList<int>{4});
        QVERIFY(outer.isActive());
        sink.close();
        QTRY_VERIFY(!outer.isActive());
    }
};

// Runs on a QCoreApplication, which gives the timers an event loop without a GUI. The moc include
// below is needed because the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestAsyncFoundation)
#include "tst_asyncfoundation.moc"
