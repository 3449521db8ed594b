#include "ui/kit/KitSwitch.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/kit/KitInteraction.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>

namespace vorlane {

namespace {

constexpr QSize kTrack(36, 20);
constexpr int kKnob = 16;
constexpr int kOverlay = 32;  // the circle of the overlays around the knob
constexpr int kSlideMs = 150;

}  // namespace

KitSwitch::KitSwitch(QWidget* parent)
    : QAbstractButton(parent),
      m_interaction(new KitInteraction(this)),
      m_knob(new AnimatedValue(0, this)) {
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    connect(m_knob, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize KitSwitch::sizeHint() const { return {kTrack.width() + kOverlay - kKnob, kOverlay}; }

double KitSwitch::knobPosition() const { return m_knob->value(); }

QPointF KitSwitch::knobCentre() const {
    const QRectF track =
        QRectF(QPointF(0, 0), QSizeF(kTrack))
            .translated((width() - kTrack.width()) / 2.0, (height() - kTrack.height()) / 2.0);
    const qreal inset = (kTrack.height() - kKnob) / 2.0 + kKnob / 2.0;
    const qreal x = track.left() + inset + (track.width() - 2 * inset) * m_knob->value();
    return {x, track.center().y()};
}

void KitSwitch::checkStateSet() {
    QAbstractButton::checkStateSet();
    slide();
}

void KitSwitch::nextCheckState() {
    QAbstractButton::nextCheckState();
    slide();
}

void KitSwitch::slide() {
    const double target = isChecked() ? 1.0 : 0.0;
    if (!isVisible() || MotionPreference::current().animationsDisabled()) {
        m_knob->setValue(target);
    } else {
        m_knob->animateTo(target, kSlideMs, QEasingCurve::OutCubic);
    }
}

void KitSwitch::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double opacity = isEnabled() ? 1.0 : tokens::disabledOpacity;
    const QRectF track =
        QRectF(QPointF(0, 0), QSizeF(kTrack))
            .translated((width() - kTrack.width()) / 2.0, (height() - kTrack.height()) / 2.0);
    const double t = m_knob->value();
    const QColor off = p.border;
    const QColor on = p.accent;
    const QColor fill = QColor::fromRgbF(float(off.redF() + (on.redF() - off.redF()) * t),
                                         float(off.greenF() + (on.greenF() - off.greenF()) * t),
                                         float(off.blueF() + (on.blueF() - off.blueF()) * t));
    painter.setPen(Qt::NoPen);
    painter.setBrush(faded(fill, opacity));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);

    const QPointF c = knobCentre();
    QPainterPath halo;
    halo.addEllipse(c, kOverlay / 2.0, kOverlay / 2.0);
    m_interaction->paint(painter, halo);
    painter.setPen(Qt::NoPen);
    painter.setBrush(faded(p.background, opacity));
    painter.drawEllipse(c, kKnob / 2.0, kKnob / 2.0);
}

}  // namespace vorlane
