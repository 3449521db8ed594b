#include "ui/animation/FramePacer.h"

#include "ui/animation/FrameClock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <utility>

namespace vorlane {

namespace {
const char* kPacerProperty = "vorlane_frame_pacer";
// A frame of the display, rounded up: a window idle this long paints at once.
constexpr qint64 kFrameMs = 17;
}  // namespace

FramePacer::FramePacer(QWidget* window) : QObject(window), m_window(window) {
    window->installEventFilter(this);
    m_clockCheck.setInterval(int(kFrameMs));
    connect(&m_clockCheck, &QTimer::timeout, this, &FramePacer::checkClock);
}

FramePacer* FramePacer::install(QWidget* window) {
    if (!window) return nullptr;
    if (FramePacer* pacer = of(window)) return pacer;
    auto* pacer = new FramePacer(window);
    window->setProperty(kPacerProperty, QVariant::fromValue<QObject*>(pacer));
    return pacer;
}

FramePacer* FramePacer::of(const QWidget* window) {
    if (!window) return nullptr;
    return qobject_cast<FramePacer*>(window->property(kPacerProperty).value<QObject*>());
}

FrameClock* FramePacer::clock() {
    FrameClock* current = &FrameClock::current();
    if (m_clock != current) {
        // Another clock (a test installs its own): a wait on the old one ends.
        if (m_clock) disconnect(m_clock, nullptr, this, nullptr);
        stopWaiting();
        m_clock = current;
        connect(current, &FrameClock::frame, this, &FramePacer::onFrame);
        // Gone with a paint held: no frame will send it, so it goes now.
        connect(current, &QObject::destroyed, this, [this] {
            m_frameSince = true;
            if (m_waiting) releaseHeld();
        });
    }
    return current;
}

bool FramePacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window || event->type() != QEvent::UpdateRequest)
        return QObject::eventFilter(watched, event);
    FrameClock* c = clock();
    const bool released = std::exchange(m_releasing, false);
    // Already waiting: the frame paints what this asked for too.
    if (m_waiting && !released) return true;
    const qint64 now = c->nowMs();
    if (released || m_frameSince || now - m_lastPaintMs >= kFrameMs) {
        m_frameSince = false;
        m_lastPaintMs = now;
        ++m_paints;
        return false;
    }
    // Painted in this frame already: the window's dirty region waits for the next one. Qt sends
    // no further request until this one is handled, so the frame sends it.
    m_waiting = true;
    ++m_deferredCount;
    c->acquire();
    m_clockCheck.start();
    return true;
}

void FramePacer::onFrame() {
    m_frameSince = true;
    if (!m_waiting) return;
    releaseHeld();
}

void FramePacer::releaseHeld() {
    stopWaiting();
    // Posted, so that the frame's animations change what they show before the one paint.
    m_releasing = true;
    QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

void FramePacer::checkClock() {
    if (!m_waiting) {
        m_clockCheck.stop();
        return;
    }
    // Another clock was installed: the one held sends no frame to this window any more.
    if (m_clock != &FrameClock::current()) {
        m_frameSince = true;
        releaseHeld();
    }
}

void FramePacer::stopWaiting() {
    m_clockCheck.stop();
    if (!m_waiting) return;
    m_waiting = false;
    if (m_clock) m_clock->release();
}

}  // namespace vorlane
