#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QObject>
#include <QPainterPath>
#include <QPointF>

class QPainter;
class QWidget;

namespace vorlane {

class AnimatedValue;

// The interaction states of one kit control and how they show: the hover, focus and pressed
// (highlight) overlays of the theme and the ink ripple of a press, all clipped to the control's
// shape. It watches its control's events, repaints the control when a state or the theme changes
// and draws nothing while the control is disabled.
class KitInteraction : public QObject {
    Q_OBJECT

public:
    // `control` owns the interaction.
    explicit KitInteraction(QWidget* control);

    bool hovered() const { return m_hovered; }
    // Held down: a button's isDown(), or a mouse press inside any other control.
    bool pressed() const;
    // Holds the focus and shows it (kitFocusVisible).
    bool focused() const;
    // The ripple's radius as a fraction of the distance to the farthest corner (0 when none).
    double rippleProgress() const;
    double rippleOpacity() const;

    // Overlays show on a control drawn in `base` (the theme's overlay base by default; filled
    // controls pass their content colour so that the overlay is seen on the fill).
    void setOverlayBase(const QColor& base) { m_overlayBase = base; }
    void clearOverlayBase() { m_overlayBase = QColor(); }
    // Whether focus shows as the focus overlay (on by default).
    void setShowsFocus(bool shows) { m_showsFocus = shows; }

    // The overlays of the current states, stacked as they apply (focus, hover, pressed, then the
    // ripple), painted inside `shape`.
    void paint(QPainter& painter, const QPainterPath& shape) const;
    // The focus overlay and ring alone, while focused and shown: for a control whose content
    // covers its own overlays, laid over that content.
    void paintFocus(QPainter& painter, const QPainterPath& shape) const;
    // The one colour the current states lay over the control (the ripple left out).
    QColor overlayColor() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintFocusRing(QPainter& painter, const QPainterPath& shape) const;
    void startRipple(QPointF at);
    void releaseRipple();

    QWidget* m_control;
    QColor m_overlayBase;
    bool m_hovered = false;
    bool m_mousePressed = false;
    bool m_showsFocus = true;
    QPointF m_rippleCentre;
    AnimatedValue* m_rippleGrow;
    AnimatedValue* m_rippleFade;
};

// Colour `over` laid on `under` (source over).
QColor composite(const QColor& under, const QColor& over);

// `color` with its alpha scaled by `opacity`.
QColor faded(QColor color, double opacity);

// Whether the latest key or mouse press of the program came from the keyboard (watched from the
// first kit control on), so that a pop-up knows what opened it.
bool kitLastInputWasKey();

// Whether `widget` holds the focus and shows it: focus that the keyboard moved (Tab, a shortcut,
// or a change made in answer to a key) shows until the next focus change or press of the
// pointer; focus that a click gave shows only once a key is pressed there.
bool kitFocusVisible(const QWidget* widget);

// The kit's standard easing: cubic Bézier (0.2, 0.0, 0.0, 1.0).
const QEasingCurve& standardEasing();

}  // namespace vorlane
