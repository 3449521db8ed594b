#pragma once

#include "ui/kit/KitColor.h"
#include "ui/kit/KitPressable.h"

#include <QMargins>

namespace vorlane {

// A rounded `surface` panel with a 1 px `border`, laid out like any widget. A clickable card
// (setClickable) takes Tab focus, shows the hover, focus and press overlays over its whole shape
// and emits clicked() on a click, Space, Enter or Return; a plain one only paints, and presses
// on it reach the widget under it. With a shadow the card stands inside the widget by the
// shadow's room.
class KitCard : public KitPressable {
    Q_OBJECT

public:
    explicit KitCard(QWidget* parent = nullptr);

    void setClickable(bool clickable) { setPressable(clickable); }
    bool isClickable() const { return isPressable(); }
    // The fill (`surface` unless set; none for an outline only) and the border (none: no
    // border).
    void setFill(KitColor fill);
    void setBorder(KitColor border);
    // A soft shadow: `rings` rings of `color` around the card, each 1 px wider than the one
    // inside it, `drop` px lower; the card stands `room` inside the widget.
    void setShadow(const QColor& color, int rings, int drop, const QMargins& room);
    // The card's rectangle in the widget.
    QRect cardRect() const { return rect() - m_room; }

protected:
    void paintBackground(QPainter& painter, const KitControlState& state) override;
    void paintContent(QPainter& painter, const KitControlState& state) override;
    QPainterPath overlayShape() const override;

private:
    KitColor m_fill = &AppPalette::surface;
    KitColor m_border = &AppPalette::border;
    QColor m_shadow;
    int m_shadowRings = 0;
    int m_shadowDrop = 0;
    QMargins m_room;
};

}  // namespace vorlane
