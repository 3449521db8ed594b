/*
 * Splits Markdown text into blocks, and a piece of text into inline spans, with hand-written scans
 * that follow the regular expressions quoted beside them. IncrementalParser::update cuts the text
 * into line spans, and Walk turns these into two parallel lists, the blocks and a BlockInfo for
 * each. A BlockInfo records how far down the parse looked to settle its block, so when the text
 * grows at its end, blocks settled by complete lines stay and the walk goes on from the first one
 * that is not. inlineSpans works separately, in one pass from left to right. The ...ByPattern
 * functions get the same kinds of result from real regular expressions, and a thread-local counter
 * tallies the characters the scans read.
 */
#include "features/chat/domain/MarkdownParser.h"

#include <QRegularExpression>

#include <algorithm>

namespace vorlane::markdown {

namespace {

// Running total for the current thread. Nothing here sets it back, so the cost of one call is the
// difference between two values of charactersRead().
thread_local qsizetype t_reads = 0;

void read(qsizetype characters) { t_reads += characters; }

// The end of the run of white space from `i`.
qsizetype spaceRun(QStringView s, qsizetype i) {
    const qsizetype from = i;
    while (i < s.size() && isSpace(s[i])) ++i;
    // The extra one stands for the character that ended the run, which was looked at too.
    read(i - from + 1);
    return i;
}

// The end of the run of `c` from `i`.
qsizetype charRun(QStringView s, qsizetype i, char16_t c) {
    const qsizetype from = i;
    while (i < s.size() && s[i] == c) ++i;
    read(i - from + 1);
    return i;
}

bool hasLineTerminator(QStringView s) {
    // Counts the whole view although the search may stop earlier, so the tally is an upper bound
    // here.
    read(s.size());
    return std::any_of(s.begin(), s.end(), [](QChar c) { return isLineTerminator(c); });
}

// "^\s*(```+|~~~+)": the fence character, or 0.
char16_t fenceOf(QStringView line) {
    const qsizetype i = spaceRun(line, 0);
    // Both characters are tried from the same position, so at most one run is non-empty; two
    // backticks give 0, three or more give the backtick.
    for (const char16_t c : {u'`', u'~'}) {
        if (charRun(line, i, c) - i >= 3) return c;
    }
    return 0;
}

// "^\s*" then three or more fence characters.
bool closesFence(QStringView line, char16_t fence) {
    const qsizetype i = spaceRun(line, 0);
    // What follows the run is not looked at, and the length of the opening fence is not compared:
    // three characters close a fence opened with five.
    return charRun(line, i, fence) - i >= 3;
}

// "^\s{0,3}#{1,6}" followed by white space: the end of the hashes, or -1.
qsizetype headingHashes(QStringView line) {
    const qsizetype w = spaceRun(line, 0);
    if (w > 3) return -1;
    const qsizetype r = charRun(line, w, u'#');
    // Seven hashes are no heading, nor are hashes that end the line or touch the text, as in
    // "#tag".
    if (r == w || r - w > 6 || r >= line.size() || !isSpace(line[r])) return -1;
    return r;
}

// "^\s{0,3}#{1,6}\s+".
bool startsHeading(QStringView line) { return headingHashes(line) >= 0; }

// "^\s{0,3}(#{1,6})\s+(.+?)\s*#*\s*$" decided from the right: the shortest text is the one that
// stops where the closing run (white space, hashes, white space) begins, or one character past
// its start when the run reaches back further.
std::optional<HeadingMatch> headingMatch(QStringView line) {
    const qsizetype hashes = headingHashes(line);
    if (hashes < 0) return std::nullopt;
    const qsizetype n = line.size();
    // The closing run's start: trailing white space, then hashes, then white space.
    qsizetype tail = n;
    while (tail > 0 && isSpace(line[tail - 1])) --tail;
    // Remembers where the trailing white space began, so that the next test can tell whether
    // closing hashes were found. In "## Title ##" the tail goes from 11 back over the hashes to 9
    // and over the space to 8, and the text is characters 3 to 8, "Title".
    const qsizetype afterSpace = tail;
    while (tail > 0 && line[tail - 1] == u'#') --tail;
    if (tail < afterSpace) {
        while (tail > 0 && isSpace(line[tail - 1])) --tail;
    }
    read(n - tail + 1);
    const qsizetype spaced = spaceRun(line, hashes);
    // The text starts after the white space, or, when the line ends there, one character before.
    qsizetype start = spaced;
    // Nothing but white space follows the hashes. The pattern then gives one white space back to
    // the text: "##  " has the text " ", while "## " has none to spare and is no heading.
    if (start == n) {
        start = n - 1;
        while (start > hashes && isLineTerminator(line[start])) --start;
        read(n - start);
        if (start <= hashes) return std::nullopt;
    }
    // The text needs one character even when the closing run reaches back past its start: in "##
    // #" the tail falls to 2 but the text starts at 3, so the end is 4 and the text "#".
    const qsizetype end = std::max(start + 1, tail);
    // Lines are split at "\n", so a lone "\r" or U+2028 can still stand inside one; the pattern's
    // dot does not cross it.
    if (hasLineTerminator(line.sliced(start, end - start))) return std::nullopt;
    // The end of the hashes includes the indentation, which is taken off for the level: "  ### x"
    // gives 5 - 2 = 3.
    return HeadingMatch{int(hashes - spaceRun(line, 0)),
                        line.sliced(start, end - start).toString()};
}

// "^\s{0,3}([-*_])(?:\s*\1){2,}\s*$".
bool isRule(QStringView line) {
    const qsizetype w = spaceRun(line, 0);
    if (w > 3 || w >= line.size()) return false;
    // The first visible character fixes the mark, and any other visible character ends the test:
    // "- - -" counts three and is a rule, "--*" is not.
    const char16_t c = line[w].unicode();
    if (c != u'-' && c != u'*' && c != u'_') return false;
    int count = 0;
    for (qsizetype i = w; i < line.size(); ++i) {
        if (line[i] == c) {
            ++count;
        } else if (!isSpace(line[i])) {
            read(i - w + 1);
            return false;
        }
    }
    read(line.size() - w);
    return count >= 3;
}

// "^\s*>".
bool startsQuote(QStringView line) {
    const qsizetype w = spaceRun(line, 0);
    return w < line.size() && line[w] == u'>';
}

// "^\s*>\s?(.*)$": group 1.
std::optional<QStringView> quoteText(QStringView line) {
    const qsizetype w = spaceRun(line, 0);
    if (w >= line.size() || line[w] != u'>') return std::nullopt;
    const qsizetype after = w + 1;
    // One white space at most is dropped after the ">", so further indentation stays in the text:
    // ">   x" gives "  x".
    if (after < line.size() && isSpace(line[after]) && !hasLineTerminator(line.sliced(after + 1)))
        return line.sliced(after + 1);
    if (hasLineTerminator(line.sliced(after))) return std::nullopt;
    return line.sliced(after);
}

// "^:?-{3,}:?$".
bool isSeparatorCell(QStringView cell) {
    // Expects a trimmed cell, since no white space is accepted. ":---:" passes; ":--:" has two
    // dashes and fails.
    qsizetype i = cell.startsWith(u':') ? 1 : 0;
    const qsizetype dashes = charRun(cell, i, u'-');
    if (dashes - i < 3) return false;
    i = dashes;
    if (i < cell.size() && cell[i] == u':') ++i;
    return i == cell.size();
}

// The item text of "\s+(.+)$" from `from`: after the white space, or, when the line ends there,
// its last character.
std::optional<QStringView> itemText(QStringView line, qsizetype from) {
    const qsizetype n = line.size();
    const qsizetype spaced = spaceRun(line, from);
    // The marker must be followed by white space: "-x" is no list item.
    if (spaced == from) return std::nullopt;
    if (spaced < n) {
        if (hasLineTerminator(line.sliced(spaced))) return std::nullopt;
        return line.sliced(spaced);
    }
    // With only white space after the marker, the last one serves as the text if another remains
    // before it: "-  " has the text " ", "- " is no item.
    if (n - 1 <= from || isLineTerminator(line[n - 1])) return std::nullopt;
    return line.sliced(n - 1);
}

// The patterns the tests above stand for. They are ECMAScript's, written for PCRE2: `\s` is the
// ECMAScript white space class, `.` excludes the ECMAScript line terminators, `$` (end of the
// string only) is `\z`.
#define WS                  \
    u"\\t\\n\\x{0B}\\f\\r " \
    u"\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}"
// WS has no brackets of its own so that the link pattern can also place it inside a negated class;
// adjacent literals are joined into one pattern string.
#define S u"[" WS u"]"
#define DOT u"[^\\n\\r\\x{2028}\\x{2029}]"

QRegularExpression compile(const char16_t* pattern) {
    QRegularExpression re(QString::fromUtf16(pattern));
    // Compiles the pattern right away instead of leaving that to a later match.
    re.optimize();
    return re;
}

// The regular expressions behind lineTestsByPattern and inlineSpansByPattern, which read their
// capture groups by number: a change to the groups must be carried over to those functions.
struct Patterns {
    QRegularExpression fenceOpen = compile(u"^" S u"*(```+|~~~+)");
    QRegularExpression backtickClose = compile(u"^" S u"*`{3,}");
    QRegularExpression tildeClose = compile(u"^" S u"*~{3,}");
    QRegularExpression heading =
        compile(u"^" S u"{0,3}(#{1,6})" S u"+(" DOT u"+?)" S u"*#*" S u"*\\z");
    QRegularExpression headingStart = compile(u"^" S u"{0,3}#{1,6}" S u"+");
    QRegularExpression rule = compile(u"^" S u"{0,3}([-*_])(?:" S u"*\\1){2,}" S u"*\\z");
    QRegularExpression separatorCell = compile(u"^:?-{3,}:?\\z");
    QRegularExpression quote = compile(u"^" S u"*>" S u"?(" DOT u"*)\\z");
    QRegularExpression quoteStart = compile(u"^" S u"*>");
    QRegularExpression bullet = compile(u"^(" S u"*)([-*+\\x{2022}])" S u"+(" DOT u"+)\\z");
    QRegularExpression ordered = compile(u"^(" S u"*)([0-9]+[.)])" S u"+(" DOT u"+)\\z");
    // Groups: 1 code, 2 and 3 strong, 4 and 5 emphasis, 6 link text, 7 link address. Strong stands
    // before emphasis so that a double mark is tried as a pair first, the order inlineSpans keeps
    // too.
    QRegularExpression inlineAll = compile(
        u"`([^`]+)`|\\*\\*(" DOT u"+?)\\*\\*|__(" DOT u"+?)__|(?<!\\*)\\*([^*\\n]+)\\*(?!\\*)|"
        u"(?<!_)_([^_\\n]+)_(?!_)|\\[([^\\]]+)\\]\\(([^" WS u"\\)]+)(?:" S u"+\"[^\"]*\")?\\)");
};

#undef WS
#undef S
#undef DOT

const Patterns& patterns() {
    // Built on the first call and then shared; the language makes this initialization happen once
    // even when several threads arrive together.
    static const Patterns p;
    return p;
}

// A match that gave up (PCRE2's match limit) is an error, not a failed match.
struct PatternError {};

// Passes a usable result through, matched or not, and throws for one that gave up;
// lineTestsByPattern catches this and returns nullopt.
QRegularExpressionMatch checked(QRegularExpressionMatch m) {
    if (!m.isValid()) throw PatternError{};
    return m;
}

bool matches(const QRegularExpression& re, QStringView line) {
    return checked(re.match(line)).hasMatch();
}

// Lines of a text as the parse walk reads them, noting the furthest line it looked at.
class Lines {
public:
    Lines(QStringView text, const std::vector<IncrementalParser::LineSpan>& spans)
        : m_text(text), m_spans(spans) {}
    bool has(qsizetype j) {
        // Noted even when line j does not exist: a block that stopped because the text ended then
        // reaches past the last line, and is opened again when more text arrives.
        note(j);
        return j < qsizetype(m_spans.size());
    }
    QStringView at(qsizetype j) {
        note(j);
        ++reads;
        const auto& s = m_spans[size_t(j)];
        return m_text.sliced(s.start, s.end - s.start);
    }
    // Walk sets this to -1 before each block, so that it gives the furthest line that block
    // depended on.
    qsizetype touched = -1;
    // Lines handed out, counting a line again each time it is asked for.
    qsizetype reads = 0;

private:
    void note(qsizetype j) { touched = std::max(touched, j); }
    QStringView m_text;
    const std::vector<IncrementalParser::LineSpan>& m_spans;
};

// Offers the same has() and at() as Lines over a plain list, without notes, so that the templates
// below serve both the walk and the public tests. It refers to the caller's list, which must
// outlive it.
class ViewLines {
public:
    explicit ViewLines(const QList<QStringView>& lines) : m_lines(lines) {}
    bool has(qsizetype j) const { return j >= 0 && j < m_lines.size(); }
    QStringView at(qsizetype j) const { return m_lines[j]; }

private:
    const QList<QStringView>& m_lines;
};

bool isBlank(QStringView line) { return trimmed(line).isEmpty(); }

template <class L>
bool tableHeaderAt(L& lines, qsizetype i) {
    // Asking for the next line comes first, so within the walk this test extends the block's reach
    // to line i + 1 even when line i has no "|".
    if (!lines.has(i + 1)) return false;
    if (!looksLikeTableRow(lines.at(i))) return false;
    // The number of cells need not agree with the header: "a | b" above a single "---" is a table
    // header too.
    const QStringList next = tableCells(lines.at(i + 1));
    if (next.isEmpty()) return false;
    return std::all_of(next.begin(), next.end(),
                       [](const QString& cell) { return isSeparatorCell(trimmed(cell)); });
}

template <class L>
bool startsBlockAt(L& lines, qsizetype j) {
    // Line j must exist. The table test stands last because it alone looks at line j + 1. The
    // heading test is looser than the one in Walk::one: "## " ends a paragraph here, yet becomes a
    // paragraph itself there, having no heading text.
    const QStringView line = lines.at(j);
    return fenceOf(line) != 0 || startsHeading(line) || isRule(line) || startsQuote(line) ||
           listMatch(line).has_value() || tableHeaderAt(lines, j);
}

void appendLine(QString& text, QStringView line, bool first) {
    // The caller says which line is first, because empty text does not show it: a code block may
    // begin with blank lines that have to be kept.
    if (!first) text += u'\n';
    text += line;
}

// The block walk over the lines of one text, continuing the parser's block list.
class Walk {
public:
    // The lines, blocks and infos belong to the caller. The two lists grow and shrink together:
    // the info at an index describes the block at that index.
    Walk(Lines& lines, QList<Block>& blocks, std::vector<IncrementalParser::BlockInfo>& infos)
        : m_lines(lines), m_blocks(blocks), m_infos(infos) {}

    // Parses blocks from line `from` to the end of the text.
    void from(qsizetype from) {
        qsizetype i = from;
        while (true) {
            while (m_lines.has(i) && isBlank(m_lines.at(i))) ++i;
            if (!m_lines.has(i)) return;
            // A block takes at least its own first line, so the loop moves forward. Blank lines
            // between blocks are skipped here and belong to neither.
            i = one(i);
        }
    }

    // Continues block `index`'s line loop at line `line` (its earlier lines are kept), then parses
    // the rest of the text.
    void resume(qsizetype index, qsizetype line) {
        // Starts the note afresh; the lines that decided the block's type are not read again and
        // come back in through decideReach.
        m_lines.touched = -1;
        i_resume(index, line);
        from(m_infos[size_t(index)].end);
    }

private:
    void i_resume(qsizetype index, qsizetype line) {
        Block& b = m_blocks[index];
        IncrementalParser::BlockInfo& info = m_infos[size_t(index)];
        const size_t kept = size_t(line - info.firstBody);
        if (kept < info.bodyPos.size()) {
            if (b.type == BlockType::table) {
                b.rows.resize(info.bodyPos[kept]);
            } else {
                b.text.truncate(info.bodyPos[kept]);
            }
            info.bodyPos.resize(kept);
        }
        info.end = body(b, info, line);
        info.reach = std::max(info.decideReach, m_lines.touched);
    }

    // One block from line i (not blank); returns the line after it.
    qsizetype one(qsizetype i) {
        m_lines.touched = -1;
        const QStringView line = m_lines.at(i);
        Block b;
        IncrementalParser::BlockInfo info;
        info.start = i;
        info.firstBody = i + 1;
        bool multiLine = true;
        // The order decides lines that fit several types. A rule goes before a list item, as "* *
        // *" is both; a table header goes before quote and list, so "- a | b" above "---|---"
        // starts a table. A paragraph takes what is left.
        if (fenceOf(line) != 0) {
            b.type = BlockType::code;
        } else if (auto h = headingMatch(line)) {
            b.type = BlockType::heading;
            b.level = h->level;
            b.text = std::move(h->text);
            multiLine = false;
        } else if (isRule(line)) {
            b.type = BlockType::rule;
            multiLine = false;
        } else if (tableHeaderAt(m_lines, i)) {
            b.type = BlockType::table;
            b.rows.append(tableCells(line));
            // The header is already the first row and the separator line adds none, so the body
            // begins two lines down.
            info.firstBody = i + 2;
        } else if (const auto q = quoteText(line)) {
            b.type = BlockType::quote;
            b.text = q->toString();
        } else if (auto item = listMatch(line)) {
            b.type = BlockType::listItem;
            b.level = item->level;
            b.marker = std::move(item->marker);
            b.text = std::move(item->text);
            multiLine = false;
        } else {
            b.type = BlockType::paragraph;
            b.text = trimmed(line).toString();
        }
        // Taken before the body is read: the lines up to here settled the type, and update may
        // resume the block without deciding it again only if they were complete.
        info.decideReach = m_lines.touched;
        info.end = multiLine ? body(b, info, info.firstBody) : i + 1;
        info.reach = m_lines.touched;
        m_blocks.append(std::move(b));
        m_infos.push_back(std::move(info));
        return m_infos.back().end;
    }

    // The block's line loop from line j; returns the line after the block.
    qsizetype body(Block& b, IncrementalParser::BlockInfo& info, qsizetype j) {
        // Continues from any body line, for a new block as for a resumed one. Every line that is
        // kept first records the current size in bodyPos, which is what i_resume cuts back to.
        switch (b.type) {
            case BlockType::code: {
                // Read again from the opening line, since the block does not store its fence
                // character and a resumed block needs it as well.
                const char16_t fence = fenceOf(m_lines.at(info.start));
                for (; m_lines.has(j); ++j) {
                    const QStringView line = m_lines.at(j);
                    // The closing line is consumed but not added to the text. Without one, the
                    // block runs to the end of the text.
                    if (closesFence(line, fence)) return j + 1;
                    info.bodyPos.push_back(b.text.size());
                    appendLine(b.text, line, j == info.firstBody);
                }
                return j;
            }
            case BlockType::quote:
                for (; m_lines.has(j); ++j) {
                    const auto q = quoteText(m_lines.at(j));
                    // A line without ">" ends the quote, even when it would read on as the same
                    // sentence.
                    if (!q) return j;
                    info.bodyPos.push_back(b.text.size());
                    appendLine(b.text, *q, false);
                }
                return j;
            case BlockType::table:
                for (; m_lines.has(j); ++j) {
                    const QStringView line = m_lines.at(j);
                    if (!line.contains(u'|')) return j;
                    QStringList cells = tableCells(line);
                    // "| a |" has a bar but one cell, so it ends the table. Rows may differ in
                    // length; paddedTableRows evens them out.
                    if (cells.size() < 2) return j;
                    // For a table the recorded size is a number of rows, not of characters.
                    info.bodyPos.push_back(b.rows.size());
                    b.rows.append(std::move(cells));
                }
                return j;
            case BlockType::paragraph:
                for (; m_lines.has(j); ++j) {
                    const QStringView line = m_lines.at(j);
                    // The block test may look at line j + 1, so a paragraph line is settled only
                    // once the line after it is complete; update steps back one line further for
                    // paragraphs because of this.
                    if (isBlank(line) || startsBlockAt(m_lines, j)) return j;
                    info.bodyPos.push_back(b.text.size());
                    appendLine(b.text, trimmed(line), false);
                }
                return j;
            default:
                return j;
        }
    }

    Lines& m_lines;
    QList<Block>& m_blocks;
    std::vector<IncrementalParser::BlockInfo>& m_infos;
};

// Maps the first captured group of inlineAll to its kind; group 6, the link text, falls to the
// default.
Span::Kind kindOfGroup(int group) {
    switch (group) {
        case 1:
            return Span::Kind::code;
        case 2:
        case 3:
            return Span::Kind::strong;
        case 4:
        case 5:
            return Span::Kind::emphasis;
        default:
            return Span::Kind::link;
    }
}

void addPlain(QList<Span>& spans, QStringView text) {
    if (!text.isEmpty()) spans.append(Span{Span::Kind::plain, text.toString(), {}});
}

// The first position at or after a given one where a test holds (the text's size when none).
// Asked for positions that never go back, it reads each character once.
template <class Test>
class Next {
public:
    Next(QStringView text, Test test) : m_text(text.utf16()), m_size(text.size()), m_test(test) {}

    qsizetype from(qsizetype i) {
        // The last answer still holds for a position between the one asked before and the one
        // found: after from(2) gave 9, from(5) gives 9 without reading. A position past the end is
        // returned as it is, so callers compare with ">= n" rather than "== n".
        if (i < m_asked || m_found < i) {
            qsizetype k = i;
            while (k < m_size && !m_test(m_text, m_size, k)) ++k;
            read(k - i + 1);
            m_found = k;
        }
        m_asked = i;
        return m_found;
    }

private:
    const char16_t* m_text;
    qsizetype m_size;
    Test m_test;
    qsizetype m_asked = 0;
    qsizetype m_found = -1;
};

template <class Test>
Next<Test> nextWhere(QStringView text, Test test) {
    return Next<Test>(text, test);
}

// One match of the inline pattern: where it ends, its kind and where its text (and address) are.
struct Found {
    qsizetype end = -1;  // -1: none at this position
    Span::Kind kind = Span::Kind::plain;
    qsizetype text = 0;
    qsizetype textEnd = 0;
    qsizetype url = 0;
    qsizetype urlEnd = 0;
};

}  // namespace

QStringView trimmed(QStringView text) {
    qsizetype a = 0;
    qsizetype b = text.size();
    while (a < b && isSpace(text[a])) ++a;
    while (b > a && isSpace(text[b - 1])) --b;
    return text.sliced(a, b - a);
}

// Matches a bullet or a number with "." or ")", then white space and text. The bullet characters
// share one marker, while a number keeps its own, as in "12)".
std::optional<ListMatch> listMatch(QStringView line) {
    const qsizetype w = spaceRun(line, 0);
    if (w >= line.size()) return std::nullopt;
    const QChar c = line[w];
    qsizetype markerEnd = w + 1;
    const bool bullet = c == u'-' || c == u'*' || c == u'+' || c == u'\u2022';
    if (!bullet) {
        qsizetype d = w;
        while (d < line.size() && line[d] >= u'0' && line[d] <= u'9') ++d;
        read(d - w + 1);
        if (d == w || d >= line.size() || (line[d] != u'.' && line[d] != u')')) return std::nullopt;
        markerEnd = d + 1;
    }
    const auto text = itemText(line, markerEnd);
    if (!text) return std::nullopt;
    ListMatch r;
    // Two white space characters make a level, rounded down and capped: five give level 2,
    // fourteen give 5. A tab counts as one character.
    r.level = int(std::min<qsizetype>(w / 2, 5));
    r.marker = bullet ? QStringLiteral("\u2022") : line.sliced(w, markerEnd - w).toString();
    r.text = text->toString();
    return r;
}

// Runs the one-line tests independently of each other, so several may hold for one line; the order
// of precedence lies in Walk::one.
LineTests lineTests(QStringView line) {
    LineTests t;
    if (const char16_t f = fenceOf(line)) t.fence = QChar(f);
    t.closesBackticks = closesFence(line, u'`');
    t.closesTildes = closesFence(line, u'~');
    t.heading = headingMatch(line);
    t.headingStart = startsHeading(line);
    t.rule = isRule(line);
    if (const auto q = quoteText(line)) t.quote = q->toString();
    t.quoteStart = startsQuote(line);
    t.list = listMatch(line);
    t.separatorCell = isSeparatorCell(trimmed(line));
    return t;
}

// Fills the same fields as lineTests, from the regular expressions. An empty result means that a
// match gave up, not that nothing matched.
std::optional<LineTests> lineTestsByPattern(QStringView line) {
    const Patterns& p = patterns();
    try {
        LineTests t;
        // The group holds at least three characters when it matches, so taking its first one is
        // valid.
        if (const auto m = checked(p.fenceOpen.match(line)); m.hasMatch())
            t.fence = m.capturedView(1).front();
        t.closesBackticks = matches(p.backtickClose, line);
        t.closesTildes = matches(p.tildeClose, line);
        if (const auto m = checked(p.heading.match(line)); m.hasMatch())
            t.heading = HeadingMatch{int(m.capturedLength(1)), m.captured(2)};
        t.headingStart = matches(p.headingStart, line);
        t.rule = matches(p.rule, line);
        if (const auto m = checked(p.quote.match(line)); m.hasMatch()) t.quote = m.captured(1);
        t.quoteStart = matches(p.quoteStart, line);
        auto m = checked(p.bullet.match(line));
        const bool bullet = m.hasMatch();
        // Both list patterns number their groups alike: 1 indentation, 2 marker, 3 text. The code
        // below can therefore read either match.
        if (!bullet) m = checked(p.ordered.match(line));
        if (m.hasMatch()) {
            t.list = ListMatch{int(std::min<qsizetype>(m.capturedLength(1) / 2, 5)),
                               bullet ? QStringLiteral("\u2022") : m.captured(2), m.captured(3)};
        }
        t.separatorCell = matches(p.separatorCell, trimmed(line));
        return t;
    } catch (const PatternError&) {
        return std::nullopt;
    }
}

// One outer bar is dropped at each end and the rest is cut at bars without a backslash before
// them: "| a\|b | c |" gives "a|b" and "c".
QStringList tableCells(QStringView line) {
    QStringView t = trimmed(line);
    if (t.startsWith(u'|')) t = t.sliced(1);
    if (t.endsWith(u'|')) t.chop(1);
    QStringList cells;
    qsizetype from = 0;
    auto add = [&](qsizetype to) {
        QString cell = trimmed(t.sliced(from, to - from)).toString();
        // The backslash has done its work once the cells are cut, so it is removed from the cell
        // text.
        cell.replace(QStringLiteral("\\|"), QStringLiteral("|"));
        cells.append(std::move(cell));
    };
    for (qsizetype k = 0; k < t.size(); ++k) {
        if (t[k] != u'|' || (k > 0 && t[k - 1] == u'\\')) continue;
        add(k);
        from = k + 1;
    }
    // The piece after the last bar is added even when empty, so the result has at least one cell,
    // also for a blank line.
    add(t.size());
    return cells;
}

bool looksLikeTableRow(QStringView line) {
    // A bar is not enough: "a\|b" and "|x|" contain one but make a single cell.
    return line.contains(u'|') && tableCells(line).size() >= 2;
}

bool isTableHeader(const QList<QStringView>& lines, qsizetype index) {
    ViewLines view(lines);
    return tableHeaderAt(view, index);
}

bool startsBlock(const QList<QStringView>& lines, qsizetype index) {
    ViewLines view(lines);
    // startsBlockAt reads the line without checking that it exists, so the range is tested first.
    return view.has(index) && startsBlockAt(view, index);
}

// Gives the same spans as the inlineAll pattern in one pass. The finders below live for the whole
// call: as the position moves forward, each goes on from its last answer instead of searching the
// rest of the text for every mark.
QList<Span> inlineSpans(QStringView text) {
    const qsizetype n = text.size();
    // The tests see the text as UTF-16 code units: s[k] with k < size.
    using Units = const char16_t*;
    auto is = [](char16_t c) { return [c](Units s, qsizetype, qsizetype k) { return s[k] == c; }; };
    auto pair = [](char16_t c) {
        return [c](Units s, qsizetype size, qsizetype k) {
            return s[k] == c && k + 1 < size && s[k + 1] == c;
        };
    };
    auto backtick = nextWhere(text, is(u'`'));
    auto stars = nextWhere(text, pair(u'*'));
    auto underscores = nextWhere(text, pair(u'_'));
    auto starStop = nextWhere(
        text, [](Units s, qsizetype, qsizetype k) { return s[k] == u'*' || s[k] == u'\n'; });
    auto underscoreStop = nextWhere(
        text, [](Units s, qsizetype, qsizetype k) { return s[k] == u'_' || s[k] == u'\n'; });
    auto lineEnd =
        nextWhere(text, [](Units s, qsizetype, qsizetype k) { return isLineTerminator(s[k]); });
    auto close = nextWhere(text, is(u']'));
    auto urlStop = nextWhere(text, [](Units s, qsizetype, qsizetype k) {
        return s[k] == u')' || s[k] == u' ' || (s[k] >= 0x09 && s[k] <= 0x0D) ||
               (s[k] >= 0xA0 && isSpace(s[k]));
    });
    auto nonSpace = nextWhere(text, [](Units s, qsizetype, qsizetype k) { return !isSpace(s[k]); });
    auto quote = nextWhere(text, is(u'"'));

    // "`([^`]+)`"
    auto code = [&](qsizetype p) -> Found {
        const qsizetype c = backtick.from(p + 1);
        // Empty code is no match. In "``a`" the first backtick fails and stays plain, and the
        // second one opens the code "a".
        if (c >= n || c == p + 1) return {};
        return {c + 1, Span::Kind::code, p + 1, c};
    };
    // "\*\*(.+?)\*\*" and "__(.+?)__": the next pair with no line end before it.
    auto strong = [&](qsizetype p, auto& pairs) -> Found {
        if (p + 1 >= n || text[p + 1] != text[p]) return {};
        // Starting at p + 3 leaves one character for the text. In "***a**" the closing pair is
        // found at 4, so the text is "*a".
        const qsizetype c = pairs.from(p + 3);
        if (c >= n || lineEnd.from(p + 2) < c) return {};
        return {c + 2, Span::Kind::strong, p + 2, c};
    };
    // "(?<!\*)\*([^*\n]+)\*(?!\*)" and the same with "_".
    auto emphasis = [&](qsizetype p, auto& stops) -> Found {
        const QChar m = text[p];
        if (p > 0 && text[p - 1] == m) return {};
        const qsizetype r = stops.from(p + 1);
        // The text may not contain its own mark, so the first stop decides and no later one is
        // tried: "*a**" has a doubled mark there and stays plain.
        if (r >= n || r == p + 1 || text[r] != m || (r + 1 < n && text[r + 1] == m)) return {};
        return {r + 1, Span::Kind::emphasis, p + 1, r};
    };
    // "\[([^\]]+)\]\(([^\s\)]+)(?:\s+"[^"]*")?\)". Once no "]", or no address end, follows
    // a position, no later "[" can start a link either.
    bool noMoreLinks = false;
    auto link = [&](qsizetype p) -> Found {
        const qsizetype c = close.from(p + 1);
        if (c >= n) noMoreLinks = true;
        if (c >= n || c == p + 1 || c + 1 >= n || text[c + 1] != u'(') return {};
        const qsizetype u = urlStop.from(c + 2);
        if (u >= n) noMoreLinks = true;
        if (u == c + 2 || u >= n) return {};
        qsizetype end = -1;
        if (text[u] == u')') {
            end = u + 1;
        } else {
            // White space ended the address, so a quoted title must follow: [a](u "t") is a link,
            // [a](u ) is not. The title is checked but not kept.
            const qsizetype k = nonSpace.from(u);
            if (k < n && text[k] == u'"') {
                const qsizetype q = quote.from(k + 1);
                if (q + 1 < n && text[q + 1] == u')') end = q + 2;
            }
        }
        if (end < 0) return {};
        return {end, Span::Kind::link, p + 1, c, c + 2, u};
    };

    QList<Span> spans;
    // Start of the text not yet put into a span. It stays behind while p passes marks that open
    // nothing, so those marks end up in the plain span before the next match.
    qsizetype pos = 0;
    qsizetype p = 0;
    const char16_t* units = text.utf16();
    for (; p < n; ++p) {
        Found f;
        switch (units[p]) {
            case u'`':
                f = code(p);
                break;
            case u'*':
                f = strong(p, stars);
                if (f.end < 0) f = emphasis(p, starStop);
                break;
            case u'_':
                f = strong(p, underscores);
                if (f.end < 0) f = emphasis(p, underscoreStop);
                break;
            case u'[':
                if (!noMoreLinks) f = link(p);
                break;
            default:
                continue;
        }
        if (f.end < 0) continue;
        addPlain(spans, text.sliced(pos, p - pos));
        // Kinds other than links leave both address positions at 0, which makes their address an
        // empty slice.
        spans.append(Span{f.kind, text.sliced(f.text, f.textEnd - f.text).toString(),
                          text.sliced(f.url, f.urlEnd - f.url).toString()});
        pos = f.end;
        // The loop's own step then lands on f.end. In "a **b** c" the match at 2 ends at 7: "a "
        // and "b" are added, and the walk goes on at 7.
        p = f.end - 1;
    }
    // Accounts for the walk itself; the finders have counted their own reading.
    read(n);
    addPlain(spans, text.sliced(pos));
    return spans;
}

std::optional<QList<Span>> inlineSpansByPattern(QStringView text) {
    QList<Span> spans;
    qsizetype pos = 0;
    // The search starts at an offset in the whole text, not in a cut piece, so that the
    // lookbehinds still see the character before pos.
    while (true) {
        // No alternative matches the empty string: each search goes on where the last match ended.
        const QRegularExpressionMatch m = patterns().inlineAll.match(text, pos);
        if (!m.isValid()) return std::nullopt;
        if (!m.hasMatch()) break;
        // The alternatives exclude each other, so the first group with a start tells which one
        // matched; a link stops at 6, and its address is then read from 7.
        int group = 1;
        while (group < 7 && m.capturedStart(group) < 0) ++group;
        addPlain(spans, text.sliced(pos, m.capturedStart(0) - pos));
        spans.append(
            Span{kindOfGroup(group), m.captured(group), group == 6 ? m.captured(7) : QString()});
        pos = m.capturedEnd(0);
    }
    addPlain(spans, text.sliced(pos));
    return spans;
}

qsizetype charactersRead() { return t_reads; }

qsizetype shownLength(QStringView text) {
    if (text.size() <= kShownCharacters) return text.size();
    // When the limit would fall between the two halves of a surrogate pair, the cut moves one unit
    // back so that no half character is shown.
    return text[kShownCharacters].isLowSurrogate() && text[kShownCharacters - 1].isHighSurrogate()
               ? kShownCharacters - 1
               : kShownCharacters;
}

QList<QStringList> paddedTableRows(const QList<QStringList>& rows) {
    qsizetype columns = 0;
    for (const QStringList& row : rows) columns = std::max(columns, row.size());
    // Works on a copy: the shorter rows get empty cells up to the widest row, and the rows passed
    // in stay as they are.
    QList<QStringList> out = rows;
    for (QStringList& row : out) {
        while (row.size() < columns) row.append(QString());
    }
    return out;
}

QList<Block> parseBlocks(QStringView text) {
    IncrementalParser parser;
    // Returned by value, so the list outlives the parser that made it.
    return parser.update(ChatText(text.toString()));
}

// Drops what was made from the old lines; m_text is left alone, as update replaces it at its end.
void IncrementalParser::reset() {
    m_lines.clear();
    m_blocks.clear();
    m_infos.clear();
}

// Line spans from the line starting at `from` to the end; "\r\n" ends a line like "\n".
void IncrementalParser::splitFrom(QStringView text, qsizetype from) {
    qsizetype start = from;
    while (true) {
        const qsizetype nl = text.indexOf(u'\n', start);
        if (nl < 0) break;
        // The "\r" is left out of the span but the next line still starts after the "\n": "a\r\nb"
        // gives the spans 0 to 1 and 3 to 4.
        const qsizetype end = nl > start && text[nl - 1] == u'\r' ? nl - 1 : nl;
        m_lines.push_back({start, end});
        start = nl + 1;
    }
    // Added even when empty, so a text has at least one line and the last is the one that may
    // still grow: "a\n" gives 0 to 1 and 2 to 2.
    m_lines.push_back({start, text.size()});
}

// Starts over unless the new text continues the previous one. The returned list is a member and
// changes with the next call.
const QList<Block>& IncrementalParser::update(const ChatText& text) {
    const QStringView view = text.view();
    const bool wasEmpty = m_infos.empty();
    if (wasEmpty) m_blocks.clear();  // drop the placeholder of an empty text
    const bool extends = !m_lines.empty() && text.extends(m_text);
    m_reads = 0;
    // Stands when the text is the same as before: no block changed and no line was read.
    m_firstChanged = qsizetype(m_infos.size());
    if (!extends) {
        m_firstChanged = 0;
        reset();
        splitFrom(view, 0);
        Lines lines(view, m_lines);
        Walk(lines, m_blocks, m_infos).from(0);
        m_reads = lines.reads;
    } else if (text.size() != m_text.size()) {
        // Every line before the previous last one is complete and unchanged.
        const qsizetype last = qsizetype(m_lines.size()) - 1;
        const qsizetype lastStart = m_lines.back().start;
        // The last line is split again from its start, as it may have grown or lost a trailing
        // "\r" to a line end.
        m_lines.pop_back();
        splitFrom(view, lastStart);
        size_t k = 0;
        while (k < m_infos.size() && m_infos[k].reach < last) ++k;
        Lines lines(view, m_lines);
        Walk walk(lines, m_blocks, m_infos);
        m_firstChanged = qsizetype(k);
        if (k == m_infos.size()) {
            walk.from(m_infos.empty() ? 0 : m_infos.back().end);
        } else {
            // Stays valid through the resize below, which shrinks the vector to include this
            // element and does not move it.
            const BlockInfo& info = m_infos[k];
            const BlockType type = m_blocks[qsizetype(k)].type;
            const bool resumable = type == BlockType::paragraph || type == BlockType::quote ||
                                   type == BlockType::code || type == BlockType::table;
            m_blocks.resize(qsizetype(k) + 1);
            m_infos.resize(k + 1);
            // Resuming keeps the type, so complete lines must have settled it. A paragraph "a | b"
            // that is still followed by an unfinished line may turn into a table and has to be
            // decided anew.
            if (resumable && info.decideReach < last) {
                // A paragraph's line is decided by the line after it as well.
                const qsizetype pending =
                    std::max(info.firstBody, type == BlockType::paragraph ? last - 1 : last);
                walk.resume(qsizetype(k), pending);
            } else {
                // Decides the block afresh from where the one before it ended, passing the blank
                // lines between them again.
                const qsizetype start = k == 0 ? 0 : m_infos[k - 1].end;
                m_blocks.resize(qsizetype(k));
                m_infos.resize(k);
                walk.from(start);
            }
        }
        m_reads = lines.reads;
    }
    m_text = text;
    // The placeholder at index 0 was replaced, so the change begins there.
    if (wasEmpty) m_firstChanged = 0;
    // A text without blocks shows one default block. It gets no BlockInfo, which is how the next
    // call recognizes it and removes it.
    if (m_infos.empty()) m_blocks = {Block{}};
    return m_blocks;
}

}  // namespace vorlane::markdown
