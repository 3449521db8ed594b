/*
 * Paints a rounded panel: shadow rings and fill in paintBackground(), a 1 px outline in
 * paintContent(). Both, and the overlay's shape, start from cardRect() and the same radius, so
 * they stay aligned when the card's rectangle changes.
 */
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

void KitCard::setBorder(KitColor border) {
    m_border = border;
    update();
}

void KitCard::setShadow(const QColor& color, int rings, int drop, const QMargins& room) {
    m_shadow = color;
    m_shadowRings = rings;
    m_shadowDrop = drop;
    m_room = room;
    update();
}

QPainterPath KitCard::overlayShape() const {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(cardRect()), radius(), radius());
    return shape;
}

void KitCard::paintBackground(QPainter& painter, const KitControlState&) {
    const QRectF card(cardRect());
    const qreal r = radius();
    // The rings go round the border's line.
    const QRectF line = card.adjusted(0.5, 0.5, -0.5, -0.5);
    // Each ring is a filled shape, not a line, so a translucent colour adds up and grows denser
    // towards the card. With 3 rings and a drop of 2, ring 3 reaches 3 px out at the sides, 0 at
    // the top and 5 at the bottom. Zero rings draw no shadow.
    for (int i = m_shadowRings; i >= 1; --i) {
        QPainterPath ring;
        ring.addRoundedRect(line.adjusted(-i, m_shadowDrop + 1 - i, i, m_shadowDrop + i), r + i,
                            r + i);
        painter.fillPath(ring, m_shadow);
    }
    QPainterPath shape;
    shape.addRoundedRect(card, r, r);
    // Comes after the rings, so an opaque fill hides their inner part.
    painter.fillPath(shape, m_fill.resolve(this));
}

void KitCard::paintContent(QPainter& painter, const KitControlState&) {
    if (m_border.isNone()) return;
    const qreal r = radius();
    QPainterPath border;
    border.addRoundedRect(QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5), r - 0.5, r - 0.5);
    painter.strokePath(border, QPen(m_border.resolve(this), 1));
}

}  // namespace vorlane
