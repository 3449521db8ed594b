/*
 * Lays out Markdown text in lines of equal height and shares one budget for the costly shaped text
 * among the MarkdownText objects. setText parses the text, keeps the pieces that end before the
 * first change and marks the rest pending; layout then shapes and breaks that rest for one width,
 * and finish sums the pieces into height, widths and link boxes. Until layout has run, draw paints
 * nothing and positionAt answers 0. Drawing and hit testing get shaped pieces through shaped(),
 * which makes evicted ones again. ShapedTexts has no lock, so the texts must be used from one
 * thread.
 */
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
    // Size, weight and code flag take separate bits, so different fonts get different keys; QFont
    // weights end at 1000 and stay below the flag at bit 48. Text at 17 px and weight 400 gives
    // (400 << 32) | 17.
    const quint64 key =
        (quint64(code) << 48) | (quint64(quint32(weight)) << 32) | quint32(pixelSize);
    auto it = fonts->find(key);
    // The reference points into the hash and may be invalid once another font is inserted, so it
    // has to be copied at once, as textFont and codeFont do.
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
// A piece laid out in more lines than this is cut before its last few, which stay a piece of
// their own that the next characters of a growing text are laid out with.
constexpr int kPieceLines = 12;
// Must stay below kPieceLines, so that the first part of a cut has at least one line. A source
// line of 13 laid-out lines is cut after its 11th.
constexpr int kCutKeeps = 2;

}  // namespace

// The texts whose shaped pieces are kept, most recently used first, and the colours the shaped
// pieces carry: a text shaped with other colours shapes again when drawn.
struct ShapedTexts {
    static inline MarkdownText* newest = nullptr;
    static inline MarkdownText* oldest = nullptr;
    // The sum of m_charged over the linked texts. A change to m_charged of a linked text must be
    // made here too, or eviction starts too early or too late.
    static inline qsizetype characters = 0;
    static inline QColor strong;
    static inline QColor link;
    // Counts the changes of the two colours above; a text whose m_colours differs drops its shaped
    // pieces before using them again.
    static inline quint64 colours = 0;

    // A text alone in the list has no neighbours, so only `newest` tells that it is linked.
    static bool linked(const MarkdownText* text) {
        return text->m_newer || text->m_older || newest == text;
    }

    static void unlink(const MarkdownText* text) {
        if (!linked(text)) return;
        (text->m_newer ? text->m_newer->m_older : newest) = text->m_older;
        (text->m_older ? text->m_older->m_newer : oldest) = text->m_newer;
        text->m_newer = text->m_older = nullptr;
        // m_charged itself stays, because touch adds it back when the text moves to the front;
        // release zeroes it afterwards.
        characters -= text->m_charged;
    }

    // Marks a text as just used; the least recently used ones over the budget lose theirs.
    static void touch(const MarkdownText* text) {
        // Drawing is const but still reorders the list, hence the cast. In the loop at the end
        // each release takes the oldest text and its charge off the list; the text in use is
        // spared even when it alone is over the budget, since its caller goes on with its layouts.
        auto* self = const_cast<MarkdownText*>(text);
        // A text already in front has its charge in the sum, which shaped() and charge() keep
        // current while it is linked.
        if (newest != self) {
            unlink(self);
            self->m_older = newest;
            (newest ? newest->m_newer : oldest) = self;
            newest = self;
            characters += self->m_charged;
        }
        while (characters > kShapedBudget && oldest != self) oldest->release();
    }

    // Only these two colours are part of the shaped text. The base colour comes from the painter's
    // pen, so a change of textSecondary alone shapes nothing again.
    static void useColours(const AppPalette& palette) {
        const QColor s = palette.textPrimary;
        const QColor l = linkColor(palette);
        if (s == strong && l == link) return;
        strong = s;
        link = l;
        ++colours;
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

// Also takes the text off the shared list, which would otherwise point to a destroyed object.
MarkdownText::~MarkdownText() { release(); }

// Drops the layouts at the current and the earlier widths. The pieces keep their line counts and
// boxes, so height and links stay valid without them.
void MarkdownText::release() const {
    // Must come before m_charged is zeroed, as unlink subtracts it from the shared sum.
    ShapedTexts::unlink(this);
    const auto drop = [](const std::vector<Piece>& pieces) {
        for (const Piece& p : pieces) {
            p.layout.reset();
            p.brokenAt = -1;
        }
    };
    drop(m_pieces);
    for (const Lines& lines : m_past) drop(lines.pieces);
    m_charged = 0;
}

// Counts afresh after pieces were dropped, moved or cut. It goes by shapedEnd, not end, because
// the first part of a cut line may still hold shaped text up to the end of its source line. The 1
// added makes an empty line count too.
void MarkdownText::charge() const {
    qsizetype charged = 0;
    const auto add = [&](const std::vector<Piece>& pieces) {
        for (const Piece& p : pieces)
            if (p.layout) charged += p.shapedEnd - p.start + 1;
    };
    add(m_pieces);
    for (const Lines& lines : m_past) add(lines.pieces);
    if (ShapedTexts::linked(this)) ShapedTexts::characters += charged - m_charged;
    m_charged = charged;
}

// Ranges count characters of the shown text: a plain span "a " and a strong span "b" give "a b"
// and the range {2, 1, strong}. The results go to the arguments because setText still compares
// them with the old members.
void MarkdownText::parse(const QString& text, QString& shown, QList<Range>& ranges,
                         QList<Link>& links, QList<std::pair<int, int>>& linkRanges) const {
    if (!m_style.inlineMarks) {
        shown = text;
        return;
    }
    for (const Span& span : inlineSpans(text)) {
        const int start = int(shown.size());
        const int length = int(span.text.size());
        shown += span.text;
        switch (span.kind) {
            case Span::Kind::plain:
                continue;
            case Span::Kind::code:
                ranges.append({start, length, Role::code});
                break;
            case Span::Kind::strong:
                ranges.append({start, length, Role::strong});
                break;
            case Span::Kind::emphasis:
                ranges.append({start, length, Role::emphasis});
                break;
            case Span::Kind::link:
                ranges.append({start, length, Role::link});
                // links and linkRanges grow together, so one index serves both: measure stores it
                // with each box and finish uses it on m_links. The rects stay empty until then.
                links.append({span.text, span.url, {}});
                linkRanges.append({start, length});
                break;
        }
    }
}

void MarkdownText::setText(const QString& text, const TextStyle& style) {
    const bool sameStyle = style.size == m_style.size && style.weight == m_style.weight &&
                           style.lineHeight == m_style.lineHeight && style.color == m_style.color &&
                           style.code == m_style.code && style.inlineMarks == m_style.inlineMarks;
    // Set before parse, which reads inlineMarks from it.
    m_style = style;
    QString shown;
    QList<Range> ranges;
    QList<Link> links;
    QList<std::pair<int, int>> linkRanges;
    parse(text, shown, ranges, links, linkRanges);
    const bool rightToLeft = shown.isRightToLeft();
    // The shape of each piece depends on the style and on the direction of the whole text, so
    // nothing can be kept at any width.
    if (!sameStyle || rightToLeft != m_rightToLeft) {
        m_past.clear();
        m_pieces.clear();
    } else {
        // The first character whose text or form changed.
        const auto [at, was] =
            std::mismatch(shown.cbegin(), shown.cend(), m_shown.cbegin(), m_shown.cend());
        qsizetype first = at - shown.cbegin();
        const auto [range, wasRange] =
            std::mismatch(ranges.cbegin(), ranges.cend(), m_ranges.cbegin(), m_ranges.cend());
        // Characters can stay the same and change form, so the first differing range on either
        // side moves the change back. If "b" in "a b" turns strong, the texts match up to 3 but
        // the change starts at 2.
        if (range != ranges.cend()) first = std::min<qsizetype>(first, range->start);
        if (wasRange != m_ranges.cend()) first = std::min<qsizetype>(first, wasRange->start);
        if (at == shown.cend() && was == m_shown.cend() && range == ranges.cend() &&
            wasRange == m_ranges.cend()) {
            // The same look: only where links lead may differ.
            for (qsizetype i = 0; i < links.size(); ++i) links[i].rects = m_links[i].rects;
            // Equal ranges hold equally many links, which makes the index into the old links valid
            // above.
            m_links = std::move(links);
            return;
        }
        // At every width, the pieces that end before it keep their lines.
        const auto keep = [&](std::vector<Piece>& pieces) {
            // The comparison below is strict because text added at a piece's end belongs to that
            // piece: "ab" growing to "abc" first changes at 2, the end of its piece, so the piece
            // is laid out again.
            size_t kept = 0;
            while (kept < pieces.size() && pieces[kept].end < first) ++kept;
            pieces.erase(pieces.begin() + qsizetype(kept), pieces.end());
            // The line at which layout goes on, which is 0 when no piece is kept.
            return kept ? pieces.back().firstLine + pieces.back().lineCount : 0;
        };
        m_changedLine = keep(m_pieces);
        for (Lines& lines : m_past) {
            lines.changedLine = keep(lines.pieces);
            // Earlier widths are only trimmed here; laying them out waits until layout asks for
            // that width.
            lines.pending = true;
        }
    }
    // The dropped pieces took their layouts with them, so the charge has to be counted again.
    charge();
    m_shown = std::move(shown);
    m_rightToLeft = rightToLeft;
    m_ranges = std::move(ranges);
    m_links = std::move(links);
    m_linkRanges = std::move(linkRanges);
    if (m_pieces.empty()) m_changedLine = 0;
    // Height, line count and widths describe the former text until layout runs.
    m_pending = true;
}

std::unique_ptr<QTextLayout> MarkdownText::shape(int start, int end) const {
    QList<QTextLayout::FormatRange> formats;
    // The ranges follow each other without overlapping.
    auto r = std::partition_point(m_ranges.cbegin(), m_ranges.cend(), [&](const Range& range) {
        return range.start + range.length <= start;
    });
    for (; r != m_ranges.cend() && r->start < end; ++r) {
        QTextCharFormat f;
        switch (r->role) {
            case Role::code:
                f.setFont(codeFont(m_style.size), QTextCharFormat::FontPropertiesAll);
                // Comes after setFont, which sets the weight as well and would overwrite it.
                f.setFontWeight(m_style.weight);
                break;
            case Role::strong:
                f.setFontWeight(700);
                // No colour is known before the first draw; what was shaped until then is shaped
                // again once useColours has set one.
                if (ShapedTexts::strong.isValid()) f.setForeground(ShapedTexts::strong);
                break;
            case Role::emphasis:
                f.setFontItalic(true);
                break;
            case Role::link:
                f.setFontUnderline(true);
                if (ShapedTexts::link.isValid()) f.setForeground(ShapedTexts::link);
                break;
        }
        // Formats count from the start of the piece, and a range that crosses a cut is clipped:
        // the range from 10 to 18 in a piece from 12 to 30 becomes start 0, length 6.
        const int a = std::max(r->start, start);
        const int b = std::min(r->start + r->length, end);
        if (a < b) formats.append({a - start, b - a, f});
    }
    auto layout = std::make_unique<QTextLayout>();
    layout->setText(m_shown.mid(start, end - start));
    layout->setFont(m_style.code ? codeFont(m_style.size) : textFont(m_style.size, m_style.weight));
    layout->setFormats(formats);
    QTextOption option;
    // A word longer than the line is broken inside instead of running past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The direction of the whole text, as if it were shaped at once.
    option.setTextDirection(m_rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    layout->setTextOption(option);
    return layout;
}

// beginLayout discards the former lines, so the same shaped text can be broken again at another
// width. firstLine counts from the top of the whole text, which makes the line positions relative
// to the text's origin, not to the piece.
void MarkdownText::breakLines(QTextLayout& layout, int firstLine, qreal width) const {
    layout.beginLayout();
    for (int l = firstLine;; ++l) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max<qreal>(1, width));
        // The line's box is the style's height; the text sits in it in proportion to its
        // ascent and descent.
        const qreal a = line.ascent();
        const qreal d = line.descent();
        // With a box of 28.9 (size 17 by 1.7), ascent 15 and descent 5, extra is 8.9 and the line
        // moves down by 8.9 * 15 / 20 = 6.675. A line taller than the box gets a negative extra
        // and moves up.
        const qreal extra = m_lineBox - (a + d);
        line.setPosition(QPointF(0, lineTop(l) + (a + d > 0 ? extra * a / (a + d) : 0)));
    }
    layout.endLayout();
}

QTextLayout& MarkdownText::shaped(const Piece& piece) const {
    // m_colours stands for the pieces at all widths, so they are dropped together.
    if (m_colours != ShapedTexts::colours) {
        release();
        m_colours = ShapedTexts::colours;
    }
    if (!piece.layout) {
        // Shaped only up to the piece's own end: the first part of a cut line comes back without
        // the tail it was first shaped with.
        piece.layout = shape(piece.start, piece.end);
        piece.shapedEnd = piece.end;
        // A piece whose layout was moved to another width in layOutFrom still has its old
        // brokenAt, which could skip the line breaking below.
        piece.brokenAt = -1;
        m_charged += piece.end - piece.start + 1;
        // For a text not yet linked, touch adds the whole charge instead.
        if (ShapedTexts::linked(this)) ShapedTexts::characters += piece.end - piece.start + 1;
    }
    if (piece.brokenAt != m_width) {
        breakLines(*piece.layout, piece.firstLine, m_width);
        piece.brokenAt = m_width;
    }
    // May evict other texts but not this one, so the layout returned is still there for the
    // caller.
    ShapedTexts::touch(this);
    return *piece.layout;
}

// Copies out of the layout what must outlive it, so the lines have to be broken at the current
// width first. Only the first p.lineCount lines are read, because the layout of a cut piece holds
// more.
void MarkdownText::measure(Piece& p) const {
    const QTextLayout& layout = *p.layout;
    p.naturalWidth = 0;
    for (int l = 0; l < p.lineCount; ++l)
        p.naturalWidth = std::max(p.naturalWidth, layout.lineAt(l).naturalTextWidth());
    p.endX = 0;
    p.lastLineWidth = 0;
    if (p.lineCount > 0) {
        const QTextLine last = layout.lineAt(p.lineCount - 1);
        p.endX = last.cursorToX(p.end - p.start);
        // The width the line was given, not that of its text, which naturalTextWidth tells.
        p.lastLineWidth = last.width();
    }
    p.codeBoxes.clear();
    p.linkBoxes.clear();
    // Calls f(line index, from, to) for the parts of [start, end) on each line, in line order;
    // `line` only moves forwards, so a walk over ordered runs costs their lines once.
    int line = 0;
    const auto eachLinePart = [&](int start, int end, auto&& f) {
        start = std::max(start, p.start);
        end = std::min(end, p.end);
        while (line < p.lineCount) {
            const QTextLine l = layout.lineAt(line);
            if (p.start + l.textStart() + l.textLength() > start) break;
            ++line;
        }
        for (int i = line; i < p.lineCount; ++i) {
            const QTextLine l = layout.lineAt(i);
            const int ls = p.start + l.textStart();
            if (ls >= end) break;
            const int a = std::max(start, ls);
            const int b = std::min(end, ls + l.textLength());
            if (a < b) f(i, l, l.cursorToX(a - p.start), l.cursorToX(b - p.start));
        }
    };
    auto r = std::partition_point(m_ranges.cbegin(), m_ranges.cend(), [&](const Range& range) {
        return range.start + range.length <= p.start;
    });
    for (; r != m_ranges.cend() && r->start < p.end; ++r) {
        if (r->role != Role::code) continue;
        eachLinePart(r->start, r->start + r->length,
                     [&](int, const QTextLine& l, qreal x1, qreal x2) {
                         // In right-to-left text x falls as the position grows, hence the min and
                         // abs.
                         const QRectF box(std::min(x1, x2), l.y(), std::abs(x2 - x1), l.height());
                         p.codeBoxes.append(QRectF(box.toAlignedRect()));
                     });
    }
    // The links are walked from the top of the piece again, and eachLinePart never moves `line`
    // back.
    line = 0;
    const auto firstLink = std::partition_point(
        m_linkRanges.cbegin(), m_linkRanges.cend(),
        [&](const std::pair<int, int>& link) { return link.first + link.second <= p.start; });
    for (auto k = firstLink; k != m_linkRanges.cend() && k->first < p.end; ++k) {
        const int index = int(k - m_linkRanges.cbegin());
        eachLinePart(
            k->first, k->first + k->second, [&](int i, const QTextLine&, qreal x1, qreal x2) {
                // A link box takes the full line box, while a code box has the height of the text
                // line.
                p.linkBoxes.append({index, QRectF(std::min(x1, x2), lineTop(p.firstLine + i),
                                                  std::abs(x2 - x1), m_lineBox)});
            });
    }
}

// Keeps the first `kept` pieces and lays out the source lines after them. At least one piece
// results, even for an empty text, and a final newline gives an empty last piece: "ab\n" becomes 0
// to 2 and 3 to 3.
void MarkdownText::layOutFrom(size_t kept, std::vector<Piece>* reuse) {
    if (m_colours != ShapedTexts::colours) {
        release();
        m_colours = ShapedTexts::colours;
        // release has just dropped the layouts in m_past as well, where reuse points.
        reuse = nullptr;
    }
    m_pieces.erase(m_pieces.begin() + qsizetype(kept), m_pieces.end());
    int line = 0;
    qsizetype at = 0;
    if (kept > 0) {
        const Piece& last = m_pieces.back();
        line = last.firstLine + last.lineCount;
        // After a continued piece the source line goes on right at its end; otherwise the newline
        // there is skipped.
        at = last.end + (last.continued ? 0 : 1);
    }
    size_t r = 0;
    while (true) {
        const qsizetype newline = m_shown.indexOf(u'\n', at);
        const int end = int(newline < 0 ? m_shown.size() : newline);
        Piece p;
        p.start = int(at);
        p.end = end;
        p.firstLine = line;
        // A source line shaped at another width is only broken again.
        if (reuse) {
            while (r < reuse->size() && (*reuse)[r].start < at) ++r;
            if (r < reuse->size()) {
                const Piece& old = (*reuse)[r];
                // Only a layout that covers the whole source line fits. The text is compared too,
                // since a cut piece kept by setText can hold shaped characters past its end that
                // have changed since.
                if (old.start == at && old.layout && old.shapedEnd == end &&
                    (at == 0 || m_shown[at - 1] == u'\n') &&
                    QStringView(old.layout->text()) == QStringView(m_shown).sliced(at, end - at)) {
                    // The earlier width keeps its line geometry; shaped() makes this layout again
                    // if it is needed there.
                    p.layout = std::move(old.layout);
                    p.shapedEnd = end;
                }
            }
        }
        if (!p.layout) {
            p.layout = shape(p.start, end);
            p.shapedEnd = end;
        }
        breakLines(*p.layout, line, m_width);
        p.brokenAt = m_width;
        p.lineCount = p.layout->lineCount();
        // Cutting limits what a growing line costs: only the piece after the last cut is shaped
        // again, not the whole source line.
        if (p.lineCount > kPieceLines) {
            // The lines before the last few keep this shaped text; the rest is shaped anew.
            const int cutLine = p.lineCount - kCutKeeps;
            Piece rest;
            rest.start = p.start + p.layout->lineAt(cutLine).textStart();
            rest.end = end;
            rest.firstLine = line + cutLine;
            p.end = rest.start;
            p.continued = true;
            // The layout still holds the lines after the cut; this count keeps measure and draw
            // away from them.
            p.lineCount = cutLine;
            measure(p);
            // Advanced before the lines of rest are broken, as they are placed by their number in
            // the whole text.
            line += p.lineCount;
            m_pieces.push_back(std::move(p));
            rest.layout = shape(rest.start, end);
            rest.shapedEnd = end;
            breakLines(*rest.layout, line, m_width);
            rest.brokenAt = m_width;
            rest.lineCount = rest.layout->lineCount();
            p = std::move(rest);
        }
        measure(p);
        line += p.lineCount;
        m_pieces.push_back(std::move(p));
        if (newline < 0) break;
        at = newline + 1;
    }
}

void MarkdownText::finish() {
    m_pending = false;
    charge();
    const Piece& last = m_pieces.back();
    m_lineCount = last.firstLine + last.lineCount;
    m_height = std::max(lineTop(m_lineCount), m_lineBox);
    m_naturalWidth = 0;
    // Collected again from all pieces, because the kept ones add boxes too and the links may be
    // new.
    for (auto& link : m_links) link.rects.clear();
    for (const Piece& p : m_pieces) {
        m_naturalWidth = std::max(m_naturalWidth, p.naturalWidth);
        for (const auto& [index, box] : p.linkBoxes)
            if (index < m_links.size()) m_links[index].rects.append(box);
    }
    m_endX = last.endX;
    m_lastLineWidth = last.lastLineWidth;
    // Only a text with shaped pieces takes a place among the shaped texts.
    if (m_charged > 0) ShapedTexts::touch(this);
}

// Lays out at a huge width, reads the widest source line and goes back to the former width, whose
// lines are waiting in m_past. A text that was pending stays at the huge width, so layout must be
// called with the wanted one before drawing.
qreal MarkdownText::unwrappedWidth() {
    const qreal width = m_pending ? -1 : m_width;
    constexpr qreal kUnwrapped = 1e6;
    layout(kUnwrapped);
    const qreal widest = m_naturalWidth;
    if (width >= 0 && width != kUnwrapped) layout(width);
    return widest;
}

void MarkdownText::layout(qreal width) {
    if (width == m_width && !m_pending) return;
    // Set before any line is placed, since lineTop multiplies by it.
    m_lineBox = m_style.size * m_style.lineHeight;
    std::vector<Piece>* reuse = nullptr;
    if (width != m_width) {
        // Layouts often ask for the same few widths in turn: each keeps its lines and shaped
        // pieces, and is brought up to date when it is asked for again.
        if (m_width >= 0) {
            // Saved before the search below, together with its pending state, so that up to three
            // widths asked for in turn each find their lines again.
            m_past.push_back({m_width, std::move(m_pieces), m_pending, m_changedLine});
            if (qsizetype(m_past.size()) > kKeptWidths) m_past.erase(m_past.begin());
        }
        m_pieces.clear();
        m_width = width;
        const auto known = std::find_if(m_past.begin(), m_past.end(),
                                        [&](const Lines& lines) { return lines.width == width; });
        if (known != m_past.end()) {
            // These may be pieces that setText trimmed; `pending` then makes the lines after them
            // be laid out below.
            m_pieces = std::move(known->pieces);
            m_pending = known->pending;
            m_changedLine = known->changedLine;
            m_past.erase(known);
        } else {
            // A new width: the source lines shaped at the last one are only broken again.
            m_pending = true;
            m_changedLine = 0;
            if (!m_past.empty()) reuse = &m_past.back().pieces;
        }
    }
    // m_pieces holds just what may stay, so the work starts after it. A known width that is up to
    // date goes straight to finish.
    if (m_pending) layOutFrom(m_pieces.size(), reuse);
    finish();
}

// endX must point to a value, as it is written in either case. The line count is 0 only before the
// first layout.
QRectF MarkdownText::endLineBox(qreal* endX) const {
    const int count = m_lineCount;
    if (count == 0) {
        *endX = 0;
        return QRectF(0, 0, 0, m_lineBox);
    }
    *endX = m_endX;
    return QRectF(0, lineTop(count - 1), m_lastLineWidth, m_lineBox);
}

// The result is an index into shownText(), from 0 to its size.
int MarkdownText::positionAt(QPointF point) const {
    const int count = m_lineCount;
    if (count == 0 || m_pieces.empty() || m_pending) return 0;
    if (point.y() < 0) return 0;
    if (point.y() >= m_height) return int(m_shown.size());
    // The last line whose top is at or above the point.
    int l = std::clamp(int(point.y() / m_lineBox), 0, count - 1);
    while (l + 1 < count && lineTop(l + 1) <= point.y()) ++l;
    while (l > 0 && lineTop(l) > point.y()) --l;
    const auto piece = std::partition_point(m_pieces.begin(), m_pieces.end(), [&](const Piece& p) {
        return p.firstLine + p.lineCount <= l;
    });
    if (piece == m_pieces.end()) return int(m_shown.size());
    const QTextLayout& layout = shaped(*piece);
    int at = piece->start + layout.lineAt(l - piece->firstLine).xToCursor(point.x());
    // Past the end of a line that the next piece goes on from, the position is before its last
    // character, as on any line but the last of a shaped text.
    if (piece->continued && l == piece->firstLine + piece->lineCount - 1 && at >= piece->end)
        at = piece->start + layout.previousCursorPosition(piece->end - piece->start);
    return at;
}

void MarkdownText::draw(QPainter& painter, QPointF origin, const AppPalette& palette,
                        std::optional<std::pair<int, int>> selection,
                        const QColor& selectionColor) const {
    const QColor base = colorOf(m_style.color, palette);
    // Runs without a colour of their own are drawn with this pen.
    painter.setPen(base);
    if (m_width < 0 || m_pieces.empty() || m_pending) return;
    // Must come before shaped(), which compares the colour count to decide whether to shape again.
    ShapedTexts::useColours(palette);
    // Only the lines that reach into the clip.
    QRectF visible(-1e9, -1e9, 2e9, 2e9);
    if (painter.hasClipping()) visible = painter.clipBoundingRect().translated(-origin);
    const int firstLine = int(std::clamp(std::floor(visible.top() / m_lineBox), 0.0, 1e9));
    const int lastLine =
        int(std::clamp(std::floor(visible.bottom() / m_lineBox), -1.0, double(m_lineCount - 1)));
    QColor codeBackground = base;
    codeBackground.setAlphaF(0.08f);
    // The selection runs from first up to but not including second, in positions of the shown
    // text; an empty or reversed one draws nothing.
    const bool selected = selection && selection->second > selection->first;
    auto it = std::partition_point(m_pieces.begin(), m_pieces.end(), [&](const Piece& p) {
        return p.firstLine + p.lineCount <= firstLine;
    });
    for (; it != m_pieces.end() && it->firstLine <= lastLine; ++it) {
        const Piece& p = *it;
        const QTextLayout& layout = shaped(p);
        const int from = std::max(firstLine, p.firstLine) - p.firstLine;
        const int to = std::min(lastLine, p.firstLine + p.lineCount - 1) - p.firstLine;
        const qreal top = lineTop(p.firstLine + from);
        // Code backgrounds are filled first, then on each line the selection and the text, so that
        // the glyphs end up on top of both.
        const qreal bottom = lineTop(p.firstLine + to + 1);
        auto box = std::partition_point(p.codeBoxes.cbegin(), p.codeBoxes.cend(),
                                        [&](const QRectF& b) { return b.bottom() < top; });
        for (; box != p.codeBoxes.cend() && box->top() < bottom; ++box)
            painter.fillRect(box->translated(origin), codeBackground);
        for (int l = from; l <= to; ++l) {
            const QTextLine line = layout.lineAt(l);
            if (selected) {
                const int ls = p.start + line.textStart();
                const int a = std::max(selection->first, ls);
                const int b = std::min(selection->second, ls + line.textLength());
                if (a < b) {
                    const qreal x1 = line.cursorToX(a - p.start);
                    const qreal x2 = line.cursorToX(b - p.start);
                    const QRectF band(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height());
                    painter.fillRect(QRectF(band.toAlignedRect()).translated(origin),
                                     selectionColor);
                }
            }
            line.draw(&painter, origin);
        }
    }
}

}  // namespace vorlane::markdown
