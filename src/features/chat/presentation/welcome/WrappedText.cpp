/*
 * Lays a plain text out at a given width and answers both measuring and painting from that layout.
 * The setters drop what was computed, and the const queries rebuild it on demand in mutable
 * members. Only one width is kept, so asking for two widths in turn lays the text out each time.
 */
#include "features/chat/presentation/welcome/WrappedText.h"

#include "ui/theme/DesignTokens.h"

#include <QPainter>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vorlane {

WrappedText::WrappedText() = default;
// Defined here, where QTextLayout is a complete type: the header only forward declares it, and
// unique_ptr must be able to delete it.
WrappedText::~WrappedText() = default;

bool WrappedText::setText(const QString& text) {
    if (text == m_text) return false;
    m_text = text;
    invalidate();
    return true;
}

void WrappedText::setFont(const QFont& font, qreal pixelSize, qreal lineHeight) {
    m_font = font;
    m_pixelSize = pixelSize;
    m_lineHeight = lineHeight;
    invalidate();
}

void WrappedText::setAlignment(Qt::Alignment alignment) {
    if (alignment == m_alignment) return;
    m_alignment = alignment;
    invalidate();
}

void WrappedText::invalidate() {
    m_layout.reset();
    m_layoutWidth = -1;
    m_naturalWidth = -1;
}

QTextLayout& WrappedText::layoutAt(int width) const {
    width = std::max(1, width);
    if (m_layout && m_layoutWidth == width) return *m_layout;
    QString shown = m_text;
    // QTextLayout does not start a new line at a newline character, but it does at the Unicode
    // line separator.
    shown.replace(u'\n', QChar::LineSeparator);
    m_layout = std::make_unique<QTextLayout>(shown, m_font);
    QTextOption option(m_alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);
    const qreal step = lineStep();
    int index = 0;
    m_layout->beginLayout();
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        line.setLineWidth(width);
        const qreal glyphs = line.ascent() + line.descent();
        // Spreads the spare height evenly above and below the glyphs: with a step of 21 and glyphs
        // 17 high, the line of index 2 starts at 42 + 2 = 44.
        line.setPosition(QPointF(0, index * step + (step - glyphs) / 2));
        ++index;
    }
    m_layout->endLayout();
    m_layoutWidth = width;
    return *m_layout;
}

int WrappedText::naturalWidth() const {
    if (m_naturalWidth >= 0) return m_naturalWidth;
    QString shown = m_text;
    shown.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(shown, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    qreal widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(1e7);
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    // Rounded up, since a width cut to 120 for a line of 120.4 would make it wrap.
    m_naturalWidth = int(std::ceil(widest));
    return m_naturalWidth;
}

int WrappedText::lineCount(int width) const {
    if (m_text.isEmpty()) return 0;
    return layoutAt(width).lineCount();
}

int WrappedText::height(int width) const {
    return int(std::ceil(std::max(1, lineCount(width)) * lineStep()));
}

void WrappedText::paint(QPainter& painter, const QPointF& topLeft, int width) const {
    if (m_text.isEmpty()) return;
    layoutAt(width).draw(&painter, topLeft);
}

QFont fontAtPixels(qreal pixels, QFont::Weight weight, const QWidget* widget) {
    const int whole = qRound(pixels);
    if (std::abs(pixels - whole) < 0.01) return tokens::font(whole, weight);
    QFont font = tokens::font(whole, weight);
    const int dpi = widget ? widget->logicalDpiY() : 96;
    // The point size replaces the rounded pixel size, which cannot hold a fraction: 13.5 px at 96
    // dpi becomes 10.125 pt.
    font.setPointSizeF(pixels * 72.0 / (dpi > 0 ? dpi : 96));
    return font;
}

}  // namespace vorlane
