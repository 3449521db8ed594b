#include "ui/animation/FrameClock.h"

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

void FrameClock::acquire() {
    if (m_users++ == 0) setRunning(true);
}

void FrameClock::release() {
    if (m_users > 0 && --m_users == 0) setRunning(false);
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
