#pragma once

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

namespace vorlane {

namespace detail {

// A scheduled wait as its source keeps it.
struct TimerEntry {
    virtual ~TimerEntry() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

}  // namespace detail

// One scheduled wait. Destroying it or calling cancel() stops it at once: its callback never
// runs afterwards, also when it is destroyed from inside its own callback. Move-only.
class [[nodiscard]] Timer {
public:
    Timer() = default;
    explicit Timer(std::shared_ptr<detail::TimerEntry> entry) : m_entry(std::move(entry)) {}
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    Timer(Timer&& other) noexcept : m_entry(std::move(other.m_entry)) { other.m_entry.reset(); }
    Timer& operator=(Timer&& other) noexcept {
        if (this != &other) {
            cancel();
            m_entry = std::move(other.m_entry);
            other.m_entry.reset();
        }
        return *this;
    }
    ~Timer() { cancel(); }

    void cancel() {
        if (auto entry = std::move(m_entry)) entry->cancel();
    }
    // True while the wait is scheduled (a periodic one until cancelled).
    bool isActive() const { return m_entry && m_entry->isActive(); }

private:
    std::shared_ptr<detail::TimerEntry> m_entry;
};

// Where every wait of the program comes from: QTimer in the program, a manual clock in tests
// (test::ManualTimerSource), installed with setCurrent.
class TimerSource {
public:
    using Duration = std::chrono::milliseconds;

    virtual ~TimerSource() = default;

    // Runs `callback` once after `delay`, on the event loop.
    virtual Timer singleShot(Duration delay, std::function<void()> callback) = 0;
    // Runs `callback` every `interval` until the timer is cancelled.
    virtual Timer periodic(Duration interval, std::function<void()> callback) = 0;

    class DelayAwaiter;
    // `co_await timers.delay(d)` resumes after `d`. When the awaiting coroutine is destroyed
    // first, the wait is cancelled with it.
    DelayAwaiter delay(Duration d);

    // The installed source; the QTimer source unless a test installed another.
    static TimerSource& current();
    // Installs `source` (null: the QTimer source again); the caller keeps ownership.
    static void setCurrent(TimerSource* source);
};

class TimerSource::DelayAwaiter {
public:
    DelayAwaiter(TimerSource& source, Duration d) : m_source(source), m_delay(d) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        m_timer = m_source.singleShot(m_delay, [handle] { handle.resume(); });
    }
    void await_resume() noexcept {}

private:
    TimerSource& m_source;
    Duration m_delay;
    Timer m_timer;
};

inline TimerSource::DelayAwaiter TimerSource::delay(Duration d) { return DelayAwaiter(*this, d); }

// The program's form: one QTimer per wait.
class QtTimerSource final : public TimerSource {
public:
    Timer singleShot(Duration delay, std::function<void()> callback) override;
    Timer periodic(Duration interval, std::function<void()> callback) override;
};

}  // namespace vorlane
