#include "ui/animation/AnimatedValue.h"

#include "ui/animation/FrameClock.h"

namespace vorlane {

AnimatedValue::AnimatedValue(double value, QObject* parent) : QObject(parent), m_value(value) {}

AnimatedValue::~AnimatedValue() { endRun(); }

double AnimatedValue::velocity() const { return m_simulation ? m_simulation->dx(m_lastT) : 0.0; }

void AnimatedValue::setValue(double value) {
    stop();
    m_value = value;
    Q_EMIT valueChanged();
}

void AnimatedValue::stop() {
    if (auto done = endRun()) done();
}

std::function<void()> AnimatedValue::endRun() {
    if (!m_simulation) return {};
    m_simulation.reset();
    disconnect(m_frameConnection);
    if (m_clock) m_clock->release();
    m_clock = nullptr;
    return std::exchange(m_whenDone, {});
}

void AnimatedValue::animateWith(std::unique_ptr<Simulation> simulation,
                                std::function<void()> whenDoneOrStopped) {
    stop();
    m_clock = &FrameClock::current();
    m_startMs = m_clock->nowMs();
    m_lastT = 0;
    m_value = simulation->x(0);
    m_simulation = std::move(simulation);
    m_whenDone = std::move(whenDoneOrStopped);
    m_frameConnection = connect(m_clock, &FrameClock::frame, this, &AnimatedValue::onFrame);
    m_clock->acquire();
}

void AnimatedValue::animateTo(double target, double durationMs, const QEasingCurve& curve,
                              std::function<void()> whenDoneOrStopped) {
    animateWith(std::make_unique<CurveSimulation>(m_value, target, durationMs, curve),
                std::move(whenDoneOrStopped));
}

void AnimatedValue::onFrame() {
    if (!m_simulation || !m_clock) return;
    const double t = double(m_clock->nowMs() - m_startMs) / 1000.0;
    m_lastT = t;
    std::function<void()> done;
    if (m_simulation->isDone(t)) {
        m_value = m_simulation->end();
        done = endRun();
    } else {
        m_value = m_simulation->x(t);
    }
    const QPointer<AnimatedValue> alive(this);
    Q_EMIT valueChanged();
    if (done && alive) done();
}

}  // namespace vorlane
