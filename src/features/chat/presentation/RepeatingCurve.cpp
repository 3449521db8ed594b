/*
 * Maps a time in seconds to a looping 0 to 1 progress and sends it through an easing curve.
 */
#include "features/chat/presentation/RepeatingCurve.h"

#include <QPointF>

#include <cmath>
#include <utility>

namespace vorlane {

RepeatingCurve::RepeatingCurve(double durationMs, QEasingCurve curve, bool reverse)
    : m_durationMs(durationMs), m_curve(std::move(curve)), m_reverse(reverse) {}

QEasingCurve RepeatingCurve::standardCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.0), QPointF(0.0, 1.0), QPointF(1.0, 1.0));
    return curve;
}

double RepeatingCurve::progress(double t) const {
    // A zero or negative duration rests at the end value and avoids the division.
    if (m_durationMs <= 0) return 1;
    const double cycles = t * 1000.0 / m_durationMs;
    if (!m_reverse) return cycles - std::floor(cycles);
    const double phase = std::fmod(cycles, 2.0);
    // Odd cycles run backwards: at 1000 ms, t = 1.3 gives phase 1.3 and progress 0.7.
    return phase <= 1.0 ? phase : 2.0 - phase;
}

double RepeatingCurve::x(double t) const { return m_curve.valueForProgress(progress(t)); }

double RepeatingCurve::dx(double t) const {
    // The speed per second, measured over one millisecond.
    const double step = 0.001;
    return (x(t + step) - x(t)) / step;
}

}  // namespace vorlane
