#pragma once

#include "ui/kit/KitPressable.h"

namespace vorlane {

// A checkable chip of one choice: a 32 px rounded label with a 1 px `border` frame; when
// selected, an `accent` frame over a light accent fill with a check mark before the label.
class KitChoiceChip : public KitPressable {
    Q_OBJECT

public:
    explicit KitChoiceChip(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintBackground(QPainter& painter, const KitControlState& state) override;
    void paintContent(QPainter& painter, const KitControlState& state) override;
};

}  // namespace vorlane
