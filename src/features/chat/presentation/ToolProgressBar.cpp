/*
 * Paints a thin bar that shows either a known fraction or a segment sweeping across the track.
 * m_fraction picks the mode, and an animated phase places the segment while there is no fraction.
 * Changing the fraction or showing the widget goes through startOrStop(), so the animation runs
 * only when it can be seen.
 */
#include "features/chat/presentation/ToolProgressBar.h"

#include "features/chat/presentation/RepeatingCurve.h"
#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/theme/AppPalette.h"

#include <QPainter>

#include <algorithm>
#include <memory>

namespace vorlane {

namespace {
constexpr double kSweepMs = 1400;
constexpr double kSegment = 0.3;  // the indeterminate segment's share of the track
}  // namespace

ToolProgressBar::ToolProgressBar(QWidget* parent)
    : Themed<QWidget>(parent), m_phase(new AnimatedValue(0.5, this)) {
    setFixedHeight(gap + thickness);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Each phase step only asks for a repaint; paintEvent() reads the value itself.
    connect(m_phase, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

void ToolProgressBar::setFraction(std::optional<double> fraction) {
    // Clamped before the comparison, so 1.5 after 1.0 counts as unchanged and does not repaint.
    if (fraction) fraction = std::clamp(*fraction, 0.0, 1.0);
    if (fraction == m_fraction) return;
    m_fraction = fraction;
    startOrStop();
    update();
}

bool ToolProgressBar::isRunning() const { return m_phase->isAnimating(); }

void ToolProgressBar::startOrStop() {
    const bool run =
        !m_fraction && isVisible() && !MotionPreference::current().animationsDisabled();
    // A running sweep is left alone, since starting the curve again would interrupt it.
    if (run == m_phase->isAnimating()) return;
    if (run) {
        m_phase->animateWith(
            std::make_unique<RepeatingCurve>(kSweepMs, QEasingCurve::InOutSine, false));
    } else {
        m_phase->stop();
    }
}

void ToolProgressBar::showEvent(QShowEvent*) { startOrStop(); }

// Stops without asking startOrStop(): when a window is minimised, Qt sends a hide event while
// isVisible() stays true.
void ToolProgressBar::hideEvent(QHideEvent*) { m_phase->stop(); }

void ToolProgressBar::paintEvent(QPaintEvent*) {
    const AppPalette& palette = AppPalette::of(this);
    QPainter painter(this);
    const QRectF track(0, gap, width(), thickness);
    painter.fillRect(track, palette.divider);
    if (m_fraction) {
        painter.fillRect(QRectF(track.left(), track.top(), track.width() * *m_fraction, thickness),
                         palette.iconMuted);
        return;
    }
    // The segment enters at the left and leaves at the right.
    const double start = -kSegment + (1.0 + kSegment) * m_phase->value();
    const double left = std::max(0.0, start);
    const double right = std::min(1.0, start + kSegment);
    if (right > left) {
        painter.fillRect(
            QRectF(track.width() * left, track.top(), track.width() * (right - left), thickness),
            palette.iconMuted);
    }
}

}  // namespace vorlane
