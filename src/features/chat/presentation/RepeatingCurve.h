#pragma once

#include "ui/animation/Simulation.h"

#include <QEasingCurve>

namespace vorlane {

// A motion from 0 to 1 along an easing curve over `durationMs`, repeated without end: forth and
// back (`reverse`), or starting again from 0.
class RepeatingCurve final : public Simulation {
public:
    RepeatingCurve(double durationMs, QEasingCurve curve, bool reverse);

    double x(double t) const override;
    double dx(double t) const override;
    bool isDone(double) const override { return false; }
    double end() const override { return 0; }
    bool endless() const override { return true; }

    // The standard easing curve: cubic Bézier (0.2, 0.0, 0.0, 1.0).
    static QEasingCurve standardCurve();

private:
    double progress(double t) const;

    double m_durationMs;
    QEasingCurve m_curve;
    bool m_reverse;
};

}  // namespace vorlane
