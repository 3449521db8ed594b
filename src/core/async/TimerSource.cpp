/*
 * Runs waits on the Qt event loop, one QTimer for each. The returned Timer holds the lasting
 * strong reference to its entry, while the timeout handler holds a weak one, so dropping the Timer
 * ends the wait. Code asks for waits through the current source, which falls back to the QTimer
 * one when none is installed.
 */
#include "core/async/TimerSource.h"

#include <QTimer>

namespace vorlane {

namespace {

struct QtTimerEntry final : detail::TimerEntry, std::enable_shared_from_this<QtTimerEntry> {
    QTimer* timer = nullptr;
    std::function<void()> callback;
    bool periodic = false;
    bool active = true;

    ~QtTimerEntry() override { release(); }

    void start(std::chrono::milliseconds interval) {
        timer = new QTimer();
        timer->setSingleShot(!periodic);
        timer->setInterval(interval);
        // Needs an entry already owned by a shared_ptr, so this can't move into a constructor. A
        // strong capture here would let the QTimer keep its own entry alive.
        std::weak_ptr<QtTimerEntry> weak = shared_from_this();
        QObject::connect(timer, &QTimer::timeout, timer, [weak] {
            auto self = weak.lock();
            if (!self || !self->active) return;
            // Held here: the callback may cancel or destroy its own timer.
            auto fn = self->callback;
            // Released before the callback runs, so a single shot already reads as inactive inside
            // it.
            if (!self->periodic) self->release();
            if (fn) fn();
        });
        timer->start();
    }

    void release() {
        active = false;
        if (timer) {
            timer->stop();
            // It may be the timer whose timeout is running now.
            timer->deleteLater();
            timer = nullptr;
        }
    }

    // Also drops the callback, which frees what it captured without waiting for the entry's end.
    void cancel() override {
        release();
        callback = nullptr;
    }
    bool isActive() const override { return active; }
};

Timer startQtTimer(std::chrono::milliseconds interval, std::function<void()> callback,
                   bool periodic) {
    auto entry = std::make_shared<QtTimerEntry>();
    entry->callback = std::move(callback);
    entry->periodic = periodic;
    entry->start(interval);
    return Timer(entry);
}

QtTimerSource& qtSource() {
    static QtTimerSource source;
    return source;
}

TimerSource* installed = nullptr;

}  // namespace

Timer QtTimerSource::singleShot(Duration delay, std::function<void()> callback) {
    return startQtTimer(delay, std::move(callback), false);
}

Timer QtTimerSource::periodic(Duration interval, std::function<void()> callback) {
    return startQtTimer(interval, std::move(callback), true);
}

TimerSource& TimerSource::current() { return installed ? *installed : qtSource(); }

void TimerSource::setCurrent(TimerSource* source) { installed = source; }

}  // namespace vorlane
