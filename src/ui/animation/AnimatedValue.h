#pragma once

#include "ui/animation/FrameClock.h"
#include "ui/animation/Simulation.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QWidget;

namespace vorlane {

// An unbounded animation value driven by a simulation on the frame clock. valueChanged() is
// emitted once per frame while a simulation runs and on every setValue().
//
// An endless simulation, and any run of a value set to run only while shown, holds the clock only
// while the value's widget (its nearest widget ancestor) is shown: visible, in a window that is
// not minimised. While it is not, the run pauses where it is and takes no frames; it goes on from
// there once the widget shows again. Other runs are short transitions and finish regardless.
class AnimatedValue : public QObject {
    Q_OBJECT

public:
    explicit AnimatedValue(double value = 0, QObject* parent = nullptr);
    ~AnimatedValue() override;

    double value() const { return m_value; }
    // The running simulation's velocity at the last frame; 0 when idle.
    double velocity() const;
    bool isAnimating() const { return m_simulation != nullptr; }
    // A run that waits for its widget to show again.
    bool isPaused() const { return m_simulation && !m_holding; }

    // Every run, not only endless ones, pauses while the widget is not shown: for a repeating
    // motion made of finite runs.
    void setRunsOnlyWhileShown(bool onlyWhileShown);

    // Frames this far apart suffice for this value's runs (a slow, small motion); the clock still
    // runs faster for any other value that asks.
    void setFrameInterval(int intervalMs);
    int frameInterval() const { return m_frameIntervalMs; }

    // Whether `widget` can be seen: visible, and its window not minimised.
    static bool isShown(const QWidget* widget);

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onFrame();
    std::function<void()> endRun();
    bool pausable() const;
    void holdClock();
    void releaseClock();
    // Pauses or resumes a pausable run as the widget shows or hides.
    void followHost();
    void watchHost(QWidget* host);

    double m_value;
    std::unique_ptr<Simulation> m_simulation;
    std::function<void()> m_whenDone;
    QPointer<FrameClock> m_clock;
    QMetaObject::Connection m_frameConnection;
    qint64 m_startMs = 0;
    double m_lastT = 0;
    bool m_holding = false;  // the run holds the clock and takes frames
    qint64 m_pausedAtMs = 0;
    bool m_onlyWhileShown = false;
    int m_frameIntervalMs = FrameClock::defaultIntervalMs;
    int m_heldIntervalMs = FrameClock::defaultIntervalMs;  // as the clock was acquired
    QPointer<QWidget> m_host;  // watched with its window while a pausable run lasts
    QPointer<QWidget> m_hostWindow;
};

}  // namespace vorlane
