#pragma once

#include <QEasingCurve>

namespace vorlane {

// A motion over time: position and velocity at t seconds after its start.
class Simulation {
public:
    virtual ~Simulation() = default;
    virtual double x(double t) const = 0;
    virtual double dx(double t) const = 0;
    virtual bool isDone(double t) const = 0;
    // Where the motion rests once done.
    virtual double end() const = 0;
    // A motion that is never done (a spinner, a repeating curve): it runs only while shown.
    virtual bool endless() const { return false; }
};

struct SpringDescription {
    double mass = 1;
    double stiffness = 100;
    double damping = 10;
};

// A damped spring from start to end with an initial velocity; critically, over- or under-damped
// by the description. Done once within the distance and velocity tolerances of its end.
class SpringSimulation : public Simulation {
public:
    SpringSimulation(SpringDescription spring, double start, double end, double velocity,
                     double distanceTolerance = 1e-3, double velocityTolerance = 1e-3);

    double x(double t) const override;
    double dx(double t) const override;
    bool isDone(double t) const override;
    double end() const override { return m_end; }

private:
    enum class Kind { critical, over, under };

    double offset(double t) const;

    double m_end;
    double m_distanceTolerance;
    double m_velocityTolerance;
    Kind m_kind;
    double m_r1 = 0;  // decay rate(s)
    double m_r2 = 0;
    double m_w = 0;  // angular frequency of an under-damped spring
    double m_c1 = 0;
    double m_c2 = 0;
};

// From one value to another over a fixed time along an easing curve.
class CurveSimulation : public Simulation {
public:
    CurveSimulation(double from, double to, double durationMs,
                    QEasingCurve curve = QEasingCurve::Linear);

    double x(double t) const override;
    double dx(double t) const override;
    bool isDone(double t) const override { return t * 1000.0 >= m_durationMs; }
    double end() const override { return m_to; }

private:
    double m_from;
    double m_to;
    double m_durationMs;
    QEasingCurve m_curve;
};

// The cubic curve (0.2, 0.8, 0.2, 1.0) of workspace motion.
QEasingCurve workspaceCurve();

}  // namespace vorlane
