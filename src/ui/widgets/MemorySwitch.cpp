/*
 * A click runs in a loop: the button emits changeRequested with the opposite value, the owner
 * decides, and its call to setValue() is what moves the checked state and the knob. One number
 * between 0 and 1 drives both the knob's place and the track's colour, so the two stay in step.
 * Changes to that number and to the theme schedule a repaint.
 */
#include "ui/widgets/MemorySwitch.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/kit/KitInteraction.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>

namespace vorlane {

MemorySwitch::MemorySwitch(const QString& label, QWidget* parent)
    : QAbstractButton(parent),
      m_interaction(new KitInteraction(this)),
      m_knob(new AnimatedValue(0, this)) {
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(trackSize);
    setAccessibleName(label);
    connect(m_knob, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            qOverload<>(&QWidget::update));
    // Because nextCheckState() is empty, isChecked() still holds the old value when clicked
    // arrives, so its negation is the value to ask for.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (isEnabled()) Q_EMIT changeRequested(!isChecked());
    });
}

void MemorySwitch::setValue(bool value) {
    // Skips only when the state matches and the knob rests at its end; a repeated value during a
    // slide still goes on to the code below.
    if (value == isChecked() && !m_knob->isAnimating() && m_knob->value() == (value ? 1 : 0))
        return;
    setChecked(value);
    const double target = value ? 1.0 : 0.0;
    if (!isVisible() || MotionPreference::current().animationsDisabled()) {
        m_knob->setValue(target);
    } else {
        m_knob->animateTo(target, slideMs, QEasingCurve::InOutCubic);
    }
}

// The value comes from the owner; a tap only asks for a change.
void MemorySwitch::nextCheckState() {}

double MemorySwitch::knobPosition() const { return m_knob->value(); }

QColor MemorySwitch::trackColor() const {
    const AppPalette& p = AppPalette::of(this);
    const double t = m_knob->value();
    const QColor off = p.border;
    const QColor on = p.textPrimary;
    // Linear blend of one colour channel: from 0.2 to 0.8 at t = 0.5 it gives 0.5.
    const auto mix = [t](float a, float b) { return float(a + (b - a) * t); };
    return QColor::fromRgbF(mix(off.redF(), on.redF()), mix(off.greenF(), on.greenF()),
                            mix(off.blueF(), on.blueF()));
}

void MemorySwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double opacity = isEnabled() ? 1.0 : tokens::disabledOpacity;
    const QRectF track(0, 0, trackSize.width(), trackSize.height());
    const qreal radius = trackSize.height() / 2.0;
    QPainterPath shape;
    shape.addRoundedRect(track, radius, radius);
    painter.fillPath(shape, faded(trackColor(), opacity));
    m_interaction->paint(painter, shape);
    // The knob's free way is 39 - 2 * 2 - 20 = 15 px, so its left edge runs from 2 (off) to 17
    // (on), leaving 2 px at the right.
    const qreal travel = trackSize.width() - 2 * inset - knob;
    const QRectF knobBox(inset + travel * m_knob->value(), inset, knob, knob);
    // A faint ring keeps the white knob apart from a light track (on, in the dark theme).
    QColor ring = AppPalette::of(this).borderStrong;
    ring.setAlphaF(0.35f);
    painter.setPen(QPen(faded(ring, opacity), 1));
    painter.setBrush(faded(QColor(Qt::white), opacity));
    // Half a pixel in on each side keeps the 1 px outline within the knob's 20 px box.
    painter.drawEllipse(knobBox.adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace vorlane
