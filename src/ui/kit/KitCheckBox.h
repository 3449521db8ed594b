#pragma once

#include "ui/kit/KitPressable.h"

namespace vorlane {

// A painted check box: an 18 px box centred in a 32 px hit square, `accent` with a check mark in
// `background` when ticked, a 2 px `textMuted` outline when not. The hover, focus and press
// overlays are a circle over the whole square; the label, if any, is a separate widget. It is
// checkable: toggled(bool) reports a change.
class KitCheckBox : public KitPressable {
    Q_OBJECT

public:
    explicit KitCheckBox(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintContent(QPainter& painter, const KitControlState& state) override;
};

}  // namespace vorlane
