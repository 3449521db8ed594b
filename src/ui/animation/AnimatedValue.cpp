/*
 * Moves a number along a Simulation on the ticks of a FrameClock and signals each new value.
 * animateWith() starts a run, onFrame() samples it, and endRun() tears it down and hands back the
 * callback for the caller to invoke. A pausable run lets go of the clock while its host widget is
 * hidden or the window minimised, and m_startMs is then moved on by the pause so that simulation
 * time stands still.
 */
#include "ui/animation/AnimatedValue.h"

#include "ui/animation/FrameClock.h"

#include <QEvent>

#include <QWidget>
#include <algorithm>

namespace vorlane {

namespace {

// The search starts at the parent. With no widget above it, the value counts as shown and is not
// paused.
QWidget* widgetOf(QObject* object) {
    for (QObject* o = object ? object->parent() : nullptr; o; o = o->parent()) {
        if (o->isWidgetType()) return static_cast<QWidget*>(o);
    }
    return nullptr;
}

}  // namespace

AnimatedValue::AnimatedValue(double value, QObject* parent) : QObject(parent), m_value(value) {}

// The callback endRun() returns is dropped here, so destruction does not report the run as done.
AnimatedValue::~AnimatedValue() { endRun(); }

bool AnimatedValue::isShown(const QWidget* widget) {
    return widget && widget->isVisible() && !widget->window()->isMinimized();
}

// The speed at the last sampled frame, not at this moment.
double AnimatedValue::velocity() const { return m_simulation ? m_simulation->dx(m_lastT) : 0.0; }

void AnimatedValue::setValue(double value) {
    // The old run's callback runs inside stop(), before the new value is stored.
    stop();
    m_value = value;
    Q_EMIT valueChanged();
}

void AnimatedValue::setRunsOnlyWhileShown(bool onlyWhileShown) {
    if (m_onlyWhileShown == onlyWhileShown) return;
    m_onlyWhileShown = onlyWhileShown;
    if (!m_simulation) return;
    if (pausable()) {
        watchHost(widgetOf(this));
        followHost();
    } else {
        watchHost(nullptr);
        if (!m_holding) {
            // A run started at 0 ms, paused at 300 and resumed at 1000 gets a start of 700, so it
            // goes on at 0.3 s.
            m_startMs += m_clock->nowMs() - m_pausedAtMs;
            holdClock();
        }
    }
}

void AnimatedValue::setFrameInterval(int intervalMs) {
    m_frameIntervalMs = std::max(1, intervalMs);
    if (m_holding && m_heldIntervalMs != m_frameIntervalMs) {
        releaseClock();
        holdClock();
    }
}

void AnimatedValue::stop() {
    if (auto done = endRun()) done();
}

bool AnimatedValue::pausable() const {
    return m_simulation && (m_onlyWhileShown || m_simulation->endless());
}

void AnimatedValue::holdClock() {
    if (m_holding || !m_clock) return;
    m_holding = true;
    m_frameConnection = connect(m_clock, &FrameClock::frame, this, &AnimatedValue::onFrame);
    // Remembered because release() must be given the interval that was acquired, even after
    // m_frameIntervalMs has changed.
    m_heldIntervalMs = m_frameIntervalMs;
    m_clock->acquire(m_heldIntervalMs);
}

void AnimatedValue::releaseClock() {
    if (!m_holding) return;
    m_holding = false;
    disconnect(m_frameConnection);
    if (m_clock) m_clock->release(m_heldIntervalMs);
}

std::function<void()> AnimatedValue::endRun() {
    if (!m_simulation) return {};
    m_simulation.reset();
    // Needs m_clock, so it comes before the pointer is cleared.
    releaseClock();
    watchHost(nullptr);
    m_clock = nullptr;
    return std::exchange(m_whenDone, {});
}

void AnimatedValue::animateWith(std::unique_ptr<Simulation> simulation,
                                std::function<void()> whenDoneOrStopped) {
    stop();
    m_clock = &FrameClock::current();
    m_startMs = m_clock->nowMs();
    // For a run that begins paused, the whole wait counts as pause and it starts at time zero when
    // shown.
    m_pausedAtMs = m_startMs;
    m_lastT = 0;
    // Set without a signal; valueChanged() first comes with a frame.
    m_value = simulation->x(0);
    m_simulation = std::move(simulation);
    m_whenDone = std::move(whenDoneOrStopped);
    if (pausable()) {
        watchHost(widgetOf(this));
        if (m_host && !isShown(m_host)) return;  // paused until the widget shows
    }
    holdClock();
}

void AnimatedValue::animateTo(double target, double durationMs, const QEasingCurve& curve,
                              std::function<void()> whenDoneOrStopped) {
    animateWith(std::make_unique<CurveSimulation>(m_value, target, durationMs, curve),
                std::move(whenDoneOrStopped));
}

void AnimatedValue::watchHost(QWidget* host) {
    QWidget* window = host ? host->window() : nullptr;
    if (m_host == host && m_hostWindow == window) return;
    if (m_host) m_host->removeEventFilter(this);
    if (m_hostWindow) m_hostWindow->removeEventFilter(this);
    m_host = host;
    m_hostWindow = window;
    if (host) host->installEventFilter(this);
    // When the host is itself the window, one filter serves both roles.
    if (window && window != host) window->installEventFilter(this);
}

bool AnimatedValue::eventFilter(QObject* watched, QEvent* event) {
    // The widget shows or hides with its ancestors; a window restored from minimised may have
    // shown its widgets while still minimised, so its state change counts too.
    const QEvent::Type type = event->type();
    if ((watched == m_host &&
         (type == QEvent::Show || type == QEvent::Hide || type == QEvent::ParentChange)) ||
        (watched == m_hostWindow && type == QEvent::WindowStateChange)) {
        watchHost(m_host);  // the window changes when an ancestor moves to another
        followHost();
    }
    return QObject::eventFilter(watched, event);
}

// m_holding tells whether the run is paused, so repeated show or hide events do not shift the
// start twice.
void AnimatedValue::followHost() {
    if (!pausable() || !m_clock) return;
    const bool shown = !m_host || isShown(m_host);
    if (shown && !m_holding) {
        // The paused time is not the animation's: it goes on from where it stopped.
        m_startMs += m_clock->nowMs() - m_pausedAtMs;
        holdClock();
    } else if (!shown && m_holding) {
        m_pausedAtMs = m_clock->nowMs();
        releaseClock();
    }
}

void AnimatedValue::onFrame() {
    if (!m_simulation || !m_clock) return;
    const double t = double(m_clock->nowMs() - m_startMs) / 1000.0;
    m_lastT = t;
    std::function<void()> done;
    if (m_simulation->isDone(t)) {
        // A late frame can land past the end, so the final value is taken from end() rather than
        // from x(t).
        m_value = m_simulation->end();
        // The run is torn down before the signal, so a slot may start a new one without it being
        // ended here.
        done = endRun();
    } else {
        m_value = m_simulation->x(t);
    }
    // A slot may delete this object; the callback is a local, called only if the object survived.
    const QPointer<AnimatedValue> alive(this);
    Q_EMIT valueChanged();
    if (done && alive) done();
}

}  // namespace vorlane
