#pragma once

#include "ui/theme/AppPalette.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <vector>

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
// repaints. The text is shaped in pieces: one per source line, and a long line is cut at the
// start of a laid-out line once it has many. A text that extends the previous one lays out again
// only the pieces from its first changed character on. Only the line geometry is kept for good;
// the shaped pieces (QTextLayouts) are kept for the texts laid out or drawn most recently and
// made again, piece by piece, when an evicted one is drawn.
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
    int lineCount() const { return m_lineCount; }
    // The top of the first line the last setText and layout may have changed, relative to the
    // origin; the lines above it kept their place and look.
    qreal changedTop() const { return m_changedLine * m_lineBox; }
    // Where a cursor after the last character sits: x after it, and the last line's box.
    QRectF endLineBox(qreal* endX) const;
    // The character position nearest to a point (relative to the origin).
    int positionAt(QPointF point) const;

    // Draws the lines that reach into the painter's clip (all of them without a clip).
    void draw(QPainter& painter, QPointF origin, const AppPalette& palette,
              std::optional<std::pair<int, int>> selection = std::nullopt,
              const QColor& selectionColor = {}) const;

private:
    enum class Role { strong, link, code, emphasis };
    struct Range {
        int start;
        int length;
        Role role;
        bool operator==(const Range&) const = default;
    };
    // A run of the shown text laid out on its own: a source line or a part of one.
    struct Piece {
        int start = 0;
        int end = 0;
        bool continued = false;  // the next piece goes on with the same source line
        int firstLine = 0;
        int lineCount = 0;
        qreal naturalWidth = 0;
        qreal endX = 0;                           // after the last character, on the last line
        qreal lastLineWidth = 0;                  // the last line's width
        QList<QRectF> codeBoxes;                  // relative to the text's origin, in line order
        QList<std::pair<int, QRectF>> linkBoxes;  // link index and box, as codeBoxes
        // The shaped text, from `start` to `shapedEnd`, its lines broken at `brokenAt`.
        mutable std::unique_ptr<QTextLayout> layout;
        mutable int shapedEnd = 0;
        mutable qreal brokenAt = -1;
    };
    friend struct ShapedTexts;

    void parse(const QString& text, QString& shown, QList<Range>& ranges, QList<Link>& links,
               QList<std::pair<int, int>>& linkRanges) const;
    std::unique_ptr<QTextLayout> shape(int start, int end) const;
    void breakLines(QTextLayout& layout, int firstLine, qreal width) const;
    // The piece's shaped text with its lines at the laid-out width.
    QTextLayout& shaped(const Piece& piece) const;
    void layOutFrom(size_t kept, std::vector<Piece>* reuse);
    void measure(Piece& piece) const;
    void finish();
    void charge() const;
    void release() const;
    qreal lineTop(int line) const { return line * m_lineBox; }

    TextStyle m_style;
    QString m_shown;
    bool m_rightToLeft = false;
    std::vector<Piece> m_pieces;
    bool m_pending = false;  // the pieces after the kept ones are still to be laid out
    int m_changedLine = 0;
    // Which colours of the shaped texts the shaped pieces carry.
    mutable quint64 m_colours = 0;
    // Places in the list of shaped texts, most recently used first, and the characters shaped.
    mutable MarkdownText* m_newer = nullptr;
    mutable MarkdownText* m_older = nullptr;
    mutable qsizetype m_charged = 0;
    QList<Range> m_ranges;
    QList<Link> m_links;
    QList<std::pair<int, int>> m_linkRanges;
    int m_lineCount = 0;
    // The lines at earlier widths, with their shaped pieces, most recent last.
    struct Lines {
        qreal width = -1;
        std::vector<Piece> pieces;
        bool pending = false;
        int changedLine = 0;
    };
    std::vector<Lines> m_past;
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
