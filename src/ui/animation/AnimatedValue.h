#pragma once

#include "ui/animation/Simulation.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace vorlane {

class FrameClock;

// An unbounded animation value driven by a simulation on the frame clock. valueChanged() is
// emitted once per frame while a simulation runs and on every setValue().
class AnimatedValue : public QObject {
    Q_OBJECT

public:
    explicit AnimatedValue(double value = 0, QObject* parent = nullptr);
    ~AnimatedValue() override;

    double value() const { return m_value; }
    // The running simulation's velocity at the last frame; 0 when idle.
    double velocity() const;
    bool isAnimating() const { return m_simulation != nullptr; }

    // Stops a running simulation (its callback runs) and sets the value.
    void setValue(double value);
    // Ends a running simulation where it is; its callback runs.
    void stop();
    // Runs the simulation from the current frame. The callback runs once, when the simulation
    // is done or stopped (not when this object is destroyed).
    void animateWith(std::unique_ptr<Simulation> simulation,
                     std::function<void()> whenDoneOrStopped = {});
    void animateTo(double target, double durationMs,
                   const QEasingCurve& curve = QEasingCurve::Linear,
                   std::function<void()> whenDoneOrStopped = {});

Q_SIGNALS:
    void valueChanged();

private:
    void onFrame();
    std::function<void()> endRun();

    double m_value;
    std::unique_ptr<Simulation> m_simulation;
    std::function<void()> m_whenDone;
    QPointer<FrameClock> m_clock;
    QMetaObject::Connection m_frameConnection;
    qint64 m_startMs = 0;
    double m_lastT = 0;
};

}  // namespace vorlane
