/*
 * One animated value, 0 for off and 1 for on, places the knob and blends the colours, and each
 * change of it asks for a repaint. Changes of the checked state arrive through checkStateSet() and
 * nextCheckState(), which lead to slide(), where the knob either jumps or animates to its new end.
 * Metrics supplies sizes, colours and timing, so the forms of the switch share all of the painting
 * code.
 */
#include "ui/kit/KitSwitch.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/kit/KitInteraction.h"
#include "ui/theme/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace vorlane {

KitSwitch::Metrics KitSwitch::Metrics::standard() { return Metrics{}; }

KitSwitch::Metrics KitSwitch::Metrics::mini() {
    Metrics m;
    m.track = QSize(35, 22);
    // The knob keeps the standard form's 2 px distance from the track's edge: (22 - 18) / 2.
    // Fields not set here keep the defaults of Metrics.
    m.knob = 18;
    m.slideMs = 160;
    m.easing = standardEasing();
    m.halo = 0;
    return m;
}

KitSwitch::Metrics KitSwitch::Metrics::row() {
    Metrics m;
    m.track = QSize(39, 24);
    m.knob = 20;
    m.slideMs = 90;
    m.easing = QEasingCurve(QEasingCurve::InOutCubic);
    m.halo = 0;
    m.on = &AppPalette::textPrimary;
    m.knobColor = Qt::white;
    // Besides drawing the ring, this lets knobColor() recolour the knob on a light track.
    m.knobRing = true;
    return m;
}

KitSwitch::KitSwitch(QWidget* parent) : KitSwitch(Metrics::standard(), parent) {}

KitSwitch::KitSwitch(const Metrics& metrics, QWidget* parent)
    : KitPressable(parent), m_metrics(metrics), m_knob(new AnimatedValue(0, this)) {
    setCheckable(true);
    setRadius(metrics.track.height() / 2.0);
    setFixedSize(sizeHint());
    connect(m_knob, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize KitSwitch::sizeHint() const {
    const Metrics& m = m_metrics;
    if (m.halo <= 0) return m.track;
    // Leaves room for the halo at both ends of the slide. The standard form is 36 + 32 - 16 = 52
    // wide and 32 high; the centred track has 8 px on either side, and the halo reaches 6 px past
    // it.
    return {m.track.width() + m.halo - m.knob, std::max(m.halo, m.track.height())};
}

double KitSwitch::knobPosition() const { return m_knob->value(); }

QRectF KitSwitch::trackRect() const {
    const QSizeF track(m_metrics.track);
    return {QPointF((width() - track.width()) / 2.0, (height() - track.height()) / 2.0), track};
}

QPointF KitSwitch::knobCentre() const {
    const QRectF track = trackRect();
    const qreal inset = track.height() / 2.0;
    // The centre stays half a track height from either end. In the standard form it runs from 8 +
    // 10 = 18 to 34, and is at 26 halfway.
    const qreal x = track.left() + inset + (track.width() - 2 * inset) * m_knob->value();
    return {x, track.center().y()};
}

QColor KitSwitch::trackColor() const {
    const double t = m_knob->value();
    const QColor off = m_metrics.off.resolve(this);
    const QColor on = m_metrics.on.resolve(this);
    const auto mix = [t](float a, float b) { return float(a + (b - a) * t); };
    return QColor::fromRgbF(mix(off.redF(), on.redF()), mix(off.greenF(), on.greenF()),
                            mix(off.blueF(), on.blueF()), mix(off.alphaF(), on.alphaF()));
}

// Without a halo the overlay is the track itself and stays put; with one it is a circle that moves
// with the knob.
QPainterPath KitSwitch::overlayShape() const {
    if (m_metrics.halo <= 0) {
        QPainterPath track;
        const QRectF r = trackRect();
        track.addRoundedRect(r, r.height() / 2, r.height() / 2);
        return track;
    }
    QPainterPath halo;
    halo.addEllipse(knobCentre(), m_metrics.halo / 2.0, m_metrics.halo / 2.0);
    return halo;
}

void KitSwitch::checkStateSet() {
    KitPressable::checkStateSet();
    slide();
}

void KitSwitch::nextCheckState() {
    if (!m_togglesOnClick) {
        // A handler of changeRequested may delete the switch, so `this` must not be used after the
        // signal until the pointer has been checked.
        const QPointer<KitSwitch> self(this);
        Q_EMIT changeRequested(!isChecked());
        // An answer given inside the click (setChecked from the handler) skips checkStateSet().
        if (self) slide();
        return;
    }
    // The base class changes the checked state first; slide() then reads the new one.
    KitPressable::nextCheckState();
    slide();
}

void KitSwitch::slide() {
    const double target = isChecked() ? 1.0 : 0.0;
    // A hidden switch jumps to its end, so it does not appear in mid-slide when shown.
    if (!isVisible() || MotionPreference::current().animationsDisabled()) {
        // setChecked() with the value it has comes here too: a knob at rest stays unpainted.
        if (m_knob->value() != target || m_knob->isAnimating()) m_knob->setValue(target);
    } else if (m_knob->value() != target || m_knob->isAnimating()) {
        // A running slide is retargeted even if its value equals the target at this moment, as it
        // may be heading for the other end.
        m_knob->animateTo(target, m_metrics.slideMs, m_metrics.easing);
    }
}

QColor KitSwitch::knobColor() const {
    const QColor knob = m_metrics.knobColor.resolve(this);
    if (!m_metrics.knobRing) return knob;
    // A light knob on the light track of the dark theme would vanish: there the knob takes the
    // page colour as it slides on.
    const AppPalette& p = AppPalette::of(this);
    const QColor on = m_metrics.on.resolve(this);
    // Lightness runs from 0 to 255. The knob changes colour only when the page is dark and the
    // `on` track is light; otherwise it keeps its own colour throughout.
    if (p.background.lightness() >= 128 || on.lightness() < 128) return knob;
    const double t = m_knob->value();
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return QColor::fromRgbF(float(mix(knob.redF(), p.background.redF())),
                            float(mix(knob.greenF(), p.background.greenF())),
                            float(mix(knob.blueF(), p.background.blueF())));
}

void KitSwitch::paintBackground(QPainter& painter, const KitControlState& state) {
    const double opacity = state.enabled ? 1.0 : tokens::disabledOpacity;
    const QRectF track = trackRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(faded(trackColor(), opacity));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
}

void KitSwitch::paintContent(QPainter& painter, const KitControlState& state) {
    const double opacity = state.enabled ? 1.0 : tokens::disabledOpacity;
    const QPointF c = knobCentre();
    const qreal r = m_metrics.knob / 2.0;
    if (m_metrics.knobRing) {
        const AppPalette& p = AppPalette::of(this);
        QColor ring = p.borderStrong;
        ring.setAlphaF(0.35f);
        painter.setPen(QPen(faded(ring, opacity), 1));
        painter.setBrush(faded(knobColor(), opacity));
        // The 1 px pen straddles the path, so the radius gives up half of it: a 20 px knob is
        // drawn at 9.5 and its ring ends at 10.
        painter.drawEllipse(c, r - 0.5, r - 0.5);
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(faded(m_metrics.knobColor.resolve(this), opacity));
    painter.drawEllipse(c, r, r);
}

}  // namespace vorlane
