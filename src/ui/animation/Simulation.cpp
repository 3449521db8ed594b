/*
 * Motions here are functions of time alone, so any t can be evaluated in any order and no error
 * builds up between frames. The spring's constructor picks one of three solutions of the damped
 * spring equation and fixes its constants, which the other methods evaluate. The curve maps
 * elapsed time to progress and derives its velocity from nearby positions.
 */
#include "ui/animation/Simulation.h"

#include <QPointF>

#include <algorithm>
#include <cmath>

namespace vorlane {

SpringSimulation::SpringSimulation(SpringDescription spring, double start, double end,
                                   double velocity, double distanceTolerance,
                                   double velocityTolerance)
    : m_end(end), m_distanceTolerance(distanceTolerance), m_velocityTolerance(velocityTolerance) {
    const double m = spring.mass;
    const double k = spring.stiffness;
    const double c = spring.damping;
    // The equation is solved for the distance from the end, so rest is at 0; x() adds the end
    // back.
    const double x0 = start - end;
    const double v0 = velocity;
    // The sign selects the solution. Mass 1, stiffness 100 and damping 10 give 100 - 400 = -300,
    // under-damped; damping 20 gives 0, critical.
    const double cmk = c * c - 4 * m * k;
    if (cmk == 0) {
        m_kind = Kind::critical;
        m_r1 = -c / (2 * m);
        m_c1 = x0;
        // In each branch the two constants make offset(0) equal x0 and dx(0) equal v0.
        m_c2 = v0 - m_r1 * x0;
    } else if (cmk > 0) {
        m_kind = Kind::over;
        m_r1 = (-c - std::sqrt(cmk)) / (2 * m);
        m_r2 = (-c + std::sqrt(cmk)) / (2 * m);
        // The root is positive here, so the divisor is not zero for a positive mass. Mass 1,
        // stiffness 100 and damping 25 give rates -20 and -5; from x0 = 1 at rest, m_c2 is 20 /
        // 15, about 1.33, and m_c1 about -0.33.
        m_c2 = (v0 - m_r1 * x0) / (m_r2 - m_r1);
        m_c1 = x0 - m_c2;
    } else {
        m_kind = Kind::under;
        m_w = std::sqrt(-cmk) / (2 * m);
        m_r1 = -c / (2 * m);
        m_c1 = x0;
        m_c2 = (v0 - m_r1 * x0) / m_w;
    }
}

double SpringSimulation::offset(double t) const {
    switch (m_kind) {
        case Kind::critical:
            return (m_c1 + m_c2 * t) * std::exp(m_r1 * t);
        case Kind::over:
            return m_c1 * std::exp(m_r1 * t) + m_c2 * std::exp(m_r2 * t);
        case Kind::under:
            return std::exp(m_r1 * t) * (m_c1 * std::cos(m_w * t) + m_c2 * std::sin(m_w * t));
    }
    return 0;
}

double SpringSimulation::x(double t) const { return m_end + offset(t); }

double SpringSimulation::dx(double t) const {
    switch (m_kind) {
        case Kind::critical: {
            const double e = std::exp(m_r1 * t);
            return m_r1 * (m_c1 + m_c2 * t) * e + m_c2 * e;
        }
        case Kind::over:
            return m_c1 * m_r1 * std::exp(m_r1 * t) + m_c2 * m_r2 * std::exp(m_r2 * t);
        case Kind::under: {
            const double e = std::exp(m_r1 * t);
            const double cosine = std::cos(m_w * t);
            const double sine = std::sin(m_w * t);
            return e * (m_c2 * m_w * cosine - m_c1 * m_w * sine) +
                   m_r1 * e * (m_c2 * sine + m_c1 * cosine);
        }
    }
    return 0;
}

bool SpringSimulation::isDone(double t) const {
    // Both tests are needed: an under-damped spring passes its end at speed, and at a turning
    // point it has no velocity but is still away from the end.
    return std::abs(offset(t)) < m_distanceTolerance && std::abs(dx(t)) < m_velocityTolerance;
}

CurveSimulation::CurveSimulation(double from, double to, double durationMs, QEasingCurve curve)
    : m_from(from), m_to(to), m_durationMs(std::max(durationMs, 0.0)), m_curve(std::move(curve)) {}

double CurveSimulation::x(double t) const {
    // Avoids dividing by zero; a motion without duration is at its target from the start.
    if (m_durationMs <= 0) return m_to;
    const double progress = std::clamp(t * 1000.0 / m_durationMs, 0.0, 1.0);
    // Returning the target itself makes the last value exact, whatever the easing curve yields at
    // 1.
    if (progress >= 1.0) return m_to;
    return m_from + (m_to - m_from) * m_curve.valueForProgress(progress);
}

double CurveSimulation::dx(double t) const {
    if (m_durationMs <= 0 || t * 1000.0 >= m_durationMs) return 0;
    // The step is in seconds, 0.1 ms. The slope is taken across both sides of t; at t = 0 the
    // lower sample stays at 0 and the divisor shrinks from 2h to h to match.
    const double h = 1e-4;
    return (x(t + h) - x(std::max(t - h, 0.0))) / (t + h - std::max(t - h, 0.0));
}

QEasingCurve workspaceCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The third point is the segment's end; the spline starts at (0, 0) by itself and must finish
    // at (1, 1).
    curve.addCubicBezierSegment(QPointF(0.2, 0.8), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
    return curve;
}

}  // namespace vorlane
