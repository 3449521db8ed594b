/*
 * Lays out and paints one-line chips in two styles whose measurements come from a single table.
 * Size hints, the text rectangle and painting all read that table, so they agree on where the icon
 * ends and the text begins. The original label is kept apart from the button text, which has its
 * ampersands escaped; measuring and drawing use the original.
 */
#include "features/chat/presentation/MessageChip.h"

#include "core/text/Text.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitStyle.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vorlane {

namespace {
struct ChipMetrics {
    int height;
    int padding;
    int iconSize;  // 0: no icon
    int iconGap;
    int textSize;
    qreal radius;
    int maxWidth;
};

ChipMetrics chipMetrics(MessageChip::Style style) {
    // A source takes the row's free width before its name is cut.
    if (style == MessageChip::Style::source) return {30, 12, 16, 6, 12, 15, QWIDGETSIZE_MAX};
    // The icon size and gap are both 0 here, so the layout sums below need no separate case for
    // the icon.
    return {34, 14, 0, 0, 13, 8, 560};
}
}  // namespace

MessageChip::MessageChip(Style style, QWidget* parent) : KitPressable(parent), m_style(style) {
    const ChipMetrics m = chipMetrics(style);
    setRadius(m.radius);
    setFont(tokens::font(m.textSize));
    setFixedHeight(m.height);
    setMaximumWidth(m.maxWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void MessageChip::setLabel(const QString& label) {
    // The second condition lets an empty first label through: it equals the initial m_label, but
    // the accessible name and tooltip still have to be set.
    if (label == m_label && !text().isEmpty()) return;
    m_label = label;
    QString mnemonicFree = label;
    // Qt reads a single "&" in button text as a shortcut marker, so "R&D" is stored as "R&&D".
    mnemonicFree.replace(u'&', QStringLiteral("&&"));
    setText(mnemonicFree);
    setAccessibleName(label);
    setToolTip(text::toolTip(label));
    updateGeometry();
    update();
}

QSize MessageChip::sizeHint() const {
    const ChipMetrics m = chipMetrics(m_style);
    const int icon = m.iconSize > 0 ? m.iconSize + m.iconGap : 0;
    // For a source label 100 px wide this is 2 * 12 + (16 + 6) + 100 = 146, and textRect() at that
    // width leaves exactly 100 px for the label.
    const int w = 2 * m.padding + icon + KitStyle::textWidth(font(), m_label);
    return {std::min(w, m.maxWidth), m.height};
}

QSize MessageChip::minimumSizeHint() const {
    const ChipMetrics m = chipMetrics(m_style);
    // Keeps about 40 px for text when space is short: 80 px for a source, 68 px for a question. A
    // chip that is naturally narrower keeps its own width.
    return {std::min(sizeHint().width(), 2 * m.padding + m.iconSize + 40), m.height};
}

QString MessageChip::shownLabel() const {
    return KitStyle::elided(font(), m_label, textRect().width());
}

QRectF MessageChip::textRect() const {
    const ChipMetrics m = chipMetrics(m_style);
    const int left = m.padding + (m.iconSize > 0 ? m.iconSize + m.iconGap : 0);
    return QRectF(left, 0, width() - left - m.padding, height());
}

void MessageChip::paintBackground(QPainter& painter, const KitControlState&) {
    const AppPalette& p = AppPalette::of(this);
    const qreal r = radius();
    const QRectF box(rect());
    if (m_style == Style::source) {
        QPainterPath shape;
        shape.addRoundedRect(box, r, r);
        painter.fillPath(shape, p.surfaceMuted);
    }
    QPainterPath border;
    // Moving the outline in by half a pixel puts the 1 px pen inside the widget on whole pixels,
    // and reducing the radius by the same amount keeps it parallel to the filled shape.
    border.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), r - 0.5, r - 0.5);
    painter.strokePath(border, QPen(m_style == Style::source ? p.divider : p.border, 1));
}

void MessageChip::paintContent(QPainter& painter, const KitControlState&) {
    const AppPalette& p = AppPalette::of(this);
    const ChipMetrics m = chipMetrics(m_style);
    if (m.iconSize > 0) {
        KitGlyph::paint(painter,
                        QRectF(m.padding, (height() - m.iconSize) / 2.0, m.iconSize, m.iconSize),
                        KitGlyph::link, p.textMuted);
    }
    painter.setFont(font());
    painter.setPen(m_style == Style::source ? p.textSecondary : p.textPrimary);
    painter.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     shownLabel());
}

}  // namespace vorlane
