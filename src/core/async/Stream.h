#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QtGlobal>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vorlane {

template <class T>
class Stream;

namespace detail {

// What a subscription reaches of its stream.
struct SubscriptionTarget {
    virtual ~SubscriptionTarget() = default;
    virtual void cancelFromSubscription() = 0;
    virtual bool hasEnded() const = 0;
};

template <class T>
struct StreamState : SubscriptionTarget, std::enable_shared_from_this<StreamState<T>> {
    // An event, a failure (error set) or the end (neither).
    struct Item {
        std::optional<T> value;
        std::exception_ptr error;
    };

    std::function<void(const T&)> onEvent;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onDone;
    std::function<void()> onCancel;  // the producer's clean-up when the consumer cancels
    std::deque<Item> pending;
    std::shared_ptr<StreamState> keepAlive;  // a listened stream lives until it ends
    bool listening = false;
    bool producerClosed = false;
    bool ended = false;
    bool drainPosted = false;

    void push(Item item) {
        if (ended || producerClosed) return;
        if (!item.value) producerClosed = true;
        pending.push_back(std::move(item));
        schedule();
    }

    void schedule() {
        if (drainPosted || !listening || pending.empty()) return;
        drainPosted = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self = this->shared_from_this()] { self->drain(); },
            Qt::QueuedConnection);
    }

    void drain() {
        drainPosted = false;
        auto self = this->shared_from_this();
        while (!ended && !pending.empty()) {
            Item item = std::move(pending.front());
            pending.pop_front();
            if (item.value) {
                // Held outside the state while it runs: a handler may cancel the stream, which
                // must not destroy the handler under its own feet.
                if (auto handler = std::move(onEvent)) {
                    onEvent = nullptr;
                    std::exception_ptr thrown;
                    try {
                        handler(*item.value);
                    } catch (...) {
                        thrown = std::current_exception();
                    }
                    if (thrown) {
                        failFromHandler(thrown);
                        return;
                    }
                    if (!ended) onEvent = std::move(handler);
                }
            } else if (item.error) {
                auto handler = std::move(onError);
                finish();
                if (handler) guarded([&] { handler(item.error); });
            } else {
                auto handler = std::move(onDone);
                finish();
                if (handler) guarded([&] { handler(); });
            }
        }
    }

    // An event handler threw: the stream ends with that error, the producer's clean-up runs
    // (its request is aborted) and the listener's error handler gets it.
    void failFromHandler(std::exception_ptr error) {
        auto cleanup = std::move(onCancel);
        auto handler = std::move(onError);
        finish();
        if (cleanup) guarded([&] { cleanup(); });
        if (handler) guarded([&] { handler(error); });
    }

    // Runs a handler; what it throws never reaches the event loop.
    template <class F>
    static void guarded(F&& f) {
        try {
            f();
        } catch (...) {
            qWarning("A stream handler failed after the stream had ended");
        }
    }

    // Ends the stream without calling the producer's clean-up.
    void finish() {
        ended = true;
        pending.clear();
        onEvent = nullptr;
        onError = nullptr;
        onDone = nullptr;
        onCancel = nullptr;
        keepAlive.reset();
    }

    void cancel() {
        if (ended) return;
        auto cleanup = std::move(onCancel);
        auto self = this->shared_from_this();
        finish();
        if (cleanup) cleanup();
    }

    void cancelFromSubscription() override { cancel(); }
    bool hasEnded() const override { return ended; }
};

}  // namespace detail

// A listener's hold on a stream: destroying it or calling cancel() cancels the stream at once.
// Move-only; an empty subscription holds nothing.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::weak_ptr<detail::SubscriptionTarget> target)
        : m_target(std::move(target)) {}
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    Subscription(Subscription&& other) noexcept : m_target(std::move(other.m_target)) {
        other.m_target.reset();
    }
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            m_target = std::move(other.m_target);
            other.m_target.reset();
        }
        return *this;
    }
    ~Subscription() { cancel(); }

    void cancel() {
        auto target = m_target.lock();
        m_target.reset();
        if (target) target->cancelFromSubscription();
    }
    // True while the stream can still deliver something.
    bool isActive() const {
        auto target = m_target.lock();
        return target && !target->hasEnded();
    }

private:
    std::weak_ptr<detail::SubscriptionTarget> m_target;
};

// The producer's side of a stream. Everything it adds is delivered on the event loop, in order;
// after an error or close, later additions are ignored.
template <class T>
class StreamSink {
public:
    StreamSink() = default;
    void add(T value) const {
        if (auto s = m_state.lock()) s->push({std::move(value), nullptr});
    }
    void addError(std::exception_ptr error) const {
        if (auto s = m_state.lock())
            s->push({std::nullopt,
                     error ? std::move(error)
                           : std::make_exception_ptr(std::runtime_error("stream failed"))});
    }
    template <class E>
    void addException(E error) const {
        addError(std::make_exception_ptr(std::move(error)));
    }
    void close() const {
        if (auto s = m_state.lock()) s->push({std::nullopt, nullptr});
    }
    // True once the consumer has cancelled or the stream has ended.
    bool isClosed() const {
        auto s = m_state.lock();
        return !s || s->ended || s->producerClosed;
    }

private:
    friend class Stream<T>;
    explicit StreamSink(std::weak_ptr<detail::StreamState<T>> state) : m_state(std::move(state)) {}
    std::weak_ptr<detail::StreamState<T>> m_state;
};

// A single-listener, cancellable stream of events that ends with one error or a close.
// Nothing is produced until it is listened to; after cancel() returns nothing is delivered and
// the producer's clean-up has run.
template <class T>
class Stream {
public:
    // The producer runs when the stream is listened to; it returns its clean-up for a cancel
    // (or an empty function).
    using Producer = std::function<std::function<void()>(StreamSink<T>)>;

    Stream() = default;
    explicit Stream(Producer producer)
        : m_state(std::make_shared<detail::StreamState<T>>()), m_producer(std::move(producer)) {}

    bool isValid() const { return m_state != nullptr; }
    bool isEnded() const { return !m_state || m_state->ended; }

    // Starts the stream; the returned subscription cancels it when destroyed.
    Subscription listen(std::function<void(const T&)> onEvent,
                        std::function<void(std::exception_ptr)> onError = {},
                        std::function<void()> onDone = {}) {
        auto& s = *m_state;
        if (s.listening || s.ended) return Subscription();
        s.listening = true;
        s.onEvent = std::move(onEvent);
        s.onError = std::move(onError);
        s.onDone = std::move(onDone);
        s.keepAlive = m_state;
        if (m_producer) {
            auto producer = std::move(m_producer);
            auto cleanup = producer(StreamSink<T>(m_state));
            if (s.ended) {
                if (cleanup) cleanup();
            } else {
                s.onCancel = std::move(cleanup);
            }
        }
        s.schedule();
        return Subscription(std::weak_ptr<detail::SubscriptionTarget>(m_state));
    }

    void cancel() {
        if (m_state) m_state->cancel();
    }

private:
    std::shared_ptr<detail::StreamState<T>> m_state;
    Producer m_producer;
};

// Many listeners, each a Stream of its own that receives the events added after it started
// listening.
template <class T>
class Broadcast {
public:
    Broadcast() : m_core(std::make_shared<Core>()) {}

    Stream<T> stream() {
        std::weak_ptr<Core> weak = m_core;
        return Stream<T>([weak](StreamSink<T> sink) -> std::function<void()> {
            auto core = weak.lock();
            if (!core || core->closed) {
                sink.close();
                return {};
            }
            const quint64 id = ++core->nextId;
            core->listeners.emplace_back(id, sink);
            return [weak, id] {
                if (auto c = weak.lock()) {
                    std::erase_if(c->listeners, [id](const auto& l) { return l.first == id; });
                }
            };
        });
    }

    bool isClosed() const { return m_core->closed; }
    int listenerCount() const { return int(m_core->listeners.size()); }

    // Returns false when the broadcast is closed.
    bool add(const T& value) {
        if (m_core->closed) return false;
        const auto listeners = m_core->listeners;
        for (const auto& l : listeners) l.second.add(value);
        return true;
    }

    void close() {
        if (m_core->closed) return;
        m_core->closed = true;
        const auto listeners = std::move(m_core->listeners);
        m_core->listeners.clear();
        for (const auto& l : listeners) l.second.close();
    }

private:
    struct Core {
        std::vector<std::pair<quint64, StreamSink<T>>> listeners;
        quint64 nextId = 0;
        bool closed = false;
    };
    std::shared_ptr<Core> m_core;
};

}  // namespace vorlane
