/*
 * Holders are counted per interval in an ordered map, whose smallest key sets the frame rate. The
 * base class passes rate changes, the first acquire and the last release to its subclass.
 * SystemFrameClock answers with a single-shot timer, armed again at each tick towards a due time
 * kept in nanoseconds.
 */
#include "ui/animation/FrameClock.h"

#include <algorithm>

namespace vorlane {

namespace {

FrameClock* installedClock = nullptr;

FrameClock& systemClock() {
    // Created on first use and not deleted, so no destructor at program exit can run ahead of a
    // late user.
    static auto* clock = new SystemFrameClock;
    return *clock;
}

}  // namespace

FrameClock& FrameClock::current() { return installedClock ? *installedClock : systemClock(); }

void FrameClock::setCurrent(FrameClock* clock) { installedClock = clock; }

int FrameClock::intervalMs() const {
    return m_holders.empty() ? defaultIntervalMs : m_holders.begin()->first;
}

void FrameClock::acquire(int interval) {
    const int before = intervalMs();
    // release() applies the same lower limit of 1, so both find the same entry.
    ++m_holders[std::max(1, interval)];
    // The first holder sets the interval even if it looks unchanged: after a last holder at 33
    // leaves, the subclass still has 33, while an empty map reports 16. It is set before the start
    // so that the first frame uses it.
    if (m_users == 0 || intervalMs() != before) setInterval(intervalMs());
    if (m_users++ == 0) setRunning(true);
}

void FrameClock::release(int interval) {
    if (m_users == 0) return;
    const int before = intervalMs();
    const auto it = m_holders.find(std::max(1, interval));
    if (it != m_holders.end() && --it->second == 0) m_holders.erase(it);
    if (--m_users == 0) {
        m_holders.clear();
        setRunning(false);
    } else if (intervalMs() != before) {
        setInterval(intervalMs());
    }
}

SystemFrameClock::SystemFrameClock(QObject* parent) : FrameClock(parent) {
    m_elapsed.start();
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SystemFrameClock::tick);
}

qint64 SystemFrameClock::periodNs() const {
    // The default interval stands for the display's frame.
    if (m_intervalMs <= defaultIntervalMs) return 1'000'000'000 / displayRate;
    return qint64(m_intervalMs) * 1'000'000;
}

void SystemFrameClock::scheduleNext() {
    const qint64 now = m_elapsed.nsecsElapsed();
    const qint64 period = periodNs();
    // With a period of 10 and a new due time of 100, a call at 125 moves the due time to 130,
    // which is still on the old grid.
    m_dueNs += period;
    // Frames missed while the loop was busy are dropped, not delivered in a burst.
    if (m_dueNs <= now) m_dueNs = now + period - (now - m_dueNs) % period;
    // Rounded up so the timer does not aim before the due time: 16,666,666 ns waits 17 ms, and the
    // next wait is measured from the unrounded due time.
    m_timer.start(int(std::max<qint64>(1, (m_dueNs - now + 999'999) / 1'000'000)));
}

void SystemFrameClock::setRunning(bool running) {
    if (running) {
        m_dueNs = m_elapsed.nsecsElapsed();
        scheduleNext();
    } else {
        m_timer.stop();
    }
}

void SystemFrameClock::setInterval(int intervalMs) {
    m_intervalMs = intervalMs;
    // A running clock takes the new rate from now on.
    if (m_timer.isActive()) {
        m_dueNs = m_elapsed.nsecsElapsed();
        scheduleNext();
    }
}

void SystemFrameClock::tick() {
    // The timer is armed before the signal so that a slot releasing the last holder can still stop
    // it.
    scheduleNext();
    Q_EMIT frame();
}

}  // namespace vorlane
