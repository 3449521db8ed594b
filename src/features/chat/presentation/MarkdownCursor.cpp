/*
 * Turns running time into a blinking opacity. While it runs, m_time is driven by a simulation that
 * never finishes and whose value is the milliseconds since the start; its changes are passed on as
 * changed(), and opacity() maps the current value onto the curve.
 */
#include "features/chat/presentation/MarkdownCursor.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"

#include <QPointF>

#include <cmath>
#include <memory>

namespace vorlane::markdown {

namespace {

// Time itself, in milliseconds since the start: never done.
class Elapsed final : public Simulation {
public:
    double x(double t) const override { return t * 1000.0; }
    double dx(double) const override { return 1000.0; }
    bool isDone(double) const override { return false; }
    double end() const override { return 0; }
    bool endless() const override { return true; }
};

}  // namespace

MarkdownCursor::MarkdownCursor(QObject* parent)
    : QObject(parent), m_time(new AnimatedValue(0, this)) {
    connect(m_time, &AnimatedValue::valueChanged, this, &MarkdownCursor::changed);
}

QEasingCurve MarkdownCursor::standardCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.0), QPointF(0.0, 1.0), QPointF(1.0, 1.0));
    return curve;
}

// Folds the time into one period of 1240 ms and runs the second half backwards: 930 ms gives (1240
// - 930) / 620 = 0.5, the same opacity as 310 ms. Negative times count as 0, where the opacity is
// lowest.
qreal MarkdownCursor::opacityAt(double ms) {
    static const QEasingCurve curve = standardCurve();
    const double period = 2.0 * halfPeriodMs;
    const double t = std::fmod(std::max(0.0, ms), period);
    const double forth = t < halfPeriodMs ? t / halfPeriodMs : (period - t) / halfPeriodMs;
    return minOpacity + (1.0 - minOpacity) * curve.valueForProgress(forth);
}

void MarkdownCursor::setRunning(bool running) {
    if (running == isRunning()) return;
    if (running) {
        // Nothing is started here, so isRunning() stays false and opacity() remains 1.0.
        if (MotionPreference::current().animationsDisabled()) return;
        m_time->setValue(0);
        m_time->animateWith(std::make_unique<Elapsed>());
    } else {
        m_time->stop();
        m_time->setValue(0);
    }
}

bool MarkdownCursor::isRunning() const { return m_time->isAnimating(); }

qreal MarkdownCursor::opacity() const {
    // Without animations the cursor stays fully shown.
    if (!isRunning()) return 1.0;
    return opacityAt(m_time->value());
}

}  // namespace vorlane::markdown
