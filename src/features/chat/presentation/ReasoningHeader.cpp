/*
 * Paints a clickable one-line header by hand and computes its size from the same constants, so
 * sizeHint and paintContent have to change together. A click does not flip the state here: the
 * owner listens for it and calls setExpanded, which swaps the chevron.
 */
#include "features/chat/presentation/ReasoningHeader.h"

#include "ui/kit/KitGlyph.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"

#include <QPainter>

namespace vorlane {

namespace {
constexpr int kBrainSize = 20;
constexpr int kHeaderGap = 6;
constexpr int kChevronSize = 14;
constexpr int kHeaderHeight = 32;
}  // namespace

ReasoningHeader::ReasoningHeader(QWidget* parent) : KitPressable(parent) {
    setObjectName(QStringLiteral("chat-reasoning-header"));
    setText(title());
    setFont(tokens::font(12));
    setRadius(6);
    // Fixed in both directions, so a layout gives the header exactly its sizeHint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString ReasoningHeader::title() const { return QStringLiteral("思考过程"); }

void ReasoningHeader::setExpanded(bool expanded) {
    if (expanded == m_expanded) return;
    m_expanded = expanded;
    update();
}

QSize ReasoningHeader::sizeHint() const {
    const int text = QFontMetrics(font()).horizontalAdvance(title());
    // The last 4 px stay empty after the chevron: a title 48 px wide gives 20 + 6 + 48 + 6 + 14 +
    // 4 = 98 px.
    return {kBrainSize + kHeaderGap + text + kHeaderGap + kChevronSize + 4, kHeaderHeight};
}

void ReasoningHeader::paintContent(QPainter& painter, const KitControlState&) {
    const AppPalette& p = AppPalette::of(this);
    const int text = QFontMetrics(font()).horizontalAdvance(title());
    KitGlyph::paint(painter, QRectF(0, (height() - kBrainSize) / 2.0, kBrainSize, kBrainSize),
                    KitGlyph::brain, p.textMuted);
    KitGlyph::paint(painter,
                    QRectF(kBrainSize + kHeaderGap + text + kHeaderGap,
                           (height() - kChevronSize) / 2.0, kChevronSize, kChevronSize),
                    m_expanded ? KitGlyph::chevronDown : KitGlyph::chevronRight, p.textMuted);
    painter.setFont(font());
    painter.setPen(p.textSecondary);
    // Starts at 20 + 6 = 26 px; the extra pixel leaves room beyond the rounded text width.
    painter.drawText(QRectF(kBrainSize + kHeaderGap, 0, text + 1, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title());
}

}  // namespace vorlane
