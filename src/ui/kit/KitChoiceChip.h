#pragma once

#include "ui/kit/KitColor.h"
#include "ui/kit/KitPressable.h"

#include <optional>

namespace vorlane {

// A checkable chip of one choice: a 32 px rounded label with a 1 px `border` frame; when
// selected, an `accent` frame over a light accent fill with a check mark before the label.
class KitChoiceChip : public KitPressable {
    Q_OBJECT

public:
    // Another setup of the chip: its size, fill, frames and label (the standard one by default).
    struct Style {
        std::optional<int> width;  // none: as wide as its label
        int height = 32;
        qreal radius = 8;
        bool checkMark = true;
        KitColor fill;           // none: clear
        KitColor checkedFill;    // none: the light accent fill
        KitColor checkedBorder;  // none: `accent`
        KitColor checkedGlow;    // a soft glow around the checked frame; none: no glow
        KitColor label = &AppPalette::textPrimary;
        int pixelSize = 0;  // 0: the field's type size
        bool centred = false;
    };

    explicit KitChoiceChip(const QString& text, QWidget* parent = nullptr);
    KitChoiceChip(const QString& text, Style style, QWidget* parent = nullptr);

    const Style& style() const { return m_style; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintBackground(QPainter& painter, const KitControlState& state) override;
    void paintContent(QPainter& painter, const KitControlState& state) override;

private:
    Style m_style;
};

}  // namespace vorlane
