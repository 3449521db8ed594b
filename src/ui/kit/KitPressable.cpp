/*
 * Turns Qt's abstract button into a base for self-painted controls. Each paint takes a snapshot of
 * the state, then draws background, overlays and content in that order, with the same snapshot
 * passed to both subclass hooks. The pressable flag gates hit testing, keys, focus policy and
 * cursor together, so setPressable() has to keep these in step.
 */
#include "ui/kit/KitPressable.h"

#include "ui/kit/KitInteraction.h"

#include <QKeyEvent>
#include <QPainter>

namespace vorlane {

bool isActivationKey(const QKeyEvent* event) {
    // The keypad's Enter carries KeypadModifier, so that bit is masked out; Ctrl+Enter still
    // leaves a bit set and fails.
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

KitPressable::KitPressable(QWidget* parent)
    : Themed<QAbstractButton>(parent), m_interaction(new KitInteraction(this)) {
    setFocusPolicy(Qt::TabFocus);
    syncCursor();
}

KitControlState KitPressable::controlState() const {
    KitControlState state;
    state.enabled = isEnabled();
    // A disabled or non-pressable control reports no hover, press or focus, but keeps its checked
    // state.
    const bool live = state.enabled && m_pressable;
    state.hovered = live && m_interaction->hovered();
    state.pressed = live && m_interaction->pressed();
    state.focused = live && m_interaction->focused();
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

void KitPressable::setPressable(bool pressable) {
    if (m_pressable == pressable) return;
    m_pressable = pressable;
    if (pressable) {
        setFocusPolicy(m_pressableFocus);
    } else {
        // Saved before it is overwritten, so that setPressable(true) can restore a policy the
        // subclass chose.
        m_pressableFocus = focusPolicy();
        setDown(false);
        setFocusPolicy(Qt::NoFocus);
    }
    syncCursor();
    update();
}

void KitPressable::syncCursor() {
    if (m_pressable && isEnabled())
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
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

bool KitPressable::hitButton(const QPoint& pos) const {
    if (!m_pressable) return false;
    // Tests the pixel's centre: in a 10 px circle, pixel (0, 0) is tested at (0.5, 0.5) and falls
    // outside.
    if (m_hitsShapeOnly) return overlayShape().contains(QPointF(pos) + QPointF(0.5, 0.5));
    return QAbstractButton::hitButton(pos);
}

void KitPressable::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const KitControlState state = controlState();
    paintBackground(painter, state);
    if (m_showsOverlays && m_pressable) m_interaction->paint(painter, overlayShape());
    paintContent(painter, state);
}

void KitPressable::keyPressEvent(QKeyEvent* event) {
    if (!m_pressable) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (isActivationKey(event)) {
        // Accepted even on auto-repeat or when disabled, so a held Enter neither clicks again nor
        // reaches the parent.
        event->accept();
        // Nothing of this control is touched after the click: its handler may delete it.
        if (isEnabled() && !event->isAutoRepeat()) click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void KitPressable::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) syncCursor();
    QAbstractButton::changeEvent(event);
}

}  // namespace vorlane
