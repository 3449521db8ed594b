#include "ui/widgets/InteractiveScale.h"

#include "core/text/Text.h"
#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/kit/KitInteraction.h"

#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

namespace vorlane {

namespace {

constexpr SpringDescription scaleSpring{1, 520, 31};
// Pointer travel after which a press no longer counts as a tap.
constexpr int tapSlop = 18;

class InteractiveScaleAccessible : public QAccessibleWidget {
public:
    explicit InteractiveScaleAccessible(InteractiveScale* widget)
        : QAccessibleWidget(widget, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.disabled = !scale()->isInteractive();
        return s;
    }
    QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty()) text = scale()->toolTip();
        return text;
    }
    QStringList actionNames() const override {
        return scale()->isInteractive() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) scale()->activate();
    }

private:
    InteractiveScale* scale() const { return static_cast<InteractiveScale*>(widget()); }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("vorlane::InteractiveScale") && object && object->isWidgetType())
        return new InteractiveScaleAccessible(static_cast<InteractiveScale*>(object));
    return nullptr;
}

}  // namespace

// Draws the widget scaled about its centre; at 1.0 it draws it untouched.
class ScaleEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    void setScale(qreal scale) {
        if (scale == m_scale) return;
        m_scale = scale;
        updateBoundingRect();
        update();
    }

    QRectF boundingRectFor(const QRectF& rect) const override {
        if (m_scale <= 1.0) return rect;
        const QPointF c = rect.center();
        return QRectF(c.x() - rect.width() * m_scale / 2, c.y() - rect.height() * m_scale / 2,
                      rect.width() * m_scale, rect.height() * m_scale);
    }

protected:
    void draw(QPainter* painter) override {
        if (m_scale == 1.0) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        const QPixmap pixmap =
            sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull()) return;
        const QPointF centre = sourceBoundingRect(Qt::LogicalCoordinates).center();
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->translate(centre);
        painter->scale(m_scale, m_scale);
        painter->translate(-centre);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    qreal m_scale = 1.0;
};

// The focus overlay and ring, laid over the child while the element holds the focus (hidden
// otherwise, so the element draws as before).
class InteractiveScale::FocusLayer : public QWidget {
public:
    explicit FocusLayer(InteractiveScale* host) : QWidget(host), m_host(host) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    // The focus came by the keyboard or the program, not with the window's first activation
    // (a window shown draws as before); a pop-up or the window going and coming back keeps what
    // showed.
    bool wanted = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        m_host->interaction().paintFocus(painter, m_host->overlayShape());
    }

private:
    InteractiveScale* m_host;
};

InteractiveScale::InteractiveScale(QWidget* child, std::function<void()> onTap,
                                   std::optional<QString> tooltip, qreal hoverScale,
                                   qreal pressedScale, QWidget* parent)
    : KitPressable(parent),
      m_child(child),
      m_onTap(std::move(onTap)),
      m_hoverScale(hoverScale),
      m_pressedScale(pressedScale),
      m_scaleController(new AnimatedValue(1.0, this)),
      m_effect(new ScaleEffect(this)),
      m_focusLayer(new FocusLayer(this)) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_child) {
        // The element takes every hit, also over the child's transparent parts.
        m_child->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(m_child);
    }
    if (tooltip) {
        // The tip is shown as plain text; the accessible name keeps the text itself.
        setToolTip(text::toolTip(*tooltip));
        setAccessibleName(*tooltip);
    }
    // A plain container's sizing, not a button's.
    setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    // The scale shows hover and press; the child covers the host, so focus draws on the layer.
    // The kit's state tracking stays out: no ripple or repaint of the whole element on a state.
    setShowsOverlays(false);
    removeEventFilter(&interaction());
    setPressable(isInteractive());
    // Space presses as the pointer does; Enter, Space and the pointer's tap all end in activate().
    connect(this, &QAbstractButton::pressed, this, [this] {
        if (isInteractive()) press();
    });
    connect(this, &QAbstractButton::released, this, [this] { release(); });
    connect(this, &QAbstractButton::clicked, this, [this] { activate(); });
    setMouseTracking(true);
    // The effect draws only while the element is scaled: at 1 it would draw the element
    // untouched, and through it every repaint of a child repaints the whole element.
    m_effect->setEnabled(false);
    setGraphicsEffect(m_effect);
    connect(m_scaleController, &AnimatedValue::valueChanged, this, [this] {
        const qreal scale = m_scaleController->value();
        if (scale != 1.0) m_effect->setEnabled(true);
        m_effect->setScale(scale);
        if (scale == 1.0) m_effect->setEnabled(false);
    });
    updateCursor();
}

InteractiveScale::~InteractiveScale() = default;

qreal InteractiveScale::scale() const { return m_scaleController->value(); }

void InteractiveScale::setOnTap(std::function<void()> onTap) {
    const bool wasInteractive = isInteractive();
    m_onTap = std::move(onTap);
    if (wasInteractive && !isInteractive()) {
        setHovered(false);
        m_pressed = false;
        m_tracking = false;
        setDown(false);
        settle(1.0);
    }
    setPressable(isInteractive());
    updateCursor();
    syncFocusLayer();
}

void InteractiveScale::activate() {
    if (m_onTap) {
        // The action may replace or delete this element; run a copy.
        auto action = m_onTap;
        action();
    }
}

void InteractiveScale::updateCursor() {
    setCursor(isInteractive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void InteractiveScale::setHovered(bool hovered) {
    if (m_hovered == hovered) return;
    m_hovered = hovered;
    Q_EMIT hoveredChanged(hovered);
}

void InteractiveScale::hover() {
    if (m_hovered) return;
    setHovered(true);
    if (!m_pressed) settle(m_hoverScale);
}

void InteractiveScale::press() {
    m_pressed = true;
    m_scaleController->setValue(m_pressedScale);
}

void InteractiveScale::release() {
    if (!m_pressed) return;
    m_pressed = false;
    settle(m_hovered ? m_hoverScale : 1.0);
}

void InteractiveScale::pointerExit() {
    setHovered(false);
    release();
    settle(1.0);
}

void InteractiveScale::settle(qreal value) {
    if (MotionPreference::current().animationsDisabled()) {
        m_scaleController->setValue(value);
        return;
    }
    const double from = m_scaleController->value();
    const double velocity = m_scaleController->velocity();
    m_scaleController->animateWith(
        std::make_unique<SpringSimulation>(scaleSpring, from, value, velocity));
}

void InteractiveScale::paintContent(QPainter&, const KitControlState&) {}

void InteractiveScale::syncFocusLayer() {
    const bool shows =
        isInteractive() && isEnabled() && kitFocusVisible(this) && m_focusLayer->wanted;
    if (shows) {
        m_focusLayer->setGeometry(rect());
        m_focusLayer->raise();
    }
    if (m_focusLayer->isVisible() != shows) m_focusLayer->setVisible(shows);
}

void InteractiveScale::focusInEvent(QFocusEvent* event) {
    KitPressable::focusInEvent(event);
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        m_focusLayer->wanted = true;
    syncFocusLayer();
}

void InteractiveScale::focusOutEvent(QFocusEvent* event) {
    KitPressable::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        m_focusLayer->wanted = false;
    syncFocusLayer();
}

void InteractiveScale::resizeEvent(QResizeEvent* event) {
    KitPressable::resizeEvent(event);
    m_focusLayer->setGeometry(rect());
}

void InteractiveScale::enterEvent(QEnterEvent* event) {
    KitPressable::enterEvent(event);
    if (isInteractive()) hover();
}

void InteractiveScale::leaveEvent(QEvent* event) {
    KitPressable::leaveEvent(event);
    pointerExit();
}

void InteractiveScale::mousePressEvent(QMouseEvent* event) {
    if (!isInteractive() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_tracking = true;
    m_downPos = event->position().toPoint();
    press();
}

void InteractiveScale::mouseMoveEvent(QMouseEvent* event) {
    if (!isInteractive()) {
        event->ignore();
        return;
    }
    const QPoint pos = event->position().toPoint();
    const bool inside = rect().contains(pos);
    // While the button is held Qt reports no leave or enter: follow the pointer here.
    if (!inside && m_hovered) {
        pointerExit();
    } else if (inside && !m_hovered) {
        hover();
    }
    if (m_tracking && (pos - m_downPos).manhattanLength() > tapSlop) {
        m_tracking = false;
        release();
    }
}

void InteractiveScale::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const bool tap = m_tracking && isInteractive() && rect().contains(event->position().toPoint());
    m_tracking = false;
    release();
    if (tap) activate();
}

}  // namespace vorlane
