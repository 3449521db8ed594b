/*
 * Draws a tick box by hand in a fixed square larger than the box itself, so the press area extends
 * past the visible mark. The paint method keeps nothing between calls: the state it is given
 * selects either the filled box with its tick or the bare outline, and a disabled control uses the
 * same shapes in fainter colours.
 */
#include "ui/kit/KitCheckBox.h"

#include "ui/kit/KitInteraction.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"

#include <QPainter>

namespace vorlane {

KitCheckBox::KitCheckBox(QWidget* parent) : KitPressable(parent) {
    setCheckable(true);
    setRadius(-1);
    setFixedSize(sizeHint());
}

QSize KitCheckBox::sizeHint() const { return {tokens::size::checkBox, tokens::size::checkBox}; }

void KitCheckBox::paintContent(QPainter& painter, const KitControlState& state) {
    const AppPalette& p = AppPalette::of(this);
    const qreal mark = tokens::size::checkBoxMark;
    const QRectF box(QRectF(rect()).center() - QPointF(mark / 2, mark / 2), QSizeF(mark, mark));
    const double opacity = state.enabled ? 1.0 : tokens::disabledOpacity;
    if (state.checked) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(faded(p.accent, opacity));
        painter.drawRoundedRect(box, tokens::radius::checkBox, tokens::radius::checkBox);
        QPen pen(faded(p.background, opacity), 2);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QPointF o = box.topLeft();
        painter.drawPolyline(
            QPolygonF({o + QPointF(4, 9), o + QPointF(7.5, 12.5), o + QPointF(14, 5.5)}));
    } else {
        painter.setPen(QPen(faded(p.textMuted, opacity), 2));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the 2 px outline is pulled in by 1 px to end exactly
        // where the filled box ends.
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), tokens::radius::checkBox,
                                tokens::radius::checkBox);
    }
}

}  // namespace vorlane
