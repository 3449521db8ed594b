#pragma once

#include "ui/theme/AppPalette.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>

class QPainter;

namespace vorlane::markdown {

// The text font of the answers (with its fallbacks) and the code font, at a pixel size.
QFont textFont(qreal pixelSize, int weight = 400);
QFont codeFont(qreal pixelSize);

// Which palette colour a text is drawn in.
enum class TextColor { secondary, primary };

struct TextStyle {
    qreal size = 17;
    int weight = 400;
    qreal lineHeight = 1.7;  // a factor of the size
    TextColor color = TextColor::secondary;
    bool code = false;        // the code font
    bool inlineMarks = true;  // scan for code, strong, emphasis and links
};

// One run of text with the inline forms, laid out in lines of a fixed height. Line breaks of
// the source stay line breaks. Colours are applied when it is drawn, so a theme change only
// repaints. Only the line geometry is kept for good; the shaped text (a QTextLayout) is kept for
// the texts laid out or drawn most recently and made again when an evicted one is drawn.
class MarkdownText {
public:
    MarkdownText() = default;
    ~MarkdownText();
    MarkdownText(const MarkdownText&) = delete;
    MarkdownText& operator=(const MarkdownText&) = delete;

    struct Link {
        QString label;
        QString url;
        QList<QRectF> rects;  // one per line it covers, relative to the text's origin
    };

    void setText(const QString& text, const TextStyle& style);
    void layout(qreal width);

    qreal height() const { return m_height; }
    // The widest line's width.
    qreal naturalWidth() const { return m_naturalWidth; }
    // The width of the whole text on one line.
    qreal unwrappedWidth();
    const QList<Link>& links() const { return m_links; }
    const QString& shownText() const { return m_shown; }
    // Where a cursor after the last character sits: x after it, and the last line's box.
    QRectF endLineBox(qreal* endX) const;
    // The character position nearest to a point (relative to the origin).
    int positionAt(QPointF point) const;

    void draw(QPainter& painter, QPointF origin, const AppPalette& palette,
              std::optional<std::pair<int, int>> selection = std::nullopt,
              const QColor& selectionColor = {}) const;

private:
    enum class Role { strong, link, code, emphasis };
    struct Range {
        int start;
        int length;
        Role role;
    };
    friend struct ShapedTexts;

    // The shaped text with its lines at the laid-out width, made when it was evicted.
    QTextLayout& shaped() const;
    std::unique_ptr<QTextLayout> shape() const;
    void breakLines(QTextLayout& layout, qreal width) const;
    void release() const;
    qreal lineTop(int line) const;

    TextStyle m_style;
    QString m_shown;
    mutable std::unique_ptr<QTextLayout> m_layout;
    // Places in the list of shaped texts, most recently used first.
    mutable MarkdownText* m_newer = nullptr;
    mutable MarkdownText* m_older = nullptr;
    QList<Range> m_ranges;
    QList<Link> m_links;
    QList<std::pair<int, int>> m_linkRanges;
    int m_lineCount = 0;
    // The lines at earlier widths, most recent last.
    struct Lines {
        qreal width;
        int count;
        qreal naturalWidth;
        qreal endX;
        qreal lastLineWidth;
        QList<QList<QRectF>> linkRects;
    };
    QList<Lines> m_past;
    mutable qreal m_linesWidth = -1;  // the width m_layout's lines are broken at
    qreal m_endX = 0;
    qreal m_lastLineWidth = 0;
    qreal m_lineBox = 0;
    qreal m_height = 0;
    qreal m_naturalWidth = 0;
    qreal m_width = -1;
};

QColor colorOf(TextColor color, const AppPalette& palette);
// Links are drawn and underlined in the accent: it reads against the page in both themes.
QColor linkColor(const AppPalette& palette);

}  // namespace vorlane::markdown
