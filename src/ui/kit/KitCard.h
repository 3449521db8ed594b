#pragma once

#include "ui/kit/KitColor.h"
#include "ui/kit/KitPressable.h"

namespace vorlane {

// A rounded `surface` panel with a 1 px `border`, laid out like any widget. A clickable card
// (setClickable) takes Tab focus, shows the hover, focus and press overlays over its whole shape
// and emits clicked() on a click, Space, Enter or Return; a plain one only paints, and presses
// on it reach the widget under it.
class KitCard : public KitPressable {
    Q_OBJECT

public:
    explicit KitCard(QWidget* parent = nullptr);

    void setClickable(bool clickable) { setPressable(clickable); }
    bool isClickable() const { return isPressable(); }
    // What the card is filled with: `surface` unless set; none for an outline only.
    void setFill(KitColor fill);

protected:
    void paintBackground(QPainter& painter, const KitControlState& state) override;
    void paintContent(QPainter& painter, const KitControlState& state) override;

private:
    KitColor m_fill = &AppPalette::surface;
};

}  // namespace vorlane
