/*
 * Provides a one-shot event for coroutines and, built on it, a queue that runs operations in order
 * of entry. Awaiting an unset event registers a Waiter, which set() or an optional timer wakes by
 * queuing the coroutine's resumption on the application's event loop. SerialQueue gives each Turn
 * its own event and the event of the turn before it; destroying a Turn sets its event and so
 * releases the next.
 */
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vorlane {

// A one-shot event that coroutines can wait for. Waiters resume on the event loop, never
// inside set().
class AsyncEvent : public std::enable_shared_from_this<AsyncEvent> {
public:
    // Events must be owned by a shared_ptr, because wait() calls shared_from_this(), which throws
    // otherwise.
    static std::shared_ptr<AsyncEvent> create() { return std::make_shared<AsyncEvent>(); }

    bool isSet() const { return m_set; }

    void set() {
        if (m_set) return;
        m_set = true;
        auto waiters = std::move(m_waiters);
        m_waiters.clear();
        for (auto& w : waiters) w->wake(true);
    }

    struct Waiter {
        std::coroutine_handle<> handle;
        std::unique_ptr<QTimer> timer;
        bool woken = false;
        bool result = false;
        void wake(bool set) {
            // set() and the time limit can both get here. The first one decides the result; a
            // second resumption of the same handle would be undefined behaviour.
            if (woken) return;
            woken = true;
            result = set;
            if (timer) timer->stop();
            auto h = handle;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
        }
    };

public:
    class Awaiter {
    public:
        Awaiter(std::shared_ptr<AsyncEvent> event, std::optional<std::chrono::milliseconds> limit)
            : m_event(std::move(event)), m_limit(limit) {}
        // An event already set does not suspend the coroutine. No waiter is created then, and
        // await_resume reports true.
        bool await_ready() const noexcept { return m_event->m_set; }
        void await_suspend(std::coroutine_handle<> handle) {
            m_waiter = std::make_shared<Waiter>();
            m_waiter->handle = handle;
            m_event->m_waiters.push_back(m_waiter);
            if (m_limit) {
                // The waiter owns the timer, so a strong pointer in the timer's callback would
                // form a cycle and keep both alive.
                std::weak_ptr<Waiter> weak = m_waiter;
                m_waiter->timer = std::make_unique<QTimer>();
                m_waiter->timer->setSingleShot(true);
                QObject::connect(m_waiter->timer.get(), &QTimer::timeout, [weak] {
                    if (auto w = weak.lock()) w->wake(false);
                });
                m_waiter->timer->start(*m_limit);
            }
        }
        // True when the event was set, false when the time limit passed first.
        bool await_resume() const noexcept { return m_waiter ? m_waiter->result : true; }

    private:
        std::shared_ptr<AsyncEvent> m_event;
        std::optional<std::chrono::milliseconds> m_limit;
        std::shared_ptr<Waiter> m_waiter;
    };

    Awaiter wait(std::optional<std::chrono::milliseconds> limit = std::nullopt) {
        return Awaiter(shared_from_this(), limit);
    }

private:
    bool m_set = false;
    std::vector<std::shared_ptr<Waiter>> m_waiters;
};

// Lets asynchronous operations run one after another, in the order they entered:
//
//     auto turn = queue.enter();
//     co_await turn.ready();
//     ... the operation ...   // the next one starts when `turn` is destroyed
class SerialQueue {
public:
    class Turn {
    public:
        Turn(std::shared_ptr<AsyncEvent> previous, std::shared_ptr<AsyncEvent> mine)
            : m_previous(std::move(previous)), m_mine(std::move(mine)) {}
        Turn(Turn&&) noexcept = default;
        Turn& operator=(Turn&&) = delete;
        Turn(const Turn&) = delete;
        // Also runs when the operation throws, so a failure does not block the queue. A moved-from
        // Turn holds no event, so moving one does not release its successor early.
        ~Turn() {
            if (m_mine) m_mine->set();
        }
        AsyncEvent::Awaiter ready() {
            // The first turn of a queue has no predecessor and waits on an event that is already
            // set, so it proceeds without suspending.
            auto previous = m_previous ? m_previous : done();
            return previous->wait();
        }

    private:
        static std::shared_ptr<AsyncEvent> done() {
            auto e = AsyncEvent::create();
            e->set();
            return e;
        }
        std::shared_ptr<AsyncEvent> m_previous;
        std::shared_ptr<AsyncEvent> m_mine;
    };

    Turn enter() {
        auto mine = AsyncEvent::create();
        // The new event becomes the tail and the old tail becomes the predecessor: after A, B
        // enters with A's event and C with B's.
        Turn turn(std::exchange(m_tail, mine), mine);
        return turn;
    }

private:
    std::shared_ptr<AsyncEvent> m_tail;
};

}  // namespace vorlane
