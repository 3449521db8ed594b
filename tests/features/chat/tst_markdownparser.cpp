/*
 * Holds a block and inline Markdown parser to its rules in three ways. Table-driven cases compare
 * parsed blocks and spans with values written out by hand, built by the small helpers at the top.
 * Scans coded by hand are compared with pattern-based versions of the same tests, where a pattern
 * may return no answer. An incremental parser, fed growing text in chunks, must give what a full
 * parse of the same text gives, while counters of lines and characters read keep its cost within
 * fixed limits.
 */
#include "features/chat/domain/MarkdownParser.h"

#include <QRandomGenerator>
#include <QTest>

using namespace vorlane;
using namespace vorlane::markdown;

namespace {

// The block builders fill Block by position: type, text, level, marker, rows. A change in the
// order of those fields would have to be made in each of them, since aggregate initialisation does
// not check names.
Block para(const QString& text) { return Block{BlockType::paragraph, text, 0, {}, {}}; }
Block heading(int level, const QString& text) {
    return Block{BlockType::heading, text, level, {}, {}};
}
Block item(int level, const QString& marker, const QString& text) {
    return Block{BlockType::listItem, text, level, marker, {}};
}
Block quote(const QString& text) { return Block{BlockType::quote, text, 0, {}, {}}; }
Block code(const QString& text) { return Block{BlockType::code, text, 0, {}, {}}; }
Block table(const QList<QStringList>& rows) { return Block{BlockType::table, {}, 0, {}, rows}; }
Block rule() { return Block{BlockType::rule, {}, 0, {}, {}}; }

// Spans are filled by position too: kind, text, address. The address is empty for everything but
// links.
Span plain(const QString& t) { return Span{Span::Kind::plain, t, {}}; }
Span codeRun(const QString& t) { return Span{Span::Kind::code, t, {}}; }
Span strong(const QString& t) { return Span{Span::Kind::strong, t, {}}; }
Span em(const QString& t) { return Span{Span::Kind::emphasis, t, {}}; }
Span link(const QString& t, const QString& url) { return Span{Span::Kind::link, t, url}; }

// The marker expected for an unordered item whichever character the source used; ordered items
// keep their own marker, such as "3)".
const QString bullet = QStringLiteral("\u2022");

// Renders blocks on one line for failure messages, with the marker before the text: a level 2
// heading "Title" ends in L2 '' 'Title' [], and table rows show as [a|b / 1|2]. The three strings
// go into one arg() call, which replaces them in a single pass, so a "%4" inside a marker is not
// taken for a placeholder.
QString describe(const QList<Block>& blocks) {
    QStringList out;
    for (const Block& b : blocks) {
        QStringList rows;
        for (const QStringList& r : b.rows) rows << r.join(u'|');
        out << QStringLiteral("{%1 L%2 '%3' '%4' [%5]}")
                   .arg(int(b.type))
                   .arg(b.level)
                   .arg(b.marker, b.text, rows.join(QStringLiteral(" / ")));
    }
    return out.join(u' ');
}

// Pieces of Markdown that the property test strings together.
const QStringList pieces = {QStringLiteral("# Title\n"),
                            QStringLiteral("## Sub ##\n"),
                            QStringLiteral("para text "),
                            QStringLiteral("**bold** "),
                            QStringLiteral("\n"),
                            QStringLiteral("\n\n"),
                            QStringLiteral("- item\n"),
                            QStringLiteral("  1) item\n"),
                            QStringLiteral("> quote\n"),
                            QStringLiteral("```py\n"),
                            QStringLiteral("```\n"),
                            QStringLiteral("~~~\n"),
                            QStringLiteral("| a | b |\n"),
                            QStringLiteral("|---|---|\n"),
                            QStringLiteral("| 1 | 2 |\n"),
                            QStringLiteral("---\n"),
                            QStringLiteral("* * *\n"),
                            QStringLiteral("[link](http://x.io/a)"),
                            QStringLiteral("\r\n"),
                            QStringLiteral("\r"),
                            QStringLiteral("text|more"),
                            QStringLiteral("--- | ---\n"),
                            QStringLiteral("`c`"),
                            QStringLiteral("  "),
                            QStringLiteral("__u__"),
                            QStringLiteral("_e_"),
                            QStringLiteral("\t"),
                            QStringLiteral("中文段落"),
                            QStringLiteral("####### x\n"),
                            QStringLiteral("#x\n"),
                            QStringLiteral("a \\| b | c\n"),
                            QStringLiteral(">"),
                            QStringLiteral("|"),
                            QStringLiteral("-"),
                            QStringLiteral("#"),
                            QStringLiteral("`"),
                            QStringLiteral("~"),
                            QStringLiteral("\u3000"),
                            QStringLiteral("3."),
                            QStringLiteral(" "),
                            QStringLiteral("*"),
                            QStringLiteral("["),
                            QStringLiteral("](u \"t\")"),
                            QStringLiteral("\u2028")};

// Joins count pieces, not characters, picked with repeats. bounded(n) yields 0 to n - 1, so the
// index stays in range, and a generator in the same state gives the same text again.
QString randomMarkdown(QRandomGenerator& rng, int count) {
    QString text;
    for (int i = 0; i < count; ++i) text += pieces[rng.bounded(int(pieces.size()))];
    return text;
}

}  // namespace

// Qt Test runs the private slots in order of declaration. A slot whose name ends in _data is not a
// test itself: it fills the table for the slot of the same name, which then runs once per row and
// reads its columns with QFETCH.
class TestMarkdownParser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void blocks_data();
    void blocks();
    void lineEndsGiveTheSameBlocks();
    void paddedRows();
    void helpers();
    void inlineRuns_data();
    void inlineRuns();
    void streamedPiecesGiveTheFullParse_data();
    void streamedPiecesGiveTheFullParse();
    void textThatDoesNotExtendIsParsedAfresh();
    void growingBlockReadsOnlyNewLines_data();
    void growingBlockReadsOnlyNewLines();
    void lineTestsAgreeWithPatterns_data();
    void lineTestsAgreeWithPatterns();
    void patternsThatGiveUpAreNoAnswer();
    void wideHeadingsStayHeadings_data();
    void wideHeadingsStayHeadings();
    void hostileLinesCostLinearWork_data();
    void hostileLinesCostLinearWork();
};

void TestMarkdownParser::blocks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<Block>>("expected");
    using L = QList<Block>;

    // Text without content gives one empty paragraph, not an empty list. The ideographic space
    // U+3000 in the next row counts as white space, so that line is blank too.
    QTest::newRow("empty") << QString() << L{para({})};
    QTest::newRow("blank lines only") << QStringLiteral(" \n\t\n\u3000\n") << L{para({})};

    // The word after the opening fence is dropped, and so is the line break before the closing
    // one: the code is "x = 1" and nothing else.
    QTest::newRow("fence with a language")
        << QStringLiteral("```python\nx = 1\n```") << L{code(QStringLiteral("x = 1"))};
    // A fence is closed only by its own character, so tildes are code inside backticks, and
    // backticks are code inside tildes two rows further on.
    QTest::newRow("tildes inside a backtick fence")
        << QStringLiteral("```\n~~~\nx\n```\nafter")
        << L{code(QStringLiteral("~~~\nx")), para(QStringLiteral("after"))};
    // The closing line may be longer than the opening one and may carry text. That text is lost:
    // "foo" appears in neither block.
    QTest::newRow("four backticks and text close")
        << QStringLiteral("```\na\n````foo\nb")
        << L{code(QStringLiteral("a")), para(QStringLiteral("b"))};
    QTest::newRow("tilde fence closed by tildes")
        << QStringLiteral("~~~\n```\n~~~~") << L{code(QStringLiteral("```"))};
    // With no closing fence the code takes blank lines, headings and list lines alike up to the
    // end. This is also the usual state of a block that is still being streamed.
    QTest::newRow("unclosed fence runs to the end")
        << QStringLiteral("```\na\n\n# not a heading\n- no")
        << L{code(QStringLiteral("a\n\n# not a heading\n- no"))};
    QTest::newRow("empty code block") << QStringLiteral("```\n```") << L{code({})};
    QTest::newRow("code keeps leading spaces, paragraphs lose them")
        << QStringLiteral("```\n  x\n    y\n```\n   a  \n  b")
        << L{code(QStringLiteral("  x\n    y")), para(QStringLiteral("a\nb"))};

    // A heading needs white space after one to six hashes, so "#tag" and seven hashes both stay
    // paragraphs.
    QTest::newRow("hash before a word")
        << QStringLiteral("#tag") << L{para(QStringLiteral("#tag"))};
    QTest::newRow("seven hashes") << QStringLiteral("####### seven")
                                  << L{para(QStringLiteral("####### seven"))};
    QTest::newRow("closing hashes dropped")
        << QStringLiteral("## Title ##") << L{heading(2, QStringLiteral("Title"))};
    // Hashes with only a space behind them are no heading. The line falls through to a paragraph,
    // whose trimming removes the space.
    QTest::newRow("two hashes and a space")
        << QStringLiteral("## ") << L{para(QStringLiteral("##"))};
    // Up to three leading spaces are allowed before the hashes. With four the line is a paragraph,
    // and trimming then hides the indent.
    QTest::newRow("heading levels")
        << QStringLiteral("# a\n   ###### f   \n    # four spaces")
        << L{heading(1, QStringLiteral("a")), heading(6, QStringLiteral("f")),
             para(QStringLiteral("# four spaces"))};

    QTest::newRow("spaced stars rule") << QStringLiteral("* * *") << L{rule()};
    QTest::newRow("dashes rule") << QStringLiteral("---") << L{rule()};
    QTest::newRow("underscores rule") << QStringLiteral("___") << L{rule()};
    QTest::newRow("spaced dashes rule") << QStringLiteral("- - -") << L{rule()};
    // A rule has to repeat one single character; "-" and "*" mixed do not count. As no space
    // follows the first dash, it is no list item either.
    QTest::newRow("mixed characters are no rule")
        << QStringLiteral("-*-") << L{para(QStringLiteral("-*-"))};

    // The separator line turns the line above it into a table header and does not appear among the
    // rows.
    QTest::newRow("two-column table") << QStringLiteral("a | b\n--- | ---\n1 | 2")
                                      << L{table({{QStringLiteral("a"), QStringLiteral("b")},
                                                  {QStringLiteral("1"), QStringLiteral("2")}})};
    QTest::newRow("separator with colons")
        << QStringLiteral("| a | b |\n|:---|---:|")
        << L{table({{QStringLiteral("a"), QStringLiteral("b")}})};
    // Each separator cell needs at least three dashes. Without a valid separator the pipe lines
    // are ordinary paragraph text.
    QTest::newRow("two dashes: one paragraph")
        << QStringLiteral("a | b\n-- | --") << L{para(QStringLiteral("a | b\n-- | --"))};
    // One cell is not enough for a table, even with pipes on both sides and a proper separator.
    QTest::newRow("single cell between pipes")
        << QStringLiteral("| a |\n| --- |") << L{para(QStringLiteral("| a |\n| --- |"))};
    // The parser keeps a short row at its own length. Filling up missing cells is left to
    // paddedTableRows, so code that indexes rows by column must pad them first.
    QTest::newRow("short body row kept as written")
        << QStringLiteral("a|b|c\n---|---|---\n1|2")
        << L{table({{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                    {QStringLiteral("1"), QStringLiteral("2")}})};
    // A body line needs two cells as well. "|x|" has one, so it ends the table and starts a
    // paragraph that also takes in the next line.
    QTest::newRow("one-cell line ends the table")
        << QStringLiteral("a|b\n---|---\n1|2\n|x|\nnext")
        << L{table({{QStringLiteral("a"), QStringLiteral("b")},
                    {QStringLiteral("1"), QStringLiteral("2")}}),
             para(QStringLiteral("|x|\nnext"))};
    QTest::newRow("escaped pipe stays in the cell")
        << QStringLiteral("a \\| b | c\n--- | ---")
        << L{table({{QStringLiteral("a | b"), QStringLiteral("c")}})};
    QTest::newRow("blank line ends the table")
        << QStringLiteral("a|b\n---|---\n\n1|2")
        << L{table({{QStringLiteral("a"), QStringLiteral("b")}}), para(QStringLiteral("1|2"))};

    // The indent before ">" and one space after it are removed, no more: "  >  three" keeps one of
    // its two spaces and becomes " three".
    QTest::newRow("quote lines joined")
        << QStringLiteral("> one\n>two\n  >  three\nafter")
        << L{quote(QStringLiteral("one\ntwo\n three")), para(QStringLiteral("after"))};
    QTest::newRow("empty quote line") << QStringLiteral(">") << L{quote({})};

    QTest::newRow("bullet indented by two")
        << QStringLiteral("  - x") << L{item(1, bullet, QStringLiteral("x"))};
    // Two characters of indent make one level, and the level stops at 5: the twelve spaces here
    // would otherwise give 6.
    QTest::newRow("ten spaces are level 5")
        << QStringLiteral("            - x") << L{item(5, bullet, QStringLiteral("x"))};
    QTest::newRow("ordinal with a parenthesis")
        << QStringLiteral("3) third") << L{item(0, QStringLiteral("3)"), QStringLiteral("third"))};
    QTest::newRow("every bullet character shows a bullet")
        << QStringLiteral("\u2022 a\n+ b\n- c\n* d")
        << L{item(0, bullet, QStringLiteral("a")), item(0, bullet, QStringLiteral("b")),
             item(0, bullet, QStringLiteral("c")), item(0, bullet, QStringLiteral("d"))};
    // List items are one line each. An indented line below one is not joined to it but becomes a
    // paragraph of its own.
    QTest::newRow("no continuation lines")
        << QStringLiteral("1. one\n   more")
        << L{item(0, QStringLiteral("1."), QStringLiteral("one")), para(QStringLiteral("more"))};

    QTest::newRow("paragraph stops at a heading")
        << QStringLiteral("p\n# h")
        << L{para(QStringLiteral("p")), heading(1, QStringLiteral("h"))};
    QTest::newRow("paragraph stops at a rule")
        << QStringLiteral("p\n***") << L{para(QStringLiteral("p")), rule()};
    QTest::newRow("paragraph stops at a quote")
        << QStringLiteral("p\n> q") << L{para(QStringLiteral("p")), quote(QStringLiteral("q"))};
    // Any number can interrupt a paragraph here, whereas CommonMark allows that only to a list
    // starting at 1.
    QTest::newRow("paragraph stops at a list")
        << QStringLiteral("p\n2. i")
        << L{para(QStringLiteral("p")), item(0, QStringLiteral("2."), QStringLiteral("i"))};
    QTest::newRow("paragraph stops at a fence")
        << QStringLiteral("p\n```\nc") << L{para(QStringLiteral("p")), code(QStringLiteral("c"))};
    // Deciding that "a|b" ends the paragraph takes a look at the line after it. In a growing text
    // a line already read as paragraph may therefore turn into a table header once the separator
    // arrives.
    QTest::newRow("paragraph stops at a table header")
        << QStringLiteral("p\nq\na|b\n---|---")
        << L{para(QStringLiteral("p\nq")), table({{QStringLiteral("a"), QStringLiteral("b")}})};
    QTest::newRow("a pipe line without separator continues the paragraph")
        << QStringLiteral("p\na|b\nc") << L{para(QStringLiteral("p\na|b\nc"))};
    // "## " counts as the start of a block and so ends "p", yet it is no heading. The new
    // paragraph has to accept it as its first line without asking again whether it starts a block,
    // or parsing would not move on.
    QTest::newRow("a lone hash pair ends a paragraph and starts one")
        << QStringLiteral("p\n## \nq")
        << L{para(QStringLiteral("p")), para(QStringLiteral("##\nq"))};
    // Only a line feed breaks lines; U+2028 stays in the text as an ordinary character.
    QTest::newRow("line separator is no line break")
        << QStringLiteral("a\u2028b") << L{para(QStringLiteral("a\u2028b"))};
}

// Compares whole lists with ==, so type, text, level, marker and rows are all written out for both
// sides when a row fails.
void TestMarkdownParser::blocks() {
    QFETCH(QString, text);
    QFETCH(QList<Block>, expected);
    const QList<Block> got = parseBlocks(text);
    QVERIFY2(got == expected,
             qPrintable(describe(got) + QStringLiteral("  !=  ") + describe(expected)));
}

// Parses one text holding several kinds of block with both line endings; the carriage return
// before a line feed must leave no trace in any block.
void TestMarkdownParser::lineEndsGiveTheSameBlocks() {
    const QString lf = QStringLiteral(
        "# Title\n\npara one\nline two\n\n- a\n- b\n\n| x | y |\n|---|---|\n| 1 | 2 |\n\n"
        "```\ncode\n```\n> q\n> r\n");
    QString crlf = lf;
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    QCOMPARE(parseBlocks(crlf), parseBlocks(lf));
    // Comparing two parses alone would also pass if both were wrong in the same way. The seven are
    // a heading, a paragraph, two list items, a table, a code block and a quote.
    QCOMPARE(parseBlocks(lf).size(), 7);
    // A lone carriage return stays in the text.
    QCOMPARE(parseBlocks(QStringLiteral("a\rb")), QList<Block>{para(QStringLiteral("a\rb"))});
}

// The one-cell row is filled with empty strings to the three cells of the other row, which itself
// comes back unchanged.
void TestMarkdownParser::paddedRows() {
    const QList<QStringList> rows = {
        {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {QStringLiteral("1")}};
    const QList<QStringList> padded = paddedTableRows(rows);
    QCOMPARE(padded[1], (QStringList{QStringLiteral("1"), QString(), QString()}));
    QCOMPARE(padded[0], rows[0]);
}

void TestMarkdownParser::helpers() {
    // The outer pipes make no cells, each cell is trimmed, and "\\|" turns into a plain pipe
    // without splitting the cell.
    QCOMPARE(tableCells(u"| a | b \\| c |"),
             (QStringList{QStringLiteral("a"), QStringLiteral("b | c")}));
    // A lone pipe still yields one empty cell, so the result is not an empty list.
    QCOMPARE(tableCells(u"|"), QStringList{QString()});
    QVERIFY(!looksLikeTableRow(u"| a |"));
    QVERIFY(looksLikeTableRow(u"a|b"));
    QVERIFY(!looksLikeTableRow(u"a b"));
    const QList<QStringView> lines = {u"a|b", u"---|---", u"text"};
    QVERIFY(isTableHeader(lines, 0));
    QVERIFY(!isTableHeader(lines, 1));
    QVERIFY(!isTableHeader(lines, 2));  // no next line
    QVERIFY(startsBlock(lines, 0));
    QVERIFY(!startsBlock(lines, 2));
    QVERIFY(startsBlock({u"> q"}, 0));
    // The trailing space decides: "## " starts a block and "##" does not. Lines must therefore
    // reach this test untrimmed.
    QVERIFY(startsBlock({u"## "}, 0));
    QVERIFY(!startsBlock({u"##"}, 0));
    // Four spaces give level 2. Below, two ideographic spaces give level 1: each counts as one
    // character of indent, whatever its width on screen.
    QCOMPARE(listMatch(u"    12. x"), (ListMatch{2, QStringLiteral("12."), QStringLiteral("x")}));
    QCOMPARE(listMatch(u"\u3000\u3000+ y"), (ListMatch{1, bullet, QStringLiteral("y")}));
    QVERIFY(!listMatch(u"-x"));
    // Only the digits 0 to 9 make an ordinal. U+0661 is a digit in Unicode as well, so a general
    // digit test would wrongly accept it.
    QVERIFY(!listMatch(u"\u0661. arabic digit"));
    // Trimming also takes the no-break space and the byte order mark U+FEFF, not just ASCII white
    // space.
    QCOMPARE(trimmed(u"\u3000 a\u00a0\ufeff"), u"a");
}

void TestMarkdownParser::inlineRuns_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<Span>>("expected");
    using L = QList<Span>;
    QTest::newRow("plain") << QStringLiteral("just text") << L{plain(QStringLiteral("just text"))};
    // Empty text gives no spans at all, unlike blocks, where it gives one empty paragraph.
    QTest::newRow("empty") << QString() << L{};
    // The stars within the code stay literal, because the content of a code run is not scanned for
    // further marks.
    QTest::newRow("code") << QStringLiteral("a `x*y*` b")
                          << L{plain(QStringLiteral("a ")), codeRun(QStringLiteral("x*y*")),
                               plain(QStringLiteral(" b"))};
    QTest::newRow("strong both ways")
        << QStringLiteral("**a** and __b__")
        << L{strong(QStringLiteral("a")), plain(QStringLiteral(" and ")),
             strong(QStringLiteral("b"))};
    QTest::newRow("emphasis both ways")
        << QStringLiteral("*a* _b_")
        << L{em(QStringLiteral("a")), plain(QStringLiteral(" ")), em(QStringLiteral("b"))};
    // Once a double star finds no partner, the scan does not fall back to reading the rest, "*a*",
    // as emphasis; the whole text stays plain.
    QTest::newRow("double star closed by a single one")
        << QStringLiteral("**a*") << L{plain(QStringLiteral("**a*"))};
    // Single underscores work in the middle of a word. "foo__bar" in the next row stays plain
    // because nothing closes the double mark, and the pair is not read as an empty emphasis.
    QTest::newRow("snake case") << QStringLiteral("snake_case_name")
                                << L{plain(QStringLiteral("snake")), em(QStringLiteral("case")),
                                     plain(QStringLiteral("name"))};
    QTest::newRow("double underscore between letters")
        << QStringLiteral("foo__bar") << L{plain(QStringLiteral("foo__bar"))};
    // Spans are flat: marks inside a strong run remain as characters in its text.
    QTest::newRow("no nesting") << QStringLiteral("**a *b* c**")
                                << L{strong(QStringLiteral("a *b* c"))};
    QTest::newRow("strong does not cross a line")
        << QStringLiteral("**a\nb**") << L{plain(QStringLiteral("**a\nb**"))};
    QTest::newRow("link") << QStringLiteral("see [docs](https://x.io/a?b=1).")
                          << L{plain(QStringLiteral("see ")),
                               link(QStringLiteral("docs"), QStringLiteral("https://x.io/a?b=1")),
                               plain(QStringLiteral("."))};
    // The title is accepted as part of the link but not kept. In the next row, what follows the
    // space is no quoted title, so the whole text is no link.
    QTest::newRow("link with a title") << QStringLiteral("[a](http://x \"T i\")")
                                       << L{link(QStringLiteral("a"), QStringLiteral("http://x"))};
    QTest::newRow("space in the address")
        << QStringLiteral("[a](http://x y)") << L{plain(QStringLiteral("[a](http://x y)"))};
    // The first closing parenthesis ends the address; parentheses are not balanced.
    QTest::newRow("parenthesis ends the address")
        << QStringLiteral("[a](x)y)")
        << L{link(QStringLiteral("a"), QStringLiteral("x")), plain(QStringLiteral("y)"))};
    QTest::newRow("image reference")
        << QStringLiteral("![alt](img.png)")
        << L{plain(QStringLiteral("!")), link(QStringLiteral("alt"), QStringLiteral("img.png"))};
    QTest::newRow("outside the subset") << QStringLiteral("~~s~~ <b>x</b> [^1] R&D")
                                        << L{plain(QStringLiteral("~~s~~ <b>x</b> [^1] R&D"))};
    // The label starts at the first bracket that can open a link, so the second one becomes part
    // of the label.
    QTest::newRow("nested brackets")
        << QStringLiteral("[[a](u)") << L{link(QStringLiteral("[a"), QStringLiteral("u"))};
    // The mark that starts furthest left wins, and scanning goes on after its end. A link inside
    // code is thus never seen, and in the next row marks inside a label stay literal.
    QTest::newRow("mark before a link wins")
        << QStringLiteral("`[a](u)` [b](v)")
        << L{codeRun(QStringLiteral("[a](u)")), plain(QStringLiteral(" ")),
             link(QStringLiteral("b"), QStringLiteral("v"))};
    QTest::newRow("link label may hold marks")
        << QStringLiteral("[**a**](u) **b**")
        << L{link(QStringLiteral("**a**"), QStringLiteral("u")), plain(QStringLiteral(" ")),
             strong(QStringLiteral("b"))};
}

// Puts each case through both the scan by hand and the pattern. The latter returns an optional, so
// a pattern that gave up fails here as well.
void TestMarkdownParser::inlineRuns() {
    QFETCH(QString, text);
    QFETCH(QList<Span>, expected);
    QCOMPARE(inlineSpans(text), expected);
    QCOMPARE(inlineSpansByPattern(text), std::optional<QList<Span>>(expected));
}

// The seeds are fixed and serve as row names, so a failing text can be produced again by running
// that one row.
void TestMarkdownParser::streamedPiecesGiveTheFullParse_data() {
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 7u, 42u, 1234u, 99991u, 31337u, 271828u, 314159u})
        QTest::newRow(qPrintable(QString::number(seed))) << seed;
}

// Cuts 40 random texts of 10 to 69 pieces into chunks of 1 to 12 characters and compares the
// incremental result with a full parse after each chunk, not just at the end. Cuts can fall inside
// a fence, a separator or a CRLF pair, which is where reused state is most likely to go stale.
void TestMarkdownParser::streamedPiecesGiveTheFullParse() {
    QFETCH(quint32, seed);
    QRandomGenerator rng(seed);
    for (int round = 0; round < 40; ++round) {
        const QString whole = randomMarkdown(rng, 10 + rng.bounded(60));
        IncrementalParser parser;
        ChatText text;
        qsizetype at = 0;
        while (at < whole.size()) {
            // The minimum cuts the last chunk to what is left; sliced() must not be asked for more
            // than the view holds.
            const qsizetype n = std::min<qsizetype>(1 + rng.bounded(12), whole.size() - at);
            text.append(QStringView(whole).sliced(at, n));
            at += n;
            const QList<Block> got = parser.update(text);
            const QList<Block> full = parseBlocks(text.view());
            // The message is built only on a mismatch, since describing both lists after each
            // small chunk would be costly.
            if (got != full) {
                QFAIL(qPrintable(QStringLiteral("text %1\nincremental %2\nfull %3")
                                     .arg(text.toString().replace(u'\n', QStringLiteral("\\n")),
                                          describe(got), describe(full))));
            }
        }
        // The scans by hand agree with the patterns they stand for.
        for (const Block& b : parseBlocks(whole))
            QCOMPARE(std::optional(inlineSpans(b.text)), inlineSpansByPattern(b.text));
        // The whole text holds line breaks and block marks that a single block may lack, so the
        // inline scan is tried on it too.
        QCOMPARE(std::optional(inlineSpans(whole)), inlineSpansByPattern(whole));
        // Splitting at the line feed alone leaves carriage returns on the lines, and both versions
        // have to treat those alike.
        for (const QStringView line : QStringView(whole).split(u'\n'))
            QCOMPARE(std::optional(lineTests(line)), lineTestsByPattern(line));
    }
}

// The parser may reuse earlier work only if the new text truly continues the one it saw last. Each
// text here breaks that in another way, and each result must equal a fresh parse.
void TestMarkdownParser::textThatDoesNotExtendIsParsedAfresh() {
    IncrementalParser parser;
    ChatText a(QStringLiteral("# one\npara"));
    parser.update(a);
    // Same characters in another buffer, then a shorter text, then an unrelated one.
    ChatText b(QStringLiteral("# one\npara\n- x"));
    QCOMPARE(parser.update(b), parseBlocks(b.view()));
    ChatText shorter = ChatText(QStringLiteral("# o"));
    QCOMPARE(parser.update(shorter), parseBlocks(shorter.view()));
    ChatText other(QStringLiteral("```\ncode"));
    QCOMPARE(parser.update(other), parseBlocks(other.view()));
    // Going back to empty text must clear the open code block left by the previous update.
    QCOMPARE(parser.update(ChatText()), QList<Block>{para({})});
    // A copy that forked from the buffer is not an extension of the parser's text.
    ChatText grown = other;
    // Both copies begin with the same "```\ncode" and then part. If the parser went on from the
    // first one's state, it would miss that the second closes the fence and adds the paragraph
    // "after".
    grown.append(u"\nmore");
    ChatText fork = other;
    fork.append(u"\n```\nafter");
    parser.update(grown);
    QCOMPARE(parser.update(fork), parseBlocks(fork.view()));
}

// Each head leaves a block open, and each line, with %1 replaced by a running number, extends that
// same block. The kind is the type the last block must still have at the end.
void TestMarkdownParser::growingBlockReadsOnlyNewLines_data() {
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("kind");
    QTest::newRow("open fence") << QStringLiteral("intro\n```\n") << QStringLiteral("code %1\n")
                                << int(BlockType::code);
    QTest::newRow("paragraph") << QStringLiteral("intro\n") << QStringLiteral("words %1\n")
                               << int(BlockType::paragraph);
    QTest::newRow("table") << QStringLiteral("a|b\n---|---\n") << QStringLiteral("%1|x\n")
                           << int(BlockType::table);
    QTest::newRow("quote") << QStringLiteral("> a\n") << QStringLiteral("> %1\n")
                           << int(BlockType::quote);
}

// Appends 2000 lines to one block and requires the number of line reads per update to stay under a
// fixed limit. A parser that read the growing block again from its start would pass that limit
// after a few lines.
void TestMarkdownParser::growingBlockReadsOnlyNewLines() {
    QFETCH(QString, head);
    QFETCH(QString, line);
    QFETCH(int, kind);
    IncrementalParser parser;
    ChatText text(head);
    parser.update(text);
    for (int i = 0; i < 2000; ++i) {
        // Line by line and in two halves, as chunks arrive.
        const QString l = line.arg(i);
        // For "code 0\n", seven characters, the halves are "cod" and "e 0\n": the first update
        // sees an unfinished last line, which the second has to read again.
        text.append(QStringView(l).first(l.size() / 2));
        parser.update(text);
        text.append(QStringView(l).sliced(l.size() / 2));
        parser.update(text);
        QVERIFY2(parser.lastLineReads() <= 12, qPrintable(QString::number(parser.lastLineReads())));
    }
    QCOMPARE(int(parser.blocks().last().type), kind);
    QCOMPARE(parser.blocks(), parseBlocks(text.view()));
    // This closes the open fence, so a heading follows. In the other rows it ends the block and
    // opens a new fence, with "# end" as its code.
    text.append(u"```\n# end");
    QCOMPARE(parser.update(text), parseBlocks(text.view()));
}

// Lines at the edges of the rules: carriage returns and Unicode separators next to marks, white
// space with nothing after it, and counts just below or above a limit.
void TestMarkdownParser::lineTestsAgreeWithPatterns_data() {
    QTest::addColumn<QString>("line");
    for (const char16_t* line : {u"# a",      u"## Title ##", u"##  ",
                                 u"## ",      u"#\t\u3000#",  u"# a\rb",
                                 u"# a \r",   u"# a\u2028",   u"   ###### f   ",
                                 u"    # x",  u"####### x",   u"# \r",
                                 u"#  \r \r", u"# a # b #",   u"- x",
                                 u"-  \r",    u"-   ",        u"- \u2028x",
                                 u"- \rx",    u"12.\tx",      u"1.",
                                 u"1) ",      u"\u0661. x",   u"  \u2022 y",
                                 u"* * *",    u" -\t- -",     u"-*-",
                                 u"___ _",    u"> q",         u">\rq",
                                 u"> \rq",    u">",           u" > a\u2029",
                                 u"```py",    u"  ~~~~",      u"``",
                                 u":---:",    u"---:",        u"--",
                                 u"|---|"})
        QTest::newRow(qPrintable(QString::fromUtf16(line).toUtf8().toPercentEncoding()))
            << QString::fromUtf16(line);
}

void TestMarkdownParser::lineTestsAgreeWithPatterns() {
    QFETCH(QString, line);
    const auto expected = lineTestsByPattern(line);
    // These short lines must get a real answer from the patterns. The check also has to come
    // before the optional is read below.
    QVERIFY(expected);
    QCOMPARE(lineTests(line), *expected);
}

void TestMarkdownParser::patternsThatGiveUpAreNoAnswer() {
    // The heading pattern backtracks through every split of the white space and PCRE2 stops it at
    // its match limit (10 million steps here): that is no answer, never "no heading".
    const QString heading = "# a" + QString(400, u' ') + "b";
    // The expected text is all that follows "# ", with the 400 inner spaces kept.
    const HeadingMatch expected{1, heading.sliced(2)};
    QCOMPARE(lineTests(heading).heading, expected);
    const auto byPattern = lineTestsByPattern(heading);
    // Either outcome is accepted from the pattern, no answer or the right heading, because the
    // match limit depends on how the library is set up. The scan by hand above has to be right in
    // any case.
    QVERIFY(!byPattern || byPattern->heading == expected);
    // So do the list patterns, through every split of the white space before a carriage return.
    const QString bullet = "-" + QString(16000, u' ') + "\r";
    // Only white space follows the dash, the carriage return included, so there is no item text
    // and no list match.
    QCOMPARE(lineTests(bullet).list, std::nullopt);
    const auto bulletByPattern = lineTestsByPattern(bullet);
    QVERIFY(!bulletByPattern || !bulletByPattern->list);
}

// Wide gaps inside a heading belong to its text, while white space at its ends and the closing
// hashes do not.
void TestMarkdownParser::wideHeadingsStayHeadings_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<Block>>("expected");
    using L = QList<Block>;
    for (const auto& [name, space] : {std::pair{"spaces", u' '}, std::pair{"tabs", u'\t'},
                                      std::pair{"ideographic spaces", u'\u3000'}}) {
        const QString gap(400, space);
        QTest::newRow(qPrintable(QStringLiteral("400 %1").arg(QLatin1String(name))))
            << "# a" + gap + "b" << L{heading(1, "a" + gap + "b")};
        QTest::newRow(
            qPrintable(QStringLiteral("400 %1 and closing hashes").arg(QLatin1String(name))))
            << "## a" + gap + "b" + gap + "##" + gap << L{heading(2, "a" + gap + "b")};
    }
    // Twenty wide headings in one text check that a line which is costly to match does not affect
    // the ones after it.
    QString twenty;
    for (int i = 0; i < 20; ++i)
        twenty += "### h" + QString(400, u' ') + QString::number(i) + u'\n';
    L headings;
    for (int i = 0; i < 20; ++i)
        headings << heading(3, "h" + QString(400, u' ') + QString::number(i));
    QTest::newRow("twenty such headings") << twenty << headings;
    // The "x" replaces the space at index 1199, which is index 1201 of the line after "# ". The
    // leading spaces are dropped, so the heading runs from there: "x", 1200 spaces and "y".
    const QString line = "# " + QString(2400, u' ').replace(1199, 1, u'x') + "y";
    QTest::newRow("a 2,400-character heading") << line << L{heading(1, line.sliced(1201))};
}

// Takes each text in one piece and then in chunks, where a wide gap is seen many times as trailing
// white space before the text after it arrives. Only the final blocks are compared.
void TestMarkdownParser::wideHeadingsStayHeadings() {
    QFETCH(QString, text);
    QFETCH(QList<Block>, expected);
    QCOMPARE(parseBlocks(text), expected);
    // Streamed in 8-character chunks as well.
    IncrementalParser parser;
    ChatText streamed;
    for (qsizetype at = 0; at < text.size(); at += 8) {
        streamed.append(QStringView(text).sliced(at, std::min<qsizetype>(8, text.size() - at)));
        parser.update(streamed);
    }
    QCOMPARE(parser.blocks(), expected);
}

// Inputs on which a simple search does quadratic work, each with the blocks it must still give.
void TestMarkdownParser::hostileLinesCostLinearWork_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<Block>>("expected");
    using L = QList<Block>;
    // Each "(" could send a search for ")" through the rest of the text. For these 32,000
    // characters that would be about 128 million reads, against a limit of 64 per character, or
    // 2,048,000.
    const QString links = QStringLiteral("[a](").repeated(8000);
    QTest::newRow("8,000 unclosed links") << links << L{para(links)};
    // Here each quote could also start a search for the end of a title. There is no closing
    // parenthesis anywhere, so none of it is a link.
    const QString titles = QStringLiteral("[a](u \"").repeated(3000);
    QTest::newRow("links with a title left open") << titles << L{para(titles)};
    QTest::newRow("bullet, 16,000 spaces and a carriage return")
        << "-" + QString(16000, u' ') + "\r" << L{para(QStringLiteral("-"))};
    QTest::newRow("ordinal, 16,000 tabs and a carriage return")
        << "1." + QString(16000, u'\t') + "\r" << L{para(QStringLiteral("1."))};
    // Unlike the bullet and ordinal rows, this stays a heading, and its text is a single space.
    QTest::newRow("heading of 16,000 spaces and a carriage return")
        << "#" + QString(16000, u' ') + "\r" << L{heading(1, QStringLiteral(" "))};
}

// What a view does with each new text: parse it and scan the blocks that may have changed.
static qsizetype readsOfUpdate(IncrementalParser& parser, const ChatText& text) {
    // charactersRead() is a running count that is not tied to one parser, so the cost of an update
    // is the difference between two readings, with no other parsing in between.
    const qsizetype before = charactersRead();
    const QList<Block>& blocks = parser.update(text);
    // Blocks before firstChanged() are the same as after the last update and need no new scan. The
    // spans are thrown away, as only the reading they cause matters here.
    for (qsizetype i = parser.firstChanged(); i < blocks.size(); ++i)
        (void)inlineSpans(blocks[i].text);
    return charactersRead() - before;
}

// Checks the result and its cost, first for the whole text at once and then for each step of
// streaming it.
void TestMarkdownParser::hostileLinesCostLinearWork() {
    QFETCH(QString, text);
    QFETCH(QList<Block>, expected);
    // Every character looked at a bounded number of times per parse.
    constexpr qsizetype perCharacter = 64;
    {
        IncrementalParser parser;
        // The ChatText is a temporary that is gone after this statement, so the blocks compared
        // next must not depend on the caller keeping it.
        const qsizetype reads = readsOfUpdate(parser, ChatText(text));
        QCOMPARE(parser.blocks(), expected);
        QVERIFY2(
            reads <= perCharacter * text.size(),
            qPrintable(QStringLiteral("%1 reads for %2 characters").arg(reads).arg(text.size())));
    }
    // Streamed in 8-character chunks, each update looks at most at the whole text so far that many
    // times.
    IncrementalParser parser;
    ChatText streamed;
    for (qsizetype at = 0; at < text.size(); at += 8) {
        streamed.append(QStringView(text).sliced(at, std::min<qsizetype>(8, text.size() - at)));
        const qsizetype reads = readsOfUpdate(parser, streamed);
        // The limit grows with the text so far: 512 reads for the first 8 characters, 1024 for 16.
        // Blocks of text that keep changing may be read again in full, but not more often than
        // that per character.
        if (reads > perCharacter * streamed.size()) {
            QFAIL(qPrintable(
                QStringLiteral("%1 reads for %2 characters").arg(reads).arg(streamed.size())));
        }
    }
    QCOMPARE(parser.blocks(), expected);
}

// Runs the tests with a core application only, so no display is needed. The generated .moc file
// has to be included below, after the class, because the class is declared in a source file and
// not in a header.
QTEST_GUILESS_MAIN(TestMarkdownParser)
#include "tst_markdownparser.moc"
