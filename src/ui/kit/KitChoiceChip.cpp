/*
 * Draws a checkable label whose measures and colours come from a Style fixed at construction. The
 * background pass lays down fill, glow, checked fill and frame in that order, and the content pass
 * puts the check mark and the label on top. Colours are resolved on each paint, so palette roles
 * follow the theme.
 */
#include "ui/kit/KitChoiceChip.h"

#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitStyle.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>

namespace vorlane {

namespace {

constexpr int kChipPadding = 12;
constexpr int kChipMark = 14;

}  // namespace

KitChoiceChip::KitChoiceChip(const QString& text, QWidget* parent)
    : KitChoiceChip(text, Style{}, parent) {}

KitChoiceChip::KitChoiceChip(const QString& text, Style style, QWidget* parent)
    : KitPressable(parent), m_style(std::move(style)) {
    setText(text);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    QFont font = tokens::font(tokens::type::field);
    if (m_style.pixelSize > 0) font.setPixelSize(m_style.pixelSize);
    setFont(font);
    setRadius(m_style.radius);
}

QSize KitChoiceChip::sizeHint() const {
    if (m_style.width) return {*m_style.width, m_style.height};
    // The check mark counts only while checked, so the wanted width changes with the state: a 40
    // px label asks for 64 px unchecked and 84 px checked.
    const int mark = isChecked() && m_style.checkMark ? kChipMark + 6 : 0;
    return {KitStyle::textWidth(font(), text()) + 2 * kChipPadding + mark, m_style.height};
}

void KitChoiceChip::paintBackground(QPainter& painter, const KitControlState& state) {
    const AppPalette& p = AppPalette::of(this);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, m_style.radius, m_style.radius);
    // The whole chip fades while disabled; the overlays are not drawn then.
    if (!state.enabled) painter.setOpacity(tokens::disabledOpacity);
    if (!m_style.fill.isNone()) painter.fillPath(shape, m_style.fill.resolve(this));
    const QColor checkedBorder =
        m_style.checkedBorder.isNone() ? p.accent : m_style.checkedBorder.resolve(this);
    if (state.checked) {
        if (!m_style.checkedGlow.isNone()) {
            // A few widening strokes, fainter outwards, inside the chip's own rectangle.
            const QColor glow = m_style.checkedGlow.resolve(this);
            // The widest stroke goes first: 4 px at a third of the alpha, 3 px at half, then 2 px
            // at full, each covering the middle of the one before.
            for (int i = 3; i >= 1; --i) {
                QColor c = glow;
                c.setAlphaF(glow.alphaF() / i);
                painter.strokePath(shape, QPen(c, 1 + i));
            }
        }
        // A style with its own fill but no checkedFill keeps that fill when checked; the accent
        // tint goes only on a clear chip.
        if (!m_style.checkedFill.isNone()) {
            painter.fillPath(shape, m_style.checkedFill.resolve(this));
        } else if (m_style.fill.isNone()) {
            painter.fillPath(shape, faded(p.accent, 0.14));
        }
    }
    // The frame comes last so that neither glow nor fill covers it.
    painter.strokePath(shape, QPen(state.checked ? checkedBorder : p.border, 1));
}

void KitChoiceChip::paintContent(QPainter& painter, const KitControlState& state) {
    const AppPalette& p = AppPalette::of(this);
    // A centred label uses the whole rectangle and leaves before the check mark is drawn.
    if (m_style.centred) {
        painter.setPen(m_style.label.resolve(this));
        painter.setFont(font());
        painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
        return;
    }
    qreal x = kChipPadding;
    if (state.checked && m_style.checkMark) {
        const qreal cy = height() / 2.0;
        QPainterPath check;
        check.moveTo(x + 1.5, cy);
        check.lineTo(x + kChipMark * 0.4, cy + kChipMark * 0.32);
        check.lineTo(x + kChipMark - 1, cy - kChipMark * 0.32);
        painter.strokePath(check, QPen(p.accent, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        x += kChipMark + 6;
    }
    painter.setPen(m_style.label.resolve(this));
    painter.setFont(font());
    painter.drawText(QRectF(x, 0, width() - x - kChipPadding, height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}

}  // namespace vorlane
