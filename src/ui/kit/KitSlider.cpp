/*
 * Turns pointer positions and keys into a fraction and paints it as a filled track with a knob.
 * User input goes through change(), which stores the value and then calls onChanged. Painting, the
 * knob's centre and pick() all take their geometry from track(), so the knob lands where the
 * pointer is; a change to the insets belongs there.
 */
#include "ui/kit/KitSlider.h"

#include "ui/kit/KitInteraction.h"
#include "ui/theme/AppPalette.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vorlane {

namespace {

// Clear pixels between the halo and the widget's edge, so that its soft rim is never cut.
constexpr int kAir = 1;

}  // namespace

KitSlider::KitSlider(Look look, QWidget* parent) : KitPressable(parent), m_look(look) {
    // With the default look the halo decides: max(20, 2 * (10 + 1)) = 22 px.
    setFixedHeight(std::max(m_look.height, 2 * (int(std::ceil(m_look.haloRadius)) + kAir)));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void KitSlider::setValue(double value) {
    value = std::clamp(value, 0.0, 1.0);
    if (value == m_value) return;
    m_value = value;
    update();
}

void KitSlider::setSteps(double single, double page) {
    m_single = single;
    m_page = page;
}

int KitSlider::spill() const {
    // The defaults give ceil(10 - 6) + 1 = 5. A halo smaller than the knob counts as 0, leaving
    // just the clear pixel.
    return std::max(0, int(std::ceil(m_look.haloRadius - m_look.knobRadius))) + kAir;
}

QRectF KitSlider::track() const {
    // With the defaults the inset is 6 + 5 = 11, so a 200 px widget has a track from 11 to 189.
    const qreal inset = m_look.knobRadius + spill();
    return {inset, height() / 2.0 - m_look.trackHeight / 2, width() - 2 * inset,
            m_look.trackHeight};
}

QPointF KitSlider::knobCentre() const {
    const QRectF t = track();
    return {t.left() + t.width() * m_value, t.center().y()};
}

QPainterPath KitSlider::overlayShape() const {
    QPainterPath shape;
    shape.addEllipse(knobCentre(), m_look.haloRadius, m_look.haloRadius);
    return shape;
}

void KitSlider::paintContent(QPainter& painter, const KitControlState&) {
    const QRectF t = track();
    const qreal round = m_look.trackHeight / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_look.track);
    painter.drawRoundedRect(t, round, round);
    QRectF done = t;
    done.setWidth(t.width() * m_value);
    painter.setBrush(m_look.fillRole ? AppPalette::of(this).*m_look.fillRole : m_look.fill);
    painter.drawRoundedRect(done, round, round);
    painter.setBrush(m_look.knob);
    painter.drawEllipse(QPointF(done.right(), t.center().y()), m_look.knobRadius,
                        m_look.knobRadius);
}

void KitSlider::change(double value) {
    // Clamped here too, because the callback gets this number: a step from 0.98 to 1.03 reports 1.
    value = std::clamp(value, 0.0, 1.0);
    setValue(value);
    // Called on a copy, so a callback may replace or clear onChanged while it runs. It is also
    // called when the value stays the same, such as End at 1.
    if (auto action = onChanged) action(value);
}

void KitSlider::pick(double x) {
    const QRectF t = track();
    // On the 178 px track above, x = 100 gives 89 / 178 = 0.5. The lower bound of 1 avoids
    // dividing by zero or a negative width in a very narrow widget.
    change((x - t.left()) / std::max(1.0, t.width()));
}

void KitSlider::mousePressEvent(QMouseEvent* event) {
    if (isPressable() && event->button() == Qt::LeftButton) pick(event->position().x());
    KitPressable::mousePressEvent(event);
}

void KitSlider::mouseMoveEvent(QMouseEvent* event) {
    // A move event names no single button, so the held ones are tested.
    if (isPressable() && (event->buttons() & Qt::LeftButton)) pick(event->position().x());
    KitPressable::mouseMoveEvent(event);
}

void KitSlider::keyPressEvent(QKeyEvent* event) {
    // Keys with modifiers go to the base class, except the keypad flag, which arrow keys can carry
    // without the user holding anything.
    if (!isPressable() || (event->modifiers() & ~Qt::KeypadModifier)) {
        KitPressable::keyPressEvent(event);
        return;
    }
    double target = m_value;
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            target -= m_single;
            break;
        case Qt::Key_Right:
        case Qt::Key_Up:
            target += m_single;
            break;
        case Qt::Key_PageDown:
            target -= m_page;
            break;
        case Qt::Key_PageUp:
            target += m_page;
            break;
        case Qt::Key_Home:
            target = 0;
            break;
        case Qt::Key_End:
            target = 1;
            break;
        default:
            KitPressable::keyPressEvent(event);
            return;
    }
    event->accept();
    change(target);
}

}  // namespace vorlane
