#include "ui/kit/KitChoiceChip.h"

#include "ui/kit/KitInteraction.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>

namespace vorlane {

namespace {

constexpr int kHeight = 32;
constexpr int kPadding = 12;
constexpr int kMark = 14;
constexpr qreal kRadius = 8;

}  // namespace

KitChoiceChip::KitChoiceChip(const QString& text, QWidget* parent)
    : QAbstractButton(parent), m_interaction(new KitInteraction(this)) {
    setText(text);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setFont(tokens::font(tokens::type::field));
    setCursor(Qt::PointingHandCursor);
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            qOverload<>(&QWidget::update));
}

QSize KitChoiceChip::sizeHint() const {
    const int mark = isChecked() ? kMark + 6 : 0;
    return {fontMetrics().horizontalAdvance(text()) + 2 * kPadding + mark, kHeight};
}

void KitChoiceChip::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, kRadius, kRadius);
    const bool on = isChecked();
    if (!isEnabled()) painter.setOpacity(tokens::disabledOpacity);
    if (on) painter.fillPath(shape, faded(p.accent, 0.14));
    painter.strokePath(shape, QPen(on ? p.accent : p.border, 1));
    m_interaction->paint(painter, shape);

    qreal x = kPadding;
    if (on) {
        const qreal cy = height() / 2.0;
        QPainterPath check;
        check.moveTo(x + 1.5, cy);
        check.lineTo(x + kMark * 0.4, cy + kMark * 0.32);
        check.lineTo(x + kMark - 1, cy - kMark * 0.32);
        painter.strokePath(check, QPen(p.accent, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        x += kMark + 6;
    }
    painter.setPen(p.textPrimary);
    painter.setFont(font());
    painter.drawText(QRectF(x, 0, width() - x - kPadding, height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}

}  // namespace vorlane
