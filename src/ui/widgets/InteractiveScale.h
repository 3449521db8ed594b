#pragma once

#include "ui/kit/KitPressable.h"

#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorlane {

class AnimatedValue;
class ScaleEffect;

// Makes a clickable element grow slightly under the pointer and shrink while pressed, with spring
// motion. It takes every pointer hit in its bounds; without an action it is disabled (arrow
// cursor, no hover, press, tap or focus). Reports itself to accessibility as a button.
// It is a kit pressable hosting its child: Tab reaches it, Enter and Space run the action (Space
// presses it as the pointer does), and the focus overlay and ring of the kit are laid over the
// child within overlayShape() (a rectangle unless setRadius() says otherwise); the pointer's
// hover and press show as the scale alone.
// The child is drawn through a graphics effect. Qt leaves the parent's background unpainted
// under opaque descendants (autoFillBackground with a solid brush, WA_OpaquePaintEvent) even when
// an effect shrinks them, so children paint their own backgrounds in paintEvent.
class InteractiveScale : public KitPressable {
    Q_OBJECT

public:
    static constexpr qreal defaultHoverScale = 1.008;
    static constexpr qreal defaultPressedScale = 0.975;

    InteractiveScale(QWidget* child, std::function<void()> onTap,
                     std::optional<QString> tooltip = std::nullopt,
                     qreal hoverScale = defaultHoverScale, qreal pressedScale = defaultPressedScale,
                     QWidget* parent = nullptr);
    ~InteractiveScale() override;

    QWidget* child() const { return m_child; }
    qreal hoverScale() const { return m_hoverScale; }
    qreal pressedScale() const { return m_pressedScale; }
    bool isInteractive() const { return static_cast<bool>(m_onTap); }
    // Replaces the action; removing it drops hover and press and settles at 1.0.
    void setOnTap(std::function<void()> onTap);

    bool hovered() const { return m_hovered; }
    bool pressed() const { return m_pressed; }
    // The scale applied to the child.
    qreal scale() const;

    // Runs the action, as a tap does (used by accessibility).
    void activate();

Q_SIGNALS:
    void hoveredChanged(bool hovered);

protected:
    void paintContent(QPainter& painter, const KitControlState& state) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class FocusLayer;

    void setHovered(bool hovered);
    void syncFocusLayer();
    void hover();
    void press();
    void release();
    void pointerExit();
    void settle(qreal value);
    void updateCursor();

    QWidget* m_child;
    std::function<void()> m_onTap;
    qreal m_hoverScale;
    qreal m_pressedScale;
    bool m_hovered = false;
    bool m_pressed = false;
    // A press that may still end in a tap.
    bool m_tracking = false;
    QPoint m_downPos;
    AnimatedValue* m_scaleController;
    ScaleEffect* m_effect;
    FocusLayer* m_focusLayer;
};

}  // namespace vorlane
