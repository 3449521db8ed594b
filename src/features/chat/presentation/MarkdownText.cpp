#include "features/chat/presentation/MarkdownText.h"

#include "features/chat/domain/MarkdownParser.h"

#include <QHash>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorlane::markdown {

namespace {

// Fonts by pixel size and weight, shared by every text.
const QFont& cachedFont(bool code, int pixelSize, int weight) {
    // Never destroyed: a font outliving the application is not safe to delete.
    static auto* fonts = new QHash<quint64, QFont>;
    const quint64 key =
        (quint64(code) << 48) | (quint64(quint32(weight)) << 32) | quint32(pixelSize);
    auto it = fonts->find(key);
    if (it != fonts->end()) return *it;
    QFont font;
    if (code) {
        font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono")});
        font.setStyleHint(QFont::Monospace);
    } else {
        font.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("Microsoft YaHei UI"),
                          QStringLiteral("Segoe UI"), QStringLiteral("PingFang SC"),
                          QStringLiteral("Noto Sans CJK SC"), QStringLiteral("sans-serif")});
        font.setWeight(QFont::Weight(weight));
    }
    font.setPixelSize(pixelSize);
    return *fonts->insert(key, font);
}

// How many characters of shaped text are kept, over all texts.
constexpr qsizetype kShapedBudget = 1 << 14;
// How many earlier widths' lines a text keeps.
constexpr qsizetype kKeptWidths = 3;

}  // namespace

// The texts whose shaped text is kept, most recently used first.
struct ShapedTexts {
    static inline MarkdownText* newest = nullptr;
    static inline MarkdownText* oldest = nullptr;
    static inline qsizetype characters = 0;

    static void unlink(const MarkdownText* text) {
        (text->m_newer ? text->m_newer->m_older : newest) = text->m_older;
        (text->m_older ? text->m_older->m_newer : oldest) = text->m_newer;
        text->m_newer = text->m_older = nullptr;
        characters -= text->m_shown.size() + 1;
    }

    // Marks a text as just used; the least recently used ones over the budget lose theirs.
    static void touch(const MarkdownText* text) {
        auto* self = const_cast<MarkdownText*>(text);
        if (newest == self) return;
        if (self->m_newer || oldest == self) unlink(self);
        self->m_older = newest;
        (newest ? newest->m_newer : oldest) = self;
        newest = self;
        characters += self->m_shown.size() + 1;
        while (characters > kShapedBudget && oldest != self) oldest->release();
    }
};

QFont textFont(qreal pixelSize, int weight) {
    return cachedFont(false, std::max(1, int(std::lround(pixelSize))), weight);
}

QFont codeFont(qreal pixelSize) {
    return cachedFont(true, std::max(1, int(std::lround(pixelSize))), 400);
}

QColor colorOf(TextColor color, const AppPalette& palette) {
    return color == TextColor::primary ? palette.textPrimary : palette.textSecondary;
}

QColor linkColor(const AppPalette& palette) { return palette.accent; }

MarkdownText::~MarkdownText() { release(); }

void MarkdownText::release() const {
    if (!m_layout) return;
    ShapedTexts::unlink(this);
    m_layout.reset();
}

void MarkdownText::setText(const QString& text, const TextStyle& style) {
    release();
    m_style = style;
    m_ranges.clear();
    m_links.clear();
    m_linkRanges.clear();
    if (!style.inlineMarks) {
        m_shown = text;
    } else {
        m_shown.clear();
        for (const Span& span : inlineSpans(text)) {
            const int start = int(m_shown.size());
            const int length = int(span.text.size());
            m_shown += span.text;
            switch (span.kind) {
                case Span::Kind::plain:
                    continue;
                case Span::Kind::code:
                    m_ranges.append({start, length, Role::code});
                    break;
                case Span::Kind::strong:
                    m_ranges.append({start, length, Role::strong});
                    break;
                case Span::Kind::emphasis:
                    m_ranges.append({start, length, Role::emphasis});
                    break;
                case Span::Kind::link:
                    m_ranges.append({start, length, Role::link});
                    m_links.append({span.text, span.url, {}});
                    m_linkRanges.append({start, length});
                    break;
            }
        }
    }
    m_lineCount = 0;
    m_past.clear();
    m_width = -1;
}

std::unique_ptr<QTextLayout> MarkdownText::shape() const {
    QList<QTextLayout::FormatRange> formats;
    for (const Range& r : m_ranges) {
        QTextCharFormat f;
        switch (r.role) {
            case Role::code:
                f.setFont(codeFont(m_style.size), QTextCharFormat::FontPropertiesAll);
                f.setFontWeight(m_style.weight);
                break;
            case Role::strong:
                f.setFontWeight(700);
                break;
            case Role::emphasis:
                f.setFontItalic(true);
                break;
            case Role::link:
                f.setFontUnderline(true);
                break;
        }
        formats.append({r.start, r.length, f});
    }
    // Source line breaks (and line separators) break lines.
    QString layoutText = m_shown;
    layoutText.replace(u'\n', QChar::LineSeparator);
    auto layout = std::make_unique<QTextLayout>();
    layout->setText(layoutText);
    layout->setFont(m_style.code ? codeFont(m_style.size) : textFont(m_style.size, m_style.weight));
    layout->setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    return layout;
}

void MarkdownText::breakLines(QTextLayout& layout, qreal width) const {
    const qreal lineBox = m_style.size * m_style.lineHeight;
    qreal y = 0;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max<qreal>(1, width));
        // The line's box is the style's height; the text sits in it in proportion to its
        // ascent and descent.
        const qreal a = line.ascent();
        const qreal d = line.descent();
        const qreal extra = lineBox - (a + d);
        line.setPosition(QPointF(0, y + (a + d > 0 ? extra * a / (a + d) : 0)));
        y += lineBox;
    }
    layout.endLayout();
}

QTextLayout& MarkdownText::shaped() const {
    if (!m_layout) {
        m_layout = shape();
        m_linesWidth = -1;
    }
    if (m_linesWidth != m_width) {
        breakLines(*m_layout, m_width);
        m_linesWidth = m_width;
    }
    ShapedTexts::touch(this);
    return *m_layout;
}

qreal MarkdownText::unwrappedWidth() {
    // Measured on the shaped text without keeping these lines' geometry.
    const qreal width = std::exchange(m_width, 1e6);
    const QTextLayout& layout = shaped();
    m_width = width;
    qreal widest = 0;
    for (int l = 0; l < layout.lineCount(); ++l)
        widest = std::max(widest, layout.lineAt(l).naturalTextWidth());
    return widest;
}

void MarkdownText::layout(qreal width) {
    if (width == m_width) return;
    // Layouts often ask for the same few widths in turn: those come back without shaping.
    if (m_width >= 0) {
        Lines current{m_width, m_lineCount, m_naturalWidth, m_endX, m_lastLineWidth, {}};
        for (const Link& link : m_links) current.linkRects.append(link.rects);
        if (m_past.size() == kKeptWidths) m_past.removeFirst();
        m_past.append(std::move(current));
    }
    m_width = width;
    m_lineBox = m_style.size * m_style.lineHeight;
    const auto known = std::find_if(m_past.begin(), m_past.end(),
                                    [&](const Lines& lines) { return lines.width == width; });
    if (known != m_past.end()) {
        const Lines lines = *known;
        m_past.erase(known);
        m_lineCount = lines.count;
        m_height = std::max(lineTop(m_lineCount), m_lineBox);
        m_naturalWidth = lines.naturalWidth;
        m_endX = lines.endX;
        m_lastLineWidth = lines.lastLineWidth;
        for (qsizetype i = 0; i < m_links.size(); ++i) m_links[i].rects = lines.linkRects.value(i);
        return;
    }
    const QTextLayout& layout = shaped();
    m_lineCount = layout.lineCount();
    m_naturalWidth = 0;
    for (int l = 0; l < m_lineCount; ++l)
        m_naturalWidth = std::max(m_naturalWidth, layout.lineAt(l).naturalTextWidth());
    m_height = std::max(lineTop(m_lineCount), m_lineBox);
    m_endX = 0;
    m_lastLineWidth = 0;
    if (layout.lineCount() > 0) {
        const QTextLine last = layout.lineAt(layout.lineCount() - 1);
        m_endX = last.cursorToX(int(m_shown.size()));
        m_lastLineWidth = last.width();
    }
    for (qsizetype i = 0; i < m_links.size(); ++i) {
        Link& link = m_links[i];
        link.rects.clear();
        const int start = m_linkRanges[i].first;
        const int end = start + m_linkRanges[i].second;
        qreal top = 0;
        for (int l = 0; l < layout.lineCount(); ++l, top += m_lineBox) {
            const QTextLine line = layout.lineAt(l);
            const int a = std::max(start, line.textStart());
            const int b = std::min(end, line.textStart() + line.textLength());
            if (a >= b) continue;
            const qreal x1 = line.cursorToX(a);
            const qreal x2 = line.cursorToX(b);
            link.rects.append(QRectF(std::min(x1, x2), top, std::abs(x2 - x1), m_lineBox));
        }
    }
}

qreal MarkdownText::lineTop(int line) const {
    // Summed line by line, as the lines were placed.
    qreal y = 0;
    for (int l = 0; l < line; ++l) y += m_lineBox;
    return y;
}

QRectF MarkdownText::endLineBox(qreal* endX) const {
    const int count = m_lineCount;
    if (count == 0) {
        *endX = 0;
        return QRectF(0, 0, 0, m_lineBox);
    }
    *endX = m_endX;
    return QRectF(0, lineTop(count - 1), m_lastLineWidth, m_lineBox);
}

int MarkdownText::positionAt(QPointF point) const {
    const int count = m_lineCount;
    if (count == 0) return 0;
    if (point.y() < 0) return 0;
    // The last line whose top is at or above the point.
    int l = 0;
    for (qreal next = m_lineBox; l + 1 < count && next <= point.y(); next += m_lineBox) ++l;
    if (point.y() >= m_height) return int(m_shown.size());
    return shaped().lineAt(l).xToCursor(point.x());
}

void MarkdownText::draw(QPainter& painter, QPointF origin, const AppPalette& palette,
                        std::optional<std::pair<int, int>> selection,
                        const QColor& selectionColor) const {
    const QColor base = colorOf(m_style.color, palette);
    QList<QTextLayout::FormatRange> colours;
    for (const Range& r : m_ranges) {
        QTextCharFormat f;
        switch (r.role) {
            case Role::emphasis:
                continue;
            case Role::strong:
                f.setForeground(palette.textPrimary);
                break;
            case Role::link:
                f.setForeground(linkColor(palette));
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
    if (m_width < 0) return;
    shaped().draw(&painter, origin, colours);
}

}  // namespace vorlane::markdown
