#include "features/chat/domain/MarkdownParser.h"

#include <QRegularExpression>

#include <algorithm>

namespace vorlane::markdown {

namespace {

// The patterns are ECMAScript's, written for PCRE2: `\s` is the ECMAScript white space class,
// `.` excludes the ECMAScript line terminators, `$` (end of the string only) is `\z`.
#define WS                  \
    u"\\t\\n\\x{0B}\\f\\r " \
    u"\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}"
#define S u"[" WS u"]"
#define DOT u"[^\\n\\r\\x{2028}\\x{2029}]"

QRegularExpression compile(const char16_t* pattern) {
    QRegularExpression re(QString::fromUtf16(pattern));
    re.optimize();
    return re;
}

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
    // Code, strong, emphasis: the first five alternatives of the inline pattern.
    QRegularExpression inlineMarks = compile(
        u"`([^`]+)`|\\*\\*(" DOT u"+?)\\*\\*|__(" DOT u"+?)__|(?<!\\*)\\*([^*\\n]+)\\*(?!\\*)|"
        u"(?<!_)_([^_\\n]+)_(?!_)");
    // All six alternatives as one pattern; the scan finds links by hand in linear time.
    QRegularExpression inlineAll = compile(
        u"`([^`]+)`|\\*\\*(" DOT u"+?)\\*\\*|__(" DOT u"+?)__|(?<!\\*)\\*([^*\\n]+)\\*(?!\\*)|"
        u"(?<!_)_([^_\\n]+)_(?!_)|\\[([^\\]]+)\\]\\(([^" WS u"\\)]+)(?:" S u"+\"[^\"]*\")?\\)");
};

#undef WS
#undef S
#undef DOT

const Patterns& patterns() {
    static const Patterns p;
    return p;
}

bool matches(const QRegularExpression& re, QStringView line) { return re.match(line).hasMatch(); }

// Lines of a text as the parse walk reads them, noting the furthest line it looked at.
class Lines {
public:
    Lines(QStringView text, const std::vector<IncrementalParser::LineSpan>& spans)
        : m_text(text), m_spans(spans) {}
    bool has(qsizetype j) {
        note(j);
        return j < qsizetype(m_spans.size());
    }
    QStringView at(qsizetype j) {
        note(j);
        ++reads;
        const auto& s = m_spans[size_t(j)];
        return m_text.sliced(s.start, s.end - s.start);
    }
    qsizetype touched = -1;
    qsizetype reads = 0;

private:
    void note(qsizetype j) { touched = std::max(touched, j); }
    QStringView m_text;
    const std::vector<IncrementalParser::LineSpan>& m_spans;
};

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
    if (!lines.has(i + 1)) return false;
    if (!looksLikeTableRow(lines.at(i))) return false;
    const QStringList next = tableCells(lines.at(i + 1));
    if (next.isEmpty()) return false;
    return std::all_of(next.begin(), next.end(), [](const QString& cell) {
        return matches(patterns().separatorCell, trimmed(cell));
    });
}

template <class L>
bool startsBlockAt(L& lines, qsizetype j) {
    const Patterns& p = patterns();
    const QStringView line = lines.at(j);
    return matches(p.fenceOpen, line) || matches(p.headingStart, line) || matches(p.rule, line) ||
           matches(p.quoteStart, line) || listMatch(line).has_value() || tableHeaderAt(lines, j);
}

void appendLine(QString& text, QStringView line, bool first) {
    if (!first) text += u'\n';
    text += line;
}

// The block walk over the lines of one text, continuing the parser's block list.
class Walk {
public:
    Walk(Lines& lines, QList<Block>& blocks, std::vector<IncrementalParser::BlockInfo>& infos)
        : m_lines(lines), m_blocks(blocks), m_infos(infos) {}

    // Parses blocks from line `from` to the end of the text.
    void from(qsizetype from) {
        qsizetype i = from;
        while (true) {
            while (m_lines.has(i) && isBlank(m_lines.at(i))) ++i;
            if (!m_lines.has(i)) return;
            i = one(i);
        }
    }

    // Continues block `index`'s line loop at line `line` (its earlier lines are kept), then parses
    // the rest of the text.
    void resume(qsizetype index, qsizetype line) {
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
        const Patterns& p = patterns();
        m_lines.touched = -1;
        const QStringView line = m_lines.at(i);
        Block b;
        IncrementalParser::BlockInfo info;
        info.start = i;
        info.firstBody = i + 1;
        bool multiLine = true;
        if (matches(p.fenceOpen, line)) {
            b.type = BlockType::code;
        } else if (const auto m = p.heading.match(line); m.hasMatch()) {
            b.type = BlockType::heading;
            b.level = int(m.capturedLength(1));
            b.text = m.captured(2);
            multiLine = false;
        } else if (matches(p.rule, line)) {
            b.type = BlockType::rule;
            multiLine = false;
        } else if (tableHeaderAt(m_lines, i)) {
            b.type = BlockType::table;
            b.rows.append(tableCells(line));
            info.firstBody = i + 2;
        } else if (const auto q = p.quote.match(line); q.hasMatch()) {
            b.type = BlockType::quote;
            b.text = q.captured(1);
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
        info.decideReach = m_lines.touched;
        info.end = multiLine ? body(b, info, info.firstBody) : i + 1;
        info.reach = m_lines.touched;
        m_blocks.append(std::move(b));
        m_infos.push_back(std::move(info));
        return m_infos.back().end;
    }

    // The block's line loop from line j; returns the line after the block.
    qsizetype body(Block& b, IncrementalParser::BlockInfo& info, qsizetype j) {
        const Patterns& p = patterns();
        switch (b.type) {
            case BlockType::code: {
                const auto open = p.fenceOpen.match(m_lines.at(info.start));
                const QRegularExpression& close =
                    open.capturedView(1).front() == u'`' ? p.backtickClose : p.tildeClose;
                for (; m_lines.has(j); ++j) {
                    const QStringView line = m_lines.at(j);
                    if (matches(close, line)) return j + 1;
                    info.bodyPos.push_back(b.text.size());
                    appendLine(b.text, line, j == info.firstBody);
                }
                return j;
            }
            case BlockType::quote:
                for (; m_lines.has(j); ++j) {
                    const auto q = p.quote.match(m_lines.at(j));
                    if (!q.hasMatch()) return j;
                    info.bodyPos.push_back(b.text.size());
                    appendLine(b.text, q.capturedView(1), false);
                }
                return j;
            case BlockType::table:
                for (; m_lines.has(j); ++j) {
                    const QStringView line = m_lines.at(j);
                    if (!line.contains(u'|')) return j;
                    QStringList cells = tableCells(line);
                    if (cells.size() < 2) return j;
                    info.bodyPos.push_back(b.rows.size());
                    b.rows.append(std::move(cells));
                }
                return j;
            case BlockType::paragraph:
                for (; m_lines.has(j); ++j) {
                    const QStringView line = m_lines.at(j);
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

struct Found {
    qsizetype start = -1;
    qsizetype end = -1;
    Span span;
};

Found fromMatch(const QRegularExpressionMatch& m, int groups) {
    Found f;
    if (!m.hasMatch()) return f;
    f.start = m.capturedStart(0);
    f.end = m.capturedEnd(0);
    for (int g = 1; g <= groups; ++g) {
        if (m.capturedStart(g) < 0) continue;
        f.span.kind = kindOfGroup(g);
        f.span.text = m.captured(g);
        if (g == 6) f.span.url = m.captured(7);
        break;
    }
    return f;
}

// What follows a link's "]" at `close`: "(url)" or "(url "title")", as the link alternative
// matches it. The label before it does not change the outcome.
struct LinkTail {
    qsizetype urlEnd = -1;
    qsizetype end = -1;  // -1: no link closes here
};

LinkTail linkTail(QStringView text, qsizetype close) {
    const qsizetype n = text.size();
    if (close + 1 >= n || text[close + 1] != u'(') return {};
    qsizetype u = close + 2;
    while (u < n && !isSpace(text[u]) && text[u] != u')') ++u;
    if (u == close + 2 || u >= n) return {};
    if (text[u] == u')') return {u, u + 1};
    qsizetype k = u;
    while (k < n && isSpace(text[k])) ++k;
    if (k >= n || text[k] != u'"') return {};
    const qsizetype quote = text.indexOf(u'"', k + 1);
    if (quote < 0 || quote + 1 >= n || text[quote + 1] != u')') return {};
    return {u, quote + 2};
}

}  // namespace

bool isSpace(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0xA0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F ||
           u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

QStringView trimmed(QStringView text) {
    qsizetype a = 0;
    qsizetype b = text.size();
    while (a < b && isSpace(text[a])) ++a;
    while (b > a && isSpace(text[b - 1])) --b;
    return text.sliced(a, b - a);
}

std::optional<ListMatch> listMatch(QStringView line) {
    const Patterns& p = patterns();
    auto m = p.bullet.match(line);
    const bool bullet = m.hasMatch();
    if (!bullet) m = p.ordered.match(line);
    if (!m.hasMatch()) return std::nullopt;
    ListMatch r;
    r.level = int(std::min<qsizetype>(m.capturedLength(1) / 2, 5));
    r.marker = bullet ? QStringLiteral("\u2022") : m.captured(2);
    r.text = m.captured(3);
    return r;
}

QStringList tableCells(QStringView line) {
    QStringView t = trimmed(line);
    if (t.startsWith(u'|')) t = t.sliced(1);
    if (t.endsWith(u'|')) t.chop(1);
    QStringList cells;
    qsizetype from = 0;
    auto add = [&](qsizetype to) {
        QString cell = trimmed(t.sliced(from, to - from)).toString();
        cell.replace(QStringLiteral("\\|"), QStringLiteral("|"));
        cells.append(std::move(cell));
    };
    for (qsizetype k = 0; k < t.size(); ++k) {
        if (t[k] != u'|' || (k > 0 && t[k - 1] == u'\\')) continue;
        add(k);
        from = k + 1;
    }
    add(t.size());
    return cells;
}

bool looksLikeTableRow(QStringView line) {
    return line.contains(u'|') && tableCells(line).size() >= 2;
}

bool isTableHeader(const QList<QStringView>& lines, qsizetype index) {
    ViewLines view(lines);
    return tableHeaderAt(view, index);
}

bool startsBlock(const QList<QStringView>& lines, qsizetype index) {
    ViewLines view(lines);
    return view.has(index) && startsBlockAt(view, index);
}

QList<Span> inlineSpans(QStringView text) {
    const QRegularExpression& marks = patterns().inlineMarks;
    QList<Span> spans;
    qsizetype pos = 0;
    Found mark = fromMatch(marks.match(text, 0), 5);
    // The first "]" after the last "[" looked at (-1: none left) and what follows it.
    qsizetype close = -2;
    LinkTail tail;
    qsizetype bracket = text.indexOf(u'[');
    while (pos < text.size()) {
        if (mark.start >= 0 && mark.start < pos) mark = fromMatch(marks.match(text, pos), 5);
        // The first link at or after pos that starts before the next mark.
        Found link;
        if (bracket >= 0 && bracket < pos) bracket = text.indexOf(u'[', pos);
        while (bracket >= 0 && (mark.start < 0 || bracket < mark.start)) {
            if (close != -1 && close <= bracket) {
                close = text.indexOf(u']', bracket + 1);
                if (close >= 0) tail = linkTail(text, close);
            }
            if (close < 0) break;
            if (close > bracket + 1 && tail.end >= 0) {
                link.start = bracket;
                link.end = tail.end;
                link.span =
                    Span{Span::Kind::link, text.sliced(bracket + 1, close - bracket - 1).toString(),
                         text.sliced(close + 2, tail.urlEnd - close - 2).toString()};
                break;
            }
            bracket = text.indexOf(u'[', bracket + 1);
        }
        const Found* next = link.start >= 0 ? &link : (mark.start >= 0 ? &mark : nullptr);
        if (!next) break;
        addPlain(spans, text.sliced(pos, next->start - pos));
        spans.append(next->span);
        pos = next->end;
    }
    addPlain(spans, text.sliced(std::min(pos, text.size())));
    return spans;
}

QList<Span> inlineSpansByPattern(QStringView text) {
    QList<Span> spans;
    qsizetype pos = 0;
    auto it = patterns().inlineAll.globalMatch(text);
    while (it.hasNext()) {
        const Found f = fromMatch(it.next(), 7);
        addPlain(spans, text.sliced(pos, f.start - pos));
        spans.append(f.span);
        pos = f.end;
    }
    addPlain(spans, text.sliced(pos));
    return spans;
}

QList<QStringList> paddedTableRows(const QList<QStringList>& rows) {
    qsizetype columns = 0;
    for (const QStringList& row : rows) columns = std::max(columns, row.size());
    QList<QStringList> out = rows;
    for (QStringList& row : out) {
        while (row.size() < columns) row.append(QString());
    }
    return out;
}

QList<Block> parseBlocks(QStringView text) {
    IncrementalParser parser;
    return parser.update(ChatText(text.toString()));
}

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
        const qsizetype end = nl > start && text[nl - 1] == u'\r' ? nl - 1 : nl;
        m_lines.push_back({start, end});
        start = nl + 1;
    }
    m_lines.push_back({start, text.size()});
}

const QList<Block>& IncrementalParser::update(const ChatText& text) {
    const QStringView view = text.view();
    const bool wasEmpty = m_infos.empty();
    if (wasEmpty) m_blocks.clear();  // drop the placeholder of an empty text
    const bool extends = !m_lines.empty() && text.extends(m_text);
    m_reads = 0;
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
            const BlockInfo& info = m_infos[k];
            const BlockType type = m_blocks[qsizetype(k)].type;
            const bool resumable = type == BlockType::paragraph || type == BlockType::quote ||
                                   type == BlockType::code || type == BlockType::table;
            m_blocks.resize(qsizetype(k) + 1);
            m_infos.resize(k + 1);
            if (resumable && info.decideReach < last) {
                // A paragraph's line is decided by the line after it as well.
                const qsizetype pending =
                    std::max(info.firstBody, type == BlockType::paragraph ? last - 1 : last);
                walk.resume(qsizetype(k), pending);
            } else {
                const qsizetype start = k == 0 ? 0 : m_infos[k - 1].end;
                m_blocks.resize(qsizetype(k));
                m_infos.resize(k);
                walk.from(start);
            }
        }
        m_reads = lines.reads;
    }
    m_text = text;
    if (wasEmpty) m_firstChanged = 0;
    if (m_infos.empty()) m_blocks = {Block{}};
    return m_blocks;
}

}  // namespace vorlane::markdown
