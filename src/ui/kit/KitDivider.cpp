/*
 * Draws a separator by filling the whole widget, which is fixed at one pixel thick and expands
 * along its orientation. The colour is resolved during painting, and mouse events pass through to
 * whatever lies beneath.
 */
#include "ui/kit/KitDivider.h"

#include <QPainter>

namespace vorlane {

KitDivider::KitDivider(Qt::Orientation orientation, QWidget* parent)
    : Themed<QWidget>(parent), m_orientation(orientation) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void KitDivider::setColor(KitColor color) {
    m_color = color;
    update();
}

QSize KitDivider::sizeHint() const { return {1, 1}; }

void KitDivider::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), color()); }

}  // namespace vorlane
