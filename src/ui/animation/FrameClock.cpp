#include "ui/animation/FrameClock.h"

#include <algorithm>

namespace vorlane {

namespace {

FrameClock* installedClock = nullptr;

FrameClock& systemClock() {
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
    ++m_holders[std::max(1, interval)];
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
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, &FrameClock::frame);
}

void SystemFrameClock::setRunning(bool running) {
    if (running) {
        m_timer.start();
    } else {
        m_timer.stop();
    }
}

}  // namespace vorlane
