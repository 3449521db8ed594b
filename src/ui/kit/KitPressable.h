#pragma once

#include "ui/theme/Themed.h"

#include <QAbstractButton>
#include <QPainterPath>

namespace vorlane {

class KitInteraction;

// What a pressable control looks like at one moment.
struct KitControlState {
    bool enabled = true;
    bool hovered = false;
    bool pressed = false;
    bool focused = false;
    bool checked = false;

    bool operator==(const KitControlState&) const = default;
};

// The base of every painted control that can be pressed. It owns hover, press, focus and the
// click (mouse release inside, Space, Enter or Return: Enter and Return click at once, as a
// push button does), the ripple and the overlays of the theme, the pointing-hand cursor while
// enabled, and repaints on a change of state or theme. A subclass paints only what differs
// between its states: paintBackground() under the overlays and paintContent() over them. The
// overlays fill overlayShape(): a rounded rectangle of radius() by default, a circle when the
// radius is negative.
class KitPressable : public Themed<QAbstractButton> {
    Q_OBJECT

public:
    explicit KitPressable(QWidget* parent = nullptr);

    KitControlState controlState() const;
    const KitInteraction& interaction() const { return *m_interaction; }
    KitInteraction& interaction() { return *m_interaction; }

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    // Whether the overlays are drawn at all (a control that shows its states its own way).
    void setShowsOverlays(bool shows);
    // A control that is not pressable only paints: no click, focus, hover or hand cursor, and
    // mouse presses reach the widget under it (a plain card, a picture-only avatar).
    void setPressable(bool pressable);
    bool isPressable() const { return m_pressable; }
    // Only a press inside overlayShape() counts (a round button's corners do not).
    void setHitsShapeOnly(bool only) { m_hitsShapeOnly = only; }

protected:
    virtual void paintBackground(QPainter& painter, const KitControlState& state);
    virtual void paintContent(QPainter& painter, const KitControlState& state) = 0;
    virtual QPainterPath overlayShape() const;

    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void syncCursor();

    KitInteraction* m_interaction;
    qreal m_radius = 0;
    bool m_showsOverlays = true;
    bool m_pressable = true;
    bool m_hitsShapeOnly = false;
    Qt::FocusPolicy m_pressableFocus = Qt::TabFocus;
};

// Enter or Return without modifiers (the keypad's counts).
bool isActivationKey(const QKeyEvent* event);

}  // namespace vorlane
