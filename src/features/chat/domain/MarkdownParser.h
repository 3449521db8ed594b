#pragma once

#include "features/chat/domain/ChatText.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

// The Markdown subset of chat answers: seven line-based block kinds and four inline forms.
// White space is the ECMAScript set (the Unicode spaces, line terminators and U+FEFF), for the
// patterns and for trimming alike.
namespace vorlane::markdown {

enum class BlockType { paragraph, heading, listItem, quote, code, table, rule };

struct Block {
    BlockType type = BlockType::paragraph;
    QString text;             // "" for tables and rules
    int level = 0;            // heading 1..6, list indent 0..5
    QString marker;           // "•" or the ordinal as written ("1.", "3)") for list items
    QList<QStringList> rows;  // tables: the header row, then the body rows
    bool operator==(const Block&) const = default;
};

struct Span {
    enum class Kind { plain, code, strong, emphasis, link };
    Kind kind = Kind::plain;
    QString text;  // the label for a link
    QString url;
    bool operator==(const Span&) const = default;
};

struct ListMatch {
    int level = 0;
    QString marker;
    QString text;
    bool operator==(const ListMatch&) const = default;
};

inline bool isSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x20 || (u >= 0x09 && u <= 0x0D) ||
           (u >= 0xA0 && (u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 ||
                          u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF));
}
// "\n", "\r", U+2028 and U+2029: the characters that "." does not match.
inline bool isLineTerminator(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029;
}
QStringView trimmed(QStringView text);

struct HeadingMatch {
    int level = 0;
    QString text;
    bool operator==(const HeadingMatch&) const = default;
};

// What each block test says about one line. The tests are decided by hand in one pass over the
// line; `lineTestsByPattern` asks the same questions of the regular expressions they stand for.
struct LineTests {
    QChar fence;  // '`' or '~' when the line opens a fence
    bool closesBackticks = false;
    bool closesTildes = false;
    std::optional<HeadingMatch> heading;
    bool headingStart = false;  // ends a paragraph as a heading
    bool rule = false;
    std::optional<QString> quote;  // the quoted text
    bool quoteStart = false;
    std::optional<ListMatch> list;
    bool separatorCell = false;  // the whole line read as one trimmed separator cell
    bool operator==(const LineTests&) const = default;
};
LineTests lineTests(QStringView line);
// None when a pattern gave up (its match limit) instead of deciding.
std::optional<LineTests> lineTestsByPattern(QStringView line);

// The blocks of a text; never empty (an empty or blank text is one empty paragraph).
QList<Block> parseBlocks(QStringView text);

// Whether line `index` begins a block that ends a paragraph.
bool startsBlock(const QList<QStringView>& lines, qsizetype index);
std::optional<ListMatch> listMatch(QStringView line);
QStringList tableCells(QStringView line);
bool looksLikeTableRow(QStringView line);
bool isTableHeader(const QList<QStringView>& lines, qsizetype index);

// The runs of one text: plain text between code, strong, emphasis and link matches. One pass:
// every character is looked at a bounded number of times.
QList<Span> inlineSpans(QStringView text);
// The same scan with the single combined pattern, for checking the fast scan against; none when
// the pattern gave up (its match limit) instead of deciding.
std::optional<QList<Span>> inlineSpansByPattern(QStringView text);

// How many characters the line tests and inline scans of this thread have looked at so far, for
// tests that bound the work of a parse.
qsizetype charactersRead();

// An answer is shown up to this many characters; the rest is kept (copied, exported) but not
// parsed or laid out, so that no text costs the view more than this much of it.
constexpr qsizetype kShownCharacters = 128 * 1024;
// How many leading characters of `text` are shown: all of a text up to kShownCharacters, else
// that many, one less when the cut would split a surrogate pair.
qsizetype shownLength(QStringView text);

// Table rows padded with empty cells to the widest row.
QList<QStringList> paddedTableRows(const QList<QStringList>& rows);

// Parses a growing text: the result always equals parseBlocks of the whole text, and a text that
// extends the previous one costs about its new characters and its last blocks.
class IncrementalParser {
public:
    const QList<Block>& update(const ChatText& text);
    const QList<Block>& blocks() const { return m_blocks; }
    // The first block that may differ from the previous update's.
    qsizetype firstChanged() const { return m_firstChanged; }
    // How many line reads the last update took.
    qsizetype lastLineReads() const { return m_reads; }

    struct LineSpan {
        qsizetype start;
        qsizetype end;
    };
    struct BlockInfo {
        qsizetype start = 0;             // first line
        qsizetype end = 0;               // first line after the block
        qsizetype decideReach = 0;       // last line read to decide the kind
        qsizetype reach = 0;             // last line read for the whole block
        qsizetype firstBody = 0;         // first line taken by the block's line loop
        std::vector<qsizetype> bodyPos;  // text length (rows: row count) before each body line
    };

private:
    void reset();
    void splitFrom(QStringView text, qsizetype from);

    ChatText m_text;
    std::vector<LineSpan> m_lines;
    QList<Block> m_blocks;
    std::vector<BlockInfo> m_infos;
    qsizetype m_reads = 0;
    qsizetype m_firstChanged = 0;
};

}  // namespace vorlane::markdown
