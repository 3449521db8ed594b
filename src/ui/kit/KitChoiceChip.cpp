#include "ui/kit/KitChoiceChip.h"

#include "ui/kit/KitInteraction.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>

namespace vorlane {

namespace {

constexpr int kChipHeight = 32;
constexpr int kChipPadding = 12;
constexpr int kChipMark = 14;
constexpr qreal kChipRadius = 8;

}  // namespace

KitChoiceChip::KitChoiceChip(const QString& text, QWidget* parent) : KitPressable(parent) {
    setText(text);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setFont(tokens::font(tokens::type::field));
    setRadius(kChipRadius);
}

QSize KitChoiceChip::sizeHint() const {
    const int mark = isChecked() ? kChipMark + 6 : 0;
    return {fontMetrics().horizontalAdvance(text()) + 2 * kChipPadding + mark, kChipHeight};
}

void KitChoiceChip::paintBackground(QPainter& painter, const KitControlState& state) {
    const AppPalette& p = AppPalette::of(this);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, kChipRadius, kChipRadius);
    // The whole chip fades while disabled; the overlays are not drawn then.
    if (!state.enabled) painter.setOpacity(tokens::disabledOpacity);
    if (state.checked) painter.fillPath(shape, faded(p.accent, 0.14));
    painter.strokePath(shape, QPen(state.checked ? p.accent : p.border, 1));
}

void KitChoiceChip::paintContent(QPainter& painter, const KitControlState& state) {
    const AppPalette& p = AppPalette::of(this);
    qreal x = kChipPadding;
    if (state.checked) {
        const qreal cy = height() / 2.0;
        QPainterPath check;
        check.moveTo(x + 1.5, cy);
        check.lineTo(x + kChipMark * 0.4, cy + kChipMark * 0.32);
        check.lineTo(x + kChipMark - 1, cy - kChipMark * 0.32);
        painter.strokePath(check, QPen(p.accent, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        x += kChipMark + 6;
    }
    painter.setPen(p.textPrimary);
    painter.setFont(font());
    painter.drawText(QRectF(x, 0, width() - x - kChipPadding, height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}

}  // namespace vorlane
