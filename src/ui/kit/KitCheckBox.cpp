#include "ui/kit/KitCheckBox.h"

#include "ui/kit/KitInteraction.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>

namespace vorlane {

KitCheckBox::KitCheckBox(QWidget* parent)
    : QCheckBox(parent), m_interaction(new KitInteraction(this)) {
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize KitCheckBox::sizeHint() const { return {tokens::size::checkBox, tokens::size::checkBox}; }

bool KitCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void KitCheckBox::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    m_interaction->paint(painter, circle);

    const qreal mark = tokens::size::checkBoxMark;
    const QRectF box(QRectF(rect()).center() - QPointF(mark / 2, mark / 2), QSizeF(mark, mark));
    const double opacity = isEnabled() ? 1.0 : tokens::disabledOpacity;
    if (checkState() == Qt::Checked) {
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
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), tokens::radius::checkBox,
                                tokens::radius::checkBox);
    }
}

}  // namespace vorlane
