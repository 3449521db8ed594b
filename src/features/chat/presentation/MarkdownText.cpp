#include "features/chat/presentation/MarkdownText.h"

#include "features/chat/domain/MarkdownParser.h"

#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace vorlane::markdown {

QFont textFont(qreal pixelSize, int weight) {
    QFont font;
    font.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("Microsoft YaHei UI"),
                      QStringLiteral("Segoe UI"), QStringLiteral("PingFang SC"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("sans-serif")});
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

QFont codeFont(qreal pixelSize) {
    QFont font;
    font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    return font;
}

QColor colorOf(TextColor color, const AppPalette& palette) {
    return color == TextColor::primary ? palette.textPrimary : palette.textSecondary;
}

void MarkdownText::setText(const QString& text, const TextStyle& style) {
    m_style = style;
    m_ranges.clear();
    m_links.clear();
    m_linkRanges.clear();
    QList<QTextLayout::FormatRange> formats;
    if (!style.inlineMarks) {
        m_shown = text;
    } else {
        m_shown.clear();
        for (const Span& span : inlineSpans(text)) {
            const int start = int(m_shown.size());
            const int length = int(span.text.size());
            m_shown += span.text;
            QTextCharFormat f;
            switch (span.kind) {
                case Span::Kind::plain:
                    continue;
                case Span::Kind::code:
                    f.setFont(codeFont(style.size), QTextCharFormat::FontPropertiesAll);
                    f.setFontWeight(style.weight);
                    m_ranges.append({start, length, Role::code});
                    break;
                case Span::Kind::strong:
                    f.setFontWeight(700);
                    m_ranges.append({start, length, Role::strong});
                    break;
                case Span::Kind::emphasis:
                    f.setFontItalic(true);
                    break;
                case Span::Kind::link:
                    f.setFontUnderline(true);
                    m_ranges.append({start, length, Role::link});
                    m_links.append({span.text, span.url, {}});
                    m_linkRanges.append({start, length});
                    break;
            }
            formats.append({start, length, f});
        }
    }
    // Source line breaks (and line separators) break lines.
    QString layoutText = m_shown;
    layoutText.replace(u'\n', QChar::LineSeparator);
    m_layout.clearLayout();
    m_layout.setText(layoutText);
    m_layout.setFont(style.code ? codeFont(style.size) : textFont(style.size, style.weight));
    m_layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout.setTextOption(option);
    m_width = -1;
}

qreal MarkdownText::unwrappedWidth() {
    layout(1e6);
    return m_naturalWidth;
}

void MarkdownText::layout(qreal width) {
    if (width == m_width) return;
    m_width = width;
    m_lineBox = m_style.size * m_style.lineHeight;
    m_lineTops.clear();
    m_naturalWidth = 0;
    qreal y = 0;
    m_layout.beginLayout();
    while (true) {
        QTextLine line = m_layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max<qreal>(1, width));
        // The line's box is the style's height; the text sits in it in proportion to its
        // ascent and descent.
        const qreal a = line.ascent();
        const qreal d = line.descent();
        const qreal extra = m_lineBox - (a + d);
        line.setPosition(QPointF(0, y + (a + d > 0 ? extra * a / (a + d) : 0)));
        m_lineTops.append(y);
        m_naturalWidth = std::max(m_naturalWidth, line.naturalTextWidth());
        y += m_lineBox;
    }
    m_layout.endLayout();
    m_height = std::max(y, m_lineBox);
    for (qsizetype i = 0; i < m_links.size(); ++i) {
        Link& link = m_links[i];
        link.rects.clear();
        const int start = m_linkRanges[i].first;
        const int end = start + m_linkRanges[i].second;
        for (int l = 0; l < m_layout.lineCount(); ++l) {
            const QTextLine line = m_layout.lineAt(l);
            const int a = std::max(start, line.textStart());
            const int b = std::min(end, line.textStart() + line.textLength());
            if (a >= b) continue;
            const qreal x1 = line.cursorToX(a);
            const qreal x2 = line.cursorToX(b);
            link.rects.append(
                QRectF(std::min(x1, x2), m_lineTops[l], std::abs(x2 - x1), m_lineBox));
        }
    }
}

QRectF MarkdownText::endLineBox(qreal* endX) const {
    const int count = m_layout.lineCount();
    if (count == 0) {
        *endX = 0;
        return QRectF(0, 0, 0, m_lineBox);
    }
    const QTextLine line = m_layout.lineAt(count - 1);
    *endX = line.cursorToX(int(m_shown.size()));
    return QRectF(0, m_lineTops[count - 1], line.width(), m_lineBox);
}

int MarkdownText::positionAt(QPointF point) const {
    const int count = m_layout.lineCount();
    if (count == 0) return 0;
    if (point.y() < 0) return 0;
    int l = int(std::upper_bound(m_lineTops.begin(), m_lineTops.end(), point.y()) -
                m_lineTops.begin()) -
            1;
    l = std::clamp(l, 0, count - 1);
    if (point.y() >= m_height) return int(m_shown.size());
    return m_layout.lineAt(l).xToCursor(point.x());
}

void MarkdownText::draw(QPainter& painter, QPointF origin, const AppPalette& palette,
                        std::optional<std::pair<int, int>> selection,
                        const QColor& selectionColor) const {
    const QColor base = colorOf(m_style.color, palette);
    QList<QTextLayout::FormatRange> colours;
    for (const Range& r : m_ranges) {
        QTextCharFormat f;
        switch (r.role) {
            case Role::strong:
                f.setForeground(palette.textPrimary);
                break;
            case Role::link:
                f.setForeground(palette.borderStrong);
                break;
            case Role::code: {
                QColor bg = base;
                bg.setAlphaF(0.08f);
                f.setForeground(base);
                f.setBackground(bg);
                break;
            }
        }
        colours.append({r.start, r.length, f});
    }
    if (selection && selection->second > selection->first) {
        QTextCharFormat f;
        f.setBackground(selectionColor);
        f.setForeground(base);
        colours.append({selection->first, selection->second - selection->first, f});
    }
    painter.setPen(base);
    m_layout.draw(&painter, origin, colours);
}

}  // namespace vorlane::markdown
