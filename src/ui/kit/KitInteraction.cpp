/*
 * Turns input on a control into hover, focus, press and ripple feedback, and paints that feedback
 * over a shape the caller gives. One event filter on the application records whether the keyboard
 * or the pointer was used last and whether focus should be visible. Each KitInteraction also
 * filters its own control's events into hover and press flags and two animated ripple values, and
 * asks the control to repaint. Painting then reads those flags, the shared focus state and the
 * current theme, so no finished overlay colour is stored.
 */
#include "ui/kit/KitInteraction.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/DesignTokens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vorlane {

namespace {

// The focus ring is the focus overlay's colour this many times as opaque.
constexpr double kFocusRingStrength = 5;

}  // namespace

// Lays one colour over another by the usual source-over rule, with the channels not premultiplied.
// With both alphas at 0.5, the upper weighs 0.5 and the lower 0.5 * 0.5 = 0.25; the result has
// alpha 0.75 and takes two thirds of its colour from the upper.
QColor composite(const QColor& under, const QColor& over) {
    const double a = over.alphaF();
    const double b = under.alphaF() * (1 - a);
    const double alpha = a + b;
    // Two fully transparent colours would otherwise divide by zero in mix().
    if (alpha <= 0) return QColor(0, 0, 0, 0);
    const auto mix = [&](double o, double u) { return (o * a + u * b) / alpha; };
    return QColor::fromRgbF(float(mix(over.redF(), under.redF())),
                            float(mix(over.greenF(), under.greenF())),
                            float(mix(over.blueF(), under.blueF())), float(alpha));
}

QColor faded(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

const QEasingCurve& standardEasing() {
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        // The segment starts at (0, 0) implicitly; the arguments are its two control points and
        // its end, which has to be (1, 1) for a complete easing curve.
        c.addCubicBezierSegment(QPointF(0.2, 0.0), QPointF(0.0, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    return curve;
}

namespace {

// The application-wide record of input, shared by all controls. It filters events at the
// application object, so it sees a key or button press before the receiving widget does, and a
// focus change caused by that press finds the flags already set.
class InputSource : public QObject {
public:
    static InputSource& instance() {
        static InputSource* source = [] {
            auto* s = new InputSource(QCoreApplication::instance());
            // The application object must exist before the first call, since the filter is
            // installed on it and it owns the source.
            QCoreApplication::instance()->installEventFilter(s);
            return s;
        }();
        return *source;
    }
    bool lastWasKey() const { return m_lastWasKey; }
    bool focusVisible() const { return m_focusVisible; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
                // Set for any key press, even one that leaves the focus look alone, because the
                // FocusIn case consults it later.
                m_lastWasKey = true;
                // Keys typed while a control holds the focus show where it is.
                if (!m_focusVisible && watched == QApplication::focusWidget()) {
                    m_focusVisible = true;
                    if (auto* widget = QApplication::focusWidget()) widget->update();
                }
                break;
            case QEvent::MouseButtonPress:
            case QEvent::TouchBegin:
                // The pointer hides the focus look until the keyboard is used again.
                if (m_focusVisible) {
                    m_focusVisible = false;
                    // The press may land on something that takes no focus, so the focused widget
                    // is repainted here to lose its ring.
                    if (auto* widget = QApplication::focusWidget()) widget->update();
                }
                m_lastWasKey = false;
                break;
            case QEvent::MouseButtonRelease:
                // Clearing on release too covers a key struck while the button was held: focus
                // moved by the click's action then does not count as moved by the keyboard.
                m_lastWasKey = false;
                break;
            case QEvent::FocusIn: {
                // Focus shows when the keyboard moved it, or when it moved in answer to a key
                // (a dialog opened or closed by Enter); a click never shows it.
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                // For example, a dialog opened by Enter may receive focus with a reason such as
                // ActiveWindowFocusReason; the last input was a key, so the focus shows. Opened by
                // a click, the same reason leaves it hidden.
                m_focusVisible = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                                 reason == Qt::ShortcutFocusReason ||
                                 (reason != Qt::MouseFocusReason && m_lastWasKey);
                break;
            }
            default:
                break;
        }
        // The filter only observes; returning false lets the event go on to its receiver.
        return false;
    }

private:
    using QObject::QObject;
    bool m_lastWasKey = false;
    bool m_focusVisible = false;
};

}  // namespace

bool kitLastInputWasKey() { return InputSource::instance().lastWasKey(); }

bool kitFocusVisible(const QWidget* widget) {
    // The visibility flag is global, so it must be paired with the widget's own focus.
    return widget->hasFocus() && InputSource::instance().focusVisible();
}

KitInteraction::KitInteraction(QWidget* control)
    : QObject(control),
      m_control(control),
      m_rippleGrow(new AnimatedValue(0, this)),
      m_rippleFade(new AnimatedValue(0, this)) {
    // This attribute makes Qt send the hover events that eventFilter() listens for.
    control->setAttribute(Qt::WA_Hover);
    control->installEventFilter(this);
    // Starts the input record with the first control, so that input arriving before the first
    // paint is already known.
    InputSource::instance();
    const auto repaint = [this] { m_control->update(); };
    // Using the control as the context object ends these connections with it, so the lambda cannot
    // run on a destroyed control.
    connect(m_rippleGrow, &AnimatedValue::valueChanged, control, repaint);
    connect(m_rippleFade, &AnimatedValue::valueChanged, control, repaint);
    connect(&AppThemeState::instance(), &AppThemeState::changed, control, repaint);
}

bool KitInteraction::pressed() const {
    // A button's own down state also covers presses by the keyboard; other widgets rely on the
    // flag kept by eventFilter().
    if (auto* button = qobject_cast<QAbstractButton*>(m_control)) return button->isDown();
    return m_mousePressed;
}

bool KitInteraction::focused() const { return kitFocusVisible(m_control); }

double KitInteraction::rippleProgress() const { return m_rippleGrow->value(); }

double KitInteraction::rippleOpacity() const { return m_rippleFade->value(); }

// Merges the active states into one colour, laid in the order focus, hover, press. The layers add
// up without exceeding full opacity: two layers of alpha 0.1 give 0.1 + 0.1 * 0.9 = 0.19. A
// disabled control gets a transparent colour.
QColor KitInteraction::overlayColor() const {
    QColor result(0, 0, 0, 0);
    if (!m_control->isEnabled()) return result;
    const AppTheme& theme = AppThemeState::instance().theme();
    const QColor base = m_overlayBase.isValid() ? m_overlayBase : theme.overlayBase;
    const tokens::OverlayAlphas& alphas = theme.isDark ? tokens::darkOverlay : tokens::lightOverlay;
    const auto lay = [&](double alpha) { result = composite(result, faded(base, alpha)); };
    if (m_showsFocus && focused()) lay(alphas.focus);
    if (m_hovered) lay(alphas.hover);
    if (pressed()) lay(alphas.highlight);
    return result;
}

// Paints the merged overlay first, then the focus ring, then the ripple on top. The painter's
// state is saved and restored, so the caller's pen, brush and clip survive.
void KitInteraction::paint(QPainter& painter, const QPainterPath& shape) const {
    if (!m_control->isEnabled()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor overlay = overlayColor();
    if (overlay.alpha() > 0) {
        painter.setBrush(overlay);
        painter.drawPath(shape);
    }
    if (m_showsFocus && focused()) paintFocusRing(painter, shape);
    const double opacity = m_rippleFade->value();
    if (opacity > 0 && m_rippleGrow->value() > 0) {
        const AppTheme& theme = AppThemeState::instance().theme();
        const QColor base = m_overlayBase.isValid() ? m_overlayBase : theme.overlayBase;
        const double alpha =
            theme.isDark ? tokens::darkOverlay.splash : tokens::lightOverlay.splash;
        const QRectF r = shape.boundingRect();
        double reach = 0;
        // The distance to the farthest corner of the bounding box is the radius that covers the
        // whole shape from the press point. In a 36 x 36 shape pressed at its centre that is about
        // 25.5, and about 12.7 at half growth; pressed in a corner it is about 50.9.
        for (const QPointF corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
            reach = std::max(reach, std::hypot(corner.x() - m_rippleCentre.x(),
                                               corner.y() - m_rippleCentre.y()));
        const double radius = reach * m_rippleGrow->value();
        // The circle grows past the edges of the shape, so it has to be clipped to it.
        painter.setClipPath(shape);
        painter.setBrush(faded(base, alpha * opacity));
        painter.drawEllipse(m_rippleCentre, radius, radius);
    }
    painter.restore();
}

void KitInteraction::paintFocusRing(QPainter& painter, const QPainterPath& shape) const {
    // Keyboard focus also draws a ring just inside the shape, so it reads unlike hover.
    const AppTheme& theme = AppThemeState::instance().theme();
    const QColor base = m_overlayBase.isValid() ? m_overlayBase : theme.overlayBase;
    const double alpha = (theme.isDark ? tokens::darkOverlay : tokens::lightOverlay).focus;
    painter.save();
    painter.setClipPath(shape);
    painter.setBrush(Qt::NoBrush);
    // The 3 px pen is centred on the outline and the clip removes its outer half, leaving about
    // 1.5 px inside. The opacity is capped: a focus alpha of 0.12 gives 0.6, while 0.25 would give
    // 1.25 and becomes 1.
    painter.setPen(QPen(faded(base, std::min(1.0, alpha * kFocusRingStrength)), 3));
    painter.drawPath(shape);
    painter.restore();
}

// Paints the focus overlay and ring alone, without hover, press or ripple. Calling it together
// with paint() for the same shape would lay the focus overlay twice.
void KitInteraction::paintFocus(QPainter& painter, const QPainterPath& shape) const {
    if (!m_control->isEnabled() || !m_showsFocus || !focused()) return;
    const AppTheme& theme = AppThemeState::instance().theme();
    const QColor base = m_overlayBase.isValid() ? m_overlayBase : theme.overlayBase;
    const double alpha = (theme.isDark ? tokens::darkOverlay : tokens::lightOverlay).focus;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(faded(base, alpha));
    painter.drawPath(shape);
    painter.restore();
    paintFocusRing(painter, shape);
}

void KitInteraction::startRipple(QPointF at) {
    m_rippleCentre = at;
    // With animations disabled both values stay as they are, so a control with no ripple showing
    // paints none.
    if (MotionPreference::current().animationsDisabled()) return;
    // Full opacity comes at once and only the radius is animated; the ripple then stays until
    // releaseRipple() fades it.
    m_rippleFade->setValue(1.0);
    m_rippleGrow->setValue(0.0);
    m_rippleGrow->animateTo(1.0, tokens::motion::rippleGrow, QEasingCurve::OutCubic);
}

void KitInteraction::releaseRipple() {
    // Nothing is showing, as after a press with animations disabled, so there is nothing to fade.
    if (m_rippleFade->value() <= 0) return;
    // The growth is not stopped here, so the ripple of a quick click can go on spreading while it
    // fades. The radius returns to zero once the fade is over.
    m_rippleFade->animateTo(0.0, tokens::motion::rippleFade, QEasingCurve::Linear,
                            [this] { m_rippleGrow->setValue(0.0); });
}

bool KitInteraction::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_control) return false;
    switch (event->type()) {
        case QEvent::Enter:
        case QEvent::HoverEnter:
            // Enter and HoverEnter can both arrive for one entry; the flag keeps it to a single
            // repaint request.
            if (!m_hovered) {
                m_hovered = true;
                m_control->update();
            }
            break;
        case QEvent::Hide:
            // A hidden control gets no leave of its own.
            m_mousePressed = false;
            [[fallthrough]];
        case QEvent::Leave:
        case QEvent::HoverLeave:
            if (m_hovered) {
                m_hovered = false;
                m_control->update();
            }
            break;
        case QEvent::MouseButtonPress:
        // Qt delivers the second press of a double click as MouseButtonDblClick, so without this
        // case that press would show no ripple.
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && m_control->isEnabled()) {
                m_mousePressed = true;
                startRipple(mouse->position());
                m_control->update();
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            // The enabled state is not checked here, so a control that was disabled during the
            // press still clears its flag.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                m_mousePressed = false;
                releaseRipple();
                m_control->update();
            }
            break;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Auto-repeat is skipped so that holding Space does not restart the ripple over and
            // over. A key has no position, so the ripple starts from the centre.
            if (!key->isAutoRepeat() && key->key() == Qt::Key_Space &&
                qobject_cast<QAbstractButton*>(m_control) && m_control->isEnabled())
                startRipple(QRectF(m_control->rect()).center());
            break;
        }
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat() && key->key() == Qt::Key_Space) releaseRipple();
            m_control->update();
            break;
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::EnabledChange:
            // Disabling ends the press and the ripple at once, without a fade. A ripple left at
            // full opacity would reappear when the control is enabled again, since paint() merely
            // skips disabled controls.
            if (event->type() == QEvent::EnabledChange && !m_control->isEnabled()) {
                m_mousePressed = false;
                m_rippleFade->setValue(0.0);
                m_rippleGrow->setValue(0.0);
            }
            m_control->update();
            break;
        default:
            break;
    }
    return false;
}

}  // namespace vorlane
