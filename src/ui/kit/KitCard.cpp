#include "ui/kit/KitCard.h"

#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>

namespace vorlane {

KitCard::KitCard(QWidget* parent) : KitPressable(parent) {
    // A panel, not a push button: it grows with its layout.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setRadius(tokens::radius::card);
    setPressable(false);
}

void KitCard::setFill(KitColor fill) {
    if (fill == m_fill) return;
    m_fill = fill;
    update();
}

void KitCard::paintBackground(QPainter& painter, const KitControlState&) {
    if (m_fill.isNone()) return;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius(), radius());
    painter.fillPath(shape, m_fill.resolve(this));
}

void KitCard::paintContent(QPainter& painter, const KitControlState&) {
    const qreal r = radius();
    QPainterPath border;
    border.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r - 0.5, r - 0.5);
    painter.strokePath(border, QPen(AppPalette::of(this).border, 1));
}

}  // namespace vorlane
