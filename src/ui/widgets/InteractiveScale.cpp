#include "ui/widgets/InteractiveScale.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"

#include <QAccessibleWidget>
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

InteractiveScale::InteractiveScale(QWidget* child, std::function<void()> onTap,
                                   std::optional<QString> tooltip, qreal hoverScale,
                                   qreal pressedScale, QWidget* parent)
    : QWidget(parent),
      m_child(child),
      m_onTap(std::move(onTap)),
      m_hoverScale(hoverScale),
      m_pressedScale(pressedScale),
      m_scaleController(new AnimatedValue(1.0, this)),
      m_effect(new ScaleEffect(this)) {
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
    if (tooltip) setToolTip(*tooltip);
    setMouseTracking(true);
    setGraphicsEffect(m_effect);
    connect(m_scaleController, &AnimatedValue::valueChanged, this,
            [this] { m_effect->setScale(m_scaleController->value()); });
    updateCursor();
}

InteractiveScale::~InteractiveScale() = default;

qreal InteractiveScale::scale() const { return m_scaleController->value(); }

void InteractiveScale::setOnTap(std::function<void()> onTap) {
    const bool wasInteractive = isInteractive();
    m_onTap = std::move(onTap);
    if (wasInteractive && !isInteractive()) {
        m_hovered = false;
        m_pressed = false;
        m_tracking = false;
        settle(1.0);
    }
    updateCursor();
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

void InteractiveScale::hover() {
    if (m_hovered) return;
    m_hovered = true;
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
    m_hovered = false;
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

void InteractiveScale::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (isInteractive()) hover();
}

void InteractiveScale::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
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
