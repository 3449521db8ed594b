#include "ui/kit/KitPressable.h"

#include "ui/kit/KitInteraction.h"

#include <QKeyEvent>
#include <QPainter>

namespace vorlane {

bool isActivationKey(const QKeyEvent* event) {
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

KitPressable::KitPressable(QWidget* parent)
    : Themed<QAbstractButton>(parent), m_interaction(new KitInteraction(this)) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

KitControlState KitPressable::controlState() const {
    KitControlState state;
    state.enabled = isEnabled();
    state.hovered = state.enabled && m_interaction->hovered();
    state.pressed = state.enabled && m_interaction->pressed();
    state.focused = state.enabled && m_interaction->focused();
    state.checked = isChecked();
    return state;
}

void KitPressable::setRadius(qreal radius) {
    if (m_radius == radius) return;
    m_radius = radius;
    update();
}

void KitPressable::setShowsOverlays(bool shows) {
    if (m_showsOverlays == shows) return;
    m_showsOverlays = shows;
    update();
}

void KitPressable::paintBackground(QPainter&, const KitControlState&) {}

QPainterPath KitPressable::overlayShape() const {
    QPainterPath shape;
    const QRectF r(rect());
    if (m_radius < 0)
        shape.addEllipse(r);
    else
        shape.addRoundedRect(r, m_radius, m_radius);
    return shape;
}

void KitPressable::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const KitControlState state = controlState();
    paintBackground(painter, state);
    if (m_showsOverlays) m_interaction->paint(painter, overlayShape());
    paintContent(painter, state);
}

void KitPressable::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event)) {
        if (isEnabled() && !event->isAutoRepeat()) animateClick();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

}  // namespace vorlane
