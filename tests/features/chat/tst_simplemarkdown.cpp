/*
 * Drives the Markdown view of a chat answer through its public face: text goes in whole or in
 * growing pieces, and the tests read back the blocks, links, cursor and height it reports, or
 * compare pictures of it. Mouse, wheel and key events are built by hand and sent straight to the
 * view or to the table widget inside it. No layout manages the view, so its height has to be set
 * again after a text change before it is painted. Blinking runs on a manual clock, and the cost of
 * huge texts is measured by a counter of characters read.
 */
#include "features/chat/presentation/MarkdownCursor.h"
#include "features/chat/presentation/MarkdownTable.h"
#include "features/chat/presentation/MarkdownText.h"
#include "features/chat/presentation/SimpleMarkdown.h"
#include "support/ManualFrameClock.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include "ui/theme/AppThemeState.h"

#include <algorithm>
#include <cmath>

using namespace vorlane;

namespace {

// Gives ten blocks, and tests address them by index: 0 and 1 headings, 2 paragraph, 3 and 4 list
// items, 5 quote, 6 code, 7 table, 8 rule, 9 paragraph. Adding or moving a line here shifts those
// indexes and the list of gaps.
const char* kAllKinds =
    "# Title\n"
    "## Second level ##\n"
    "A paragraph with **strong**, *emphasis*, `code` and a [link](https://example.com/a).\n"
    "- first item\n"
    "  2) nested ordinal\n"
    "> a quoted line\n"
    "```cpp\n"
    "int main() { return 0; }\n"
    "```\n"
    "| name | value |\n"
    "|---|---|\n"
    "| [cell link](https://example.com/c) | 2 |\n"
    "\n"
    "---\n"
    "closing words";

// Buttons are reported as Qt does it: a release no longer counts its own button as held, and a
// move has no button at all. A move sent here is therefore a hover; a drag needs its own event
// with the left button held.
void send(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                                         ? Qt::MouseButtons(Qt::NoButton)
                                         : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(pos), w->mapToGlobal(QPointF(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void click(QWidget* w, QPoint pos) {
    send(w, QEvent::MouseButtonPress, pos);
    send(w, QEvent::MouseButtonRelease, pos);
}

// The width of the painted ink in the picture (columns that differ from the corner pixel).
int inkWidth(const QImage& image) {
    // The bottom right pixel stands for the background, so it must be free of ink.
    const QRgb ground = image.pixel(image.width() - 1, image.height() - 1);
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != ground) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // Without ink `right` stays -1 and `left` stays at the image width, which gives 0.
    return right < left ? 0 : right - left + 1;
}

// The contrast ratio of two colours (relative luminance, sRGB).
double contrast(const QColor& a, const QColor& b) {
    // Undoes the sRGB curve, as luminance is a weighted sum of linear light.
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const auto luminance = [&](const QColor& c) {
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double x = luminance(a), y = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
    // give 1, black and white give 1.05 / 0.05 = 21.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// A shown view that takes the height its text needs at a fixed width. Tests that call setText() on
// the view directly skip this and have to resize it themselves before they paint.
struct Host {
    explicit Host(int width = 640) {
        view.resize(width, 100);
        view.resize(width, view.heightForWidth(width));
        view.show();
    }
    void set(const QString& text) {
        view.setText(ChatText(text));
        view.resize(view.width(), view.heightForWidth(view.width()));
    }
    SimpleMarkdown view;
};

}  // namespace

// QTest runs the slots in the order declared here and feeds each `_data` slot's rows to the slot
// of the same name, so state shared across the program, such as the theme, carries over from one
// to the next.
class TestSimpleMarkdown : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reportsBlocksWithKeysAndGaps();
    void keysStayWhileStreaming();
    void linksAreHitTested();
    void linksWithoutHandlerAreInert();
    void linksReadInBothThemes_data();
    void linksReadInBothThemes();
    void cursorPlacement_data();
    void cursorPlacement();
    void cursorBlinksOnlyWhileStreamingAndShown();
    void outsideTextShownAsWritten_data();
    void outsideTextShownAsWritten();
    void streamedPaintsLikeFresh();
    void codeSelectionCopies();
    void tableScrollsSideways_data();
    void tableScrollsSideways();
    void heightFollowsWidth();
    void hugeTextLaysOutItsShownPart_data();
    void hugeTextLaysOutItsShownPart();
    void growthPastTheShownPartCostsNothing();
};

void TestSimpleMarkdown::reportsBlocksWithKeysAndGaps() {
    Host host;
    host.set(QString::fromUtf8(kAllKinds));
    QCOMPARE(host.view.objectName(), QStringLiteral("simple-markdown"));
    const auto blocks = host.view.paintedBlocks();
    QStringList kinds;
    for (const auto& b : blocks) kinds << b.kind;
    QCOMPARE(kinds, (QStringList{"heading", "heading", "paragraph", "listItem", "listItem", "quote",
                                 "code", "table", "rule", "paragraph"}));
    QCOMPARE(blocks[0].key, QStringLiteral("markdown-heading-1-Title"));
    // The closing `##` of the source line is not part of the heading's text, nor of its key.
    QCOMPARE(blocks[1].key, QStringLiteral("markdown-heading-2-Second level"));
    // Keys have to be unique in a text; a duplicate would make the set smaller than the list.
    QSet<QString> keys;
    for (const auto& b : blocks) keys.insert(b.key);
    QCOMPARE(keys.size(), blocks.size());
    // Gaps: 8 after a heading, 4 after a list item, 10 after the others.
    const QList<int> gaps = {8, 8, 10, 4, 4, 10, 10, 10, 10};
    // QRect::bottom() is the last row inside the block, hence the + 1: a block at 0 with height 24
    // has bottom 23, and a next block at 32 leaves 32 - 24 = 8. Ten blocks have nine gaps, and the
    // blank line before the rule adds nothing to its gap.
    for (int i = 0; i + 1 < blocks.size(); ++i)
        QCOMPARE(blocks[i + 1].rect.top() - (blocks[i].rect.bottom() + 1), gaps[i]);
    // No gap follows the last block, so the view ends exactly where that block does.
    QCOMPARE(blocks.last().rect.bottom() + 1, host.view.heightForWidth(640));
    // The code box spans the column; the short quote does not.
    QCOMPARE(blocks[6].rect.width(), 640);
    QVERIFY(blocks[5].rect.width() < 300);
    QCOMPARE(blocks[8].rect.height(), 12);
    // A first-level heading is larger than a second-level one.
    QVERIFY(blocks[0].rect.height() > blocks[1].rect.height());
}

void TestSimpleMarkdown::keysStayWhileStreaming() {
    Host host;
    const QString whole = QString::fromUtf8(kAllKinds);
    ChatText text;
    // The two heading lines take 8 + 19 = 27 characters, so the cut falls inside the paragraph,
    // after "A paragraph w". The title is complete by then, and neither its key nor its place may
    // change when the rest arrives.
    text.append(QStringView(whole).first(40));
    host.view.setText(text);
    const auto before = host.view.paintedBlocks();
    text.append(QStringView(whole).sliced(40));
    host.view.setText(text);
    const auto after = host.view.paintedBlocks();
    QCOMPARE(after[0].key, before[0].key);
    QCOMPARE(after[0].rect, before[0].rect);
    QCOMPARE(after.size(), 10);
}

void TestSimpleMarkdown::linksAreHitTested() {
    Host host;
    host.set(QString::fromUtf8(kAllKinds));
    QList<std::pair<QString, QString>> taps;
    host.view.setLinkHandler([&](const QString& l, const QString& u) { taps.append({l, u}); });
    // Links are reported in the view's coordinates, those in table cells included.
    const auto links = host.view.paintedLinks();
    QCOMPARE(links.size(), 2);
    QCOMPARE(links[0].label, QStringLiteral("link"));
    QCOMPARE(links[0].url, QStringLiteral("https://example.com/a"));
    QCOMPARE(links[1].label, QStringLiteral("cell link"));
    // The link lies inside the paragraph, the cell link inside the table.
    const auto blocks = host.view.paintedBlocks();
    QVERIFY(blocks[2].rect.contains(links[0].rect));
    QVERIFY(blocks[7].rect.contains(links[1].rect));

    // A hand only over the link.
    send(&host.view, QEvent::MouseMove, links[0].rect.center());
    QCOMPARE(host.view.cursor().shape(), Qt::PointingHandCursor);
    // This point is on the same line of the paragraph but 30 px before the link, so it shows that
    // the link's own rectangle reacts and not the whole block.
    send(&host.view, QEvent::MouseMove,
         QPoint(links[0].rect.left() - 30, links[0].rect.center().y()));
    QCOMPARE(host.view.cursor().shape(), Qt::ArrowCursor);

    click(&host.view, QPoint(links[0].rect.left() - 30, links[0].rect.center().y()));
    QVERIFY(taps.isEmpty());
    click(&host.view, links[0].rect.center());
    QCOMPARE(taps.size(), 1);
    QCOMPARE(taps[0], std::pair(QStringLiteral("link"), QStringLiteral("https://example.com/a")));

    // The cell link is clicked in the table's grid.
    QWidget* grid = host.view.childAt(links[1].rect.center());
    QVERIFY(grid);
    click(grid, grid->mapFrom(&host.view, links[1].rect.center()));
    QCOMPARE(taps.size(), 2);
    QCOMPARE(taps[1],
             std::pair(QStringLiteral("cell link"), QStringLiteral("https://example.com/c")));
}

void TestSimpleMarkdown::linksWithoutHandlerAreInert() {
    Host host;
    host.set(QStringLiteral("see [docs](https://x.io)"));
    Host other;
    other.set(QStringLiteral("see [docs](https://x.io)"));
    int taps = 0;
    other.view.setLinkHandler([&](const QString&, const QString&) { ++taps; });
    // Drawn the same with or without a handler.
    QCOMPARE(host.view.grab().toImage(), other.view.grab().toImage());
    // The link is still found and reported without a handler; what is missing is the hand over it
    // and any reaction to the click.
    const auto links = host.view.paintedLinks();
    QCOMPARE(links.size(), 1);
    send(&host.view, QEvent::MouseMove, links[0].rect.center());
    QCOMPARE(host.view.cursor().shape(), Qt::ArrowCursor);
    click(&host.view, links[0].rect.center());
    QCOMPARE(taps, 0);
}

// The last block decides: text blocks can carry the cursor, while code, tables and rules cannot.
// The code row leaves its fence open, as a stream does halfway, and still counts as code. Texts
// without content show the cursor as well, before the first words arrive.
void TestSimpleMarkdown::cursorPlacement_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shown");
    QTest::newRow("empty text") << QString() << true;
    QTest::newRow("blank lines") << QStringLiteral("\n\n  \n") << true;
    QTest::newRow("paragraph") << QStringLiteral("# h\nsome words") << true;
    QTest::newRow("heading") << QStringLiteral("para\n\n## Heading") << true;
    QTest::newRow("list item") << QStringLiteral("- item") << true;
    QTest::newRow("quote") << QStringLiteral("> quoted") << true;
    QTest::newRow("code") << QStringLiteral("text\n```\ncode") << false;
    QTest::newRow("table") << QStringLiteral("a|b\n---|---\n1|2") << false;
    QTest::newRow("rule") << QStringLiteral("text\n\n---") << false;
}

void TestSimpleMarkdown::cursorPlacement() {
    QFETCH(QString, text);
    QFETCH(bool, shown);
    Host host;
    host.set(text);
    // Without streaming there is no cursor, whatever the last block is.
    QVERIFY(!host.view.cursorRect());
    host.view.setStreaming(true);
    const auto rect = host.view.cursorRect();
    QCOMPARE(rect.has_value(), shown);
    if (!rect) return;
    QCOMPARE(rect->size(), QSize(2, 16));
    // At the end of the last block's text, inside its line.
    const auto last = host.view.paintedBlocks().last();
    QVERIFY(last.rect.contains(rect->center()));
    // Text in the last block has to push the cursor away from the left edge by more than 20 px; a
    // blank text has nothing to push it.
    if (!text.trimmed().isEmpty()) QVERIFY(rect->left() > last.rect.left() + 20);
    // The cursor follows a block that is added.
    host.view.setText(ChatText(text + QStringLiteral("\n\nmore text after it")));
    const auto moved = host.view.cursorRect();
    QVERIFY(moved);
    // With a blank text the added paragraph is the first one, so the cursor may stay on the same
    // line; otherwise it has to move down.
    QVERIFY(moved->top() > rect->top() || text.trimmed().isEmpty());
    host.view.setStreaming(false);
    QVERIFY(!host.view.cursorRect());
}

// The clock runs only while three things hold together: the text is streaming, the view is shown,
// and the last block can carry a cursor. The test takes each away in turn and, for the last block
// and the visibility, gives it back.
void TestSimpleMarkdown::cursorBlinksOnlyWhileStreamingAndShown() {
    // Declared before the host, so it is in place when the view is made and is destroyed after it.
    test::ManualFrameClock clock;
    Host host;
    host.set(QStringLiteral("words"));
    QVERIFY(!clock.running());
    host.view.setStreaming(true);
    QVERIFY(clock.running());
    QCOMPARE(host.view.cursorOpacity(), markdown::MarkdownCursor::minOpacity);
    // One blink takes 1240 ms: it rises from the lowest opacity to 1.0 in 620 ms and falls back in
    // the next 620. Another 310 ms bring the clock to 930, halfway down, where the value lies
    // between the two ends.
    clock.advance(620);
    QCOMPARE(host.view.cursorOpacity(), 1.0);
    clock.advance(310);
    const qreal back = host.view.cursorOpacity();
    QVERIFY(back > 0.12 && back < 1.0);
    QCOMPARE(back, markdown::MarkdownCursor::opacityAt(930));
    QCOMPARE(markdown::MarkdownCursor::opacityAt(1240), markdown::MarkdownCursor::minOpacity);
    // A last code block shows no cursor: the clock stops.
    host.view.setText(ChatText(QStringLiteral("words\n```\ncode")));
    QVERIFY(!clock.running());
    host.view.setText(ChatText(QStringLiteral("words")));
    QVERIFY(clock.running());
    host.view.hide();
    QVERIFY(!clock.running());
    host.view.show();
    QVERIFY(clock.running());
    host.view.setStreaming(false);
    QVERIFY(!clock.running());
}

// Each text would paint much narrower if it were taken as HTML: the tags would leave little more
// than an "x", and the entities would shrink to "<&". An ampersand taken as a shortcut mark would
// vanish from the second.
void TestSimpleMarkdown::outsideTextShownAsWritten_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("tags") << QStringLiteral("<b>x</b><img src=x>");
    QTest::newRow("ampersand") << QStringLiteral("R&D");
    QTest::newRow("entity") << QStringLiteral("&lt;&amp;");
}

void TestSimpleMarkdown::outsideTextShownAsWritten() {
    QFETCH(QString, text);
    Host host(400);
    host.set(text);
    // The expected width is that of the raw characters in the 17 px text font. The text must fit
    // on one line of the 400 px view, as a wrapped line would paint less ink than the full
    // advance.
    const QFontMetricsF metrics(markdown::textFont(17));
    const qreal advance = metrics.horizontalAdvance(text);
    const int ink = inkWidth(host.view.grab().toImage());
    // Ink and advance differ a little by the space around the glyphs and by smoothing, so a range
    // is checked rather than equality.
    QVERIFY2(ink > advance * 0.85 && ink < advance * 1.1,
             qPrintable(QStringLiteral("%1 vs %2").arg(ink).arg(advance)));
}

void TestSimpleMarkdown::streamedPaintsLikeFresh() {
    QString whole;
    for (int i = 0; i < 3; ++i) whole += QString::fromUtf8(kAllKinds) + QStringLiteral("\n\n");
    whole += QStringLiteral("中文段落，带有**强调**和`代码`。\n1. one\n2. two");
    Host streamed;
    ChatText text;
    // Steps of 7 characters cut through marks, fences and table rows: the first piece is "# Title"
    // without its line break. Half-finished constructs are thus parsed on the way, and none of
    // them may leave a trace in the final picture.
    for (qsizetype at = 0; at < whole.size(); at += 7) {
        text.append(QStringView(whole).sliced(at, std::min<qsizetype>(7, whole.size() - at)));
        streamed.view.setText(text);
        // Every twentieth piece (140 / 7) lets pending events run, so that intermediate states
        // really get laid out and painted.
        if (at % 140 == 0) QCoreApplication::processEvents();
    }
    // The loop never resized the view; without this its size would differ from that of the fresh
    // one.
    streamed.view.resize(640, streamed.view.heightForWidth(640));
    Host fresh;
    fresh.set(whole);
    QCOMPARE(streamed.view.size(), fresh.view.size());
    const QImage a = streamed.view.grab().toImage();
    const QImage b = fresh.view.grab().toImage();
    QCOMPARE(a, b);
    // A different text paints differently, so the comparison can fail.
    Host other;
    other.set(whole + QStringLiteral("!"));
    QVERIFY(other.view.grab().toImage() != b);
}

void TestSimpleMarkdown::codeSelectionCopies() {
    Host host;
    host.set(QStringLiteral("intro\n```\nalpha beta\ngamma\n```\nafter"));
    const auto code = host.view.paintedBlocks()[1];
    QCOMPARE(code.kind, QStringLiteral("code"));
    // The start lies near the top left of the box, at the first line of code, and the end near the
    // right edge and 14 px above the bottom, past the last letter of "gamma". The drag therefore
    // covers both lines completely.
    const QPoint start = code.rect.topLeft() + QPoint(12, 12 + 5);
    const QPoint end(code.rect.right() - 4, code.rect.bottom() - 14);
    send(&host.view, QEvent::MouseMove, start);
    QCOMPARE(host.view.cursor().shape(), Qt::IBeamCursor);
    send(&host.view, QEvent::MouseButtonPress, start);
    {
        // Built by hand because send() reports moves without a held button, and selecting needs
        // the left one down.
        QMouseEvent move(QEvent::MouseMove, QPointF(end), host.view.mapToGlobal(QPointF(end)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&host.view, &move);
    }
    send(&host.view, QEvent::MouseButtonRelease, end);
    QCOMPARE(host.view.selectedText(), QStringLiteral("alpha beta\ngamma"));
    // Emptied first, so that text left over from earlier cannot pass for the copied selection.
    QApplication::clipboard()->clear();
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(&host.view, &copy);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("alpha beta\ngamma"));
    // A click outside the code clears the selection.
    click(&host.view, QPoint(5, host.view.height() - 5));
    QVERIFY(host.view.selectedText().isEmpty());
}

// Each way has to bring the same table from its first column to its last. The name picks a branch
// in the test, and a name without a branch of its own is handled as the indicator.
void TestSimpleMarkdown::tableScrollsSideways_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("sideways wheel") << QStringLiteral("wheel");
    QTest::newRow("wheel with shift") << QStringLiteral("shift wheel");
    QTest::newRow("drag") << QStringLiteral("drag");
    QTest::newRow("arrow keys") << QStringLiteral("keys");
    QTest::newRow("the indicator") << QStringLiteral("indicator");
}

void TestSimpleMarkdown::tableScrollsSideways() {
    QFETCH(QString, way);
    // The last column holds both the long cell, which tests the width limit, and the link, which
    // can be reached only after scrolling. The last row has two cells instead of five.
    const QString text = QStringLiteral(
        "| a | b | c | d | e |\n|---|---|---|---|---|\n| 1 | 2 | 3 | 4 | a long cell "
        "whose text is wider than the widest cell may be and wraps |\n| x | y | z | w | "
        "[end](https://example.com/end) |\n| short |"
        " row |");
    Host host(360);
    QStringList opened;
    host.view.setLinkHandler([&](const QString&, const QString& url) { opened << url; });
    host.set(text);
    auto* table = host.view.findChild<markdown::MarkdownTable*>();
    QVERIFY(table);
    // Five columns of at least 96 px: wider than 360 px.
    QVERIFY(table->gridSize().width() >= 5 * 96 + 6);
    QCOMPARE(table->width(), 360);
    QVERIFY(table->scrolls());
    QCOMPARE(table->maximumOffset(), table->gridSize().width() - 360);
    QCOMPARE(table->offset(), 0);
    // The indicator takes its strip under the grid; the block reports the whole height.
    QCOMPARE(table->height(),
             table->gridSize().height() + markdown::MarkdownTable::indicatorHeight);
    QCOMPARE(host.view.paintedBlocks()[0].rect.height(), table->height());
    QCOMPARE(table->focusPolicy(), Qt::StrongFocus);
    // The long cell is at most 320 px wide and wraps onto more lines.
    QVERIFY(table->gridSize().width() <= 4 * 96 + 320 + 6);
    // The header counts as a row, the separator line does not: one header and three body rows.
    QCOMPARE(table->rows().size(), 4);
    QCOMPARE(table->rows()[3].size(), 2);  // padded only when shown
    // The last column's link is out of view at first.
    const auto endLink = [&]() -> std::optional<markdown::MarkdownTable::CellLink> {
        for (const auto& link : table->links())
            if (link.url == u"https://example.com/end") return link;
        return std::nullopt;
    };
    QVERIFY(!endLink());
    const QImage before = table->grab().toImage();

    // A plain wheel scrolls the page, not the table.
    {
        QWheelEvent wheel(QPointF(100, 20), table->mapToGlobal(QPointF(100, 20)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(table, &wheel);
        // Qt offers an unaccepted wheel event to the parent widget, which is how the surrounding
        // page gets to scroll.
        QVERIFY(!wheel.isAccepted());
        QCOMPARE(table->offset(), 0);
    }
    const int gridMiddle = table->gridSize().height() / 2;
    const auto stripMiddle = [&] {
        return table->gridSize().height() + markdown::MarkdownTable::indicatorHeight / 2;
    };
    // The number of steps is left open because each way moves by a different amount. Every step
    // has to move the table, so a way that does nothing fails at once, and the 200 only bounds the
    // loop.
    for (int step = 0; step < 200 && table->offset() < table->maximumOffset(); ++step) {
        const int was = table->offset();
        if (way == u"wheel" || way == u"shift wheel") {
            const bool shift = way == u"shift wheel";
            // A negative delta moves to the right. With shift held, the turn of an ordinary
            // vertical wheel counts as sideways.
            QWheelEvent wheel(QPointF(100, gridMiddle),
                              table->mapToGlobal(QPointF(100, gridMiddle)), QPoint(),
                              shift ? QPoint(0, -120) : QPoint(-120, 0), Qt::NoButton,
                              shift ? Qt::ShiftModifier : Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(table, &wheel);
            QVERIFY(wheel.isAccepted());
        } else if (way == u"drag") {
            // The grid follows the pointer: dragging to the left shows what lies to the right.
            send(table, QEvent::MouseButtonPress, QPoint(300, gridMiddle));
            // The pointer travels from 300 to 100 in steps of 10. Its release ends over the grid,
            // and the check after the loop makes sure that this did not count as a click on a
            // link.
            for (int x = 290; x >= 100; x -= 10) {
                QMouseEvent move(QEvent::MouseMove, QPointF(x, gridMiddle),
                                 table->mapToGlobal(QPointF(x, gridMiddle)), Qt::NoButton,
                                 Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(table, &move);
            }
            send(table, QEvent::MouseButtonRelease, QPoint(100, gridMiddle));
        } else if (way == u"keys") {
            QTest::keyClick(table, Qt::Key_Right);
        } else {
            // A press at the strip's right end brings the thumb there.
            send(table, QEvent::MouseButtonPress, QPoint(table->width() - 2, stripMiddle()));
            send(table, QEvent::MouseButtonRelease, QPoint(table->width() - 2, stripMiddle()));
        }
        QVERIFY2(table->offset() > was, qPrintable(way));
    }
    QCOMPARE(table->offset(), table->maximumOffset());
    QVERIFY(table->grab().toImage() != before);
    QVERIFY(opened.isEmpty());  // scrolling opened nothing

    // The last column is in view, its link whole and hit where it shows.
    const auto link = endLink();
    QVERIFY(link);
    // The rectangle is in the table's coordinates, and both of its edges must be inside the
    // visible width.
    QVERIFY(link->rect.left() > 0 && link->rect.right() < table->width());
    const auto painted = host.view.paintedLinks();
    QVERIFY(std::any_of(painted.begin(), painted.end(), [&](const auto& l) {
        // The view reports the same link in its own coordinates, which differ from the table's by
        // the position of the table in the view.
        return l.url == link->url && l.rect == link->rect.translated(table->pos());
    }));
    click(table, link->rect.center());
    QCOMPARE(opened, QStringList{QStringLiteral("https://example.com/end")});

    // An update of the text keeps the same table where it was scrolled to.
    host.set(text + QStringLiteral("\n| more | rows |"));
    QCOMPARE(host.view.findChild<markdown::MarkdownTable*>(), table);
    QCOMPARE(table->rows().size(), 5);
    QCOMPARE(table->offset(), table->maximumOffset());
    QVERIFY(endLink());

    // And back to the first column.
    if (way == u"indicator") {
        // The thumb is dragged to x = -50, beyond the left end of the strip, and the offset has to
        // stop at 0. The other ways check the same limit through setOffset(-10).
        send(table, QEvent::MouseButtonPress, QPoint(table->width() - 2, stripMiddle()));
        QMouseEvent move(QEvent::MouseMove, QPointF(-50, stripMiddle()),
                         table->mapToGlobal(QPointF(-50, stripMiddle())), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table, &move);
        send(table, QEvent::MouseButtonRelease, QPoint(-50, stripMiddle()));
    } else {
        table->setOffset(-10);
    }
    QCOMPARE(table->offset(), 0);
    QVERIFY(!endLink());

    // A table that fits its column does not scroll and takes no keys.
    host.set(QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |"));
    // Looked up again, since this test does not require the table of a replaced text to be the
    // same widget.
    auto* small = host.view.findChild<markdown::MarkdownTable*>();
    QVERIFY(small);
    QVERIFY(!small->scrolls());
    QCOMPARE(small->height(), small->gridSize().height());
    // Without anything to scroll, the strip for the indicator is gone and the table is no stop for
    // the Tab key.
    QCOMPARE(small->focusPolicy(), Qt::NoFocus);
}

void TestSimpleMarkdown::heightFollowsWidth() {
    Host host;
    QString text;
    // Twenty times "word " makes 100 characters, enough to wrap onto several lines at 120 px.
    for (int i = 0; i < 20; ++i) text += QStringLiteral("word ");
    host.set(text);
    QVERIFY(host.view.hasHeightForWidth());
    const int wide = host.view.heightForWidth(800);
    const int narrow = host.view.heightForWidth(120);
    QVERIFY(narrow > wide);
    host.view.setFontSize(18);
    // The same width was asked for before, so the answer has to follow the new font size and not
    // the earlier result.
    QVERIFY(host.view.heightForWidth(120) > narrow);
}

namespace {

// About `size` characters of one kind of text.
QString hugeText(const QString& kind, qsizetype size) {
    QString unit;
    if (kind == u"paragraph") {
        // Without a line break in the unit, the repeated text stays one single paragraph.
        unit = QStringLiteral("合同条款 the court 应当依据 clause 风险，");
    } else if (kind == u"mixed") {
        unit = QString::fromUtf8(kAllKinds) + QStringLiteral("\n\n");
    } else if (kind == u"code") {
        unit = QStringLiteral("    return x * 2; // 说明\n");
    } else {
        unit = QStringLiteral("短行\n");
    }
    QString out;
    // The fence is never closed, so all that follows belongs to one code block.
    if (kind == u"code") out = QStringLiteral("```cpp\n");
    // The text grows by whole units and may end up to one unit beyond `size`; the extra room
    // covers that.
    out.reserve(size + unit.size());
    while (out.size() < size) out += unit;
    return out;
}

}  // namespace

// The shapes differ in what the cut has to cope with: a paragraph without any line break, a
// mixture of all blocks, one block of code that never ends, and a great number of tiny lines.
void TestSimpleMarkdown::hugeTextLaysOutItsShownPart_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("one paragraph") << "paragraph";
    QTest::newRow("mixed Markdown") << "mixed";
    QTest::newRow("one code block") << "code";
    QTest::newRow("many short lines") << "lines";
}

// A text forty times the shown part parses and lays out no more than its shown part alone.
void TestSimpleMarkdown::hugeTextLaysOutItsShownPart() {
    QFETCH(QString, kind);
    const QString whole = hugeText(kind, 40 * markdown::kShownCharacters);
    const qsizetype shown = markdown::shownLength(whole);
    QCOMPARE(shown, markdown::kShownCharacters);

    Host part;
    // The counter only runs on and is never reset here, so each cost is the difference around a
    // single set().
    qsizetype reads = markdown::charactersRead();
    part.set(whole.left(shown));
    const qsizetype partReads = markdown::charactersRead() - reads;
    // A text of exactly the shown length is complete and gets no note; the cut starts beyond it.
    QVERIFY(!part.view.isCut());

    Host host;
    reads = markdown::charactersRead();
    host.set(whole);
    const qsizetype hugeReads = markdown::charactersRead() - reads;
    // The bound is the cost of the shown part itself, with no allowance on top. Even one pass over
    // the remaining 39 parts to look for something would break it.
    QVERIFY2(hugeReads <= partReads, qPrintable(QStringLiteral("%1 characters read, the shown part "
                                                               "alone %2")
                                                    .arg(hugeReads)
                                                    .arg(partReads)));
    QVERIFY(host.view.isCut());
    // What is laid out is the shown part, then the note.
    QCOMPARE(host.view.plainText(), part.view.plainText() + u'\n' + SimpleMarkdown::cutNote());
    const int partHeight = part.view.heightForWidth(640);
    QVERIFY(host.view.heightForWidth(640) > partHeight);
    // The note may add at most 40 px to the height.
    QVERIFY(host.view.heightForWidth(640) <= partHeight + 40);
    // The note belongs to the plain text and the height but is not a block, so the two counts are
    // equal.
    QCOMPARE(host.view.paintedBlocks().size(), part.view.paintedBlocks().size());
    // The note is painted below the last block.
    const int noteTop = host.view.paintedBlocks().last().rect.bottom() + 1;
    // Only the strip from the end of the last block to the bottom of the view is rendered, so the
    // ink measured below can come from nothing but the note.
    QImage note(300, host.view.height() - noteTop, QImage::Format_ARGB32);
    note.fill(Qt::white);
    host.view.render(&note, QPoint(), QRegion(0, noteTop, note.width(), note.height()));
    QVERIFY(inkWidth(note) > 40);
}

// While a text streams past its shown part, the chunks after it parse and lay out nothing.
void TestSimpleMarkdown::growthPastTheShownPartCostsNothing() {
    Host host;
    host.view.setStreaming(true);
    const QString whole = hugeText(QStringLiteral("mixed"), 3 * markdown::kShownCharacters);
    ChatText text;
    constexpr qsizetype kChunk = 4096;
    qsizetype at = 0;
    // Runs until the text is longer than the shown part, so that the cut and its note are in place
    // before anything is measured. `at` lives outside the loop because the second loop goes on
    // from there. The source is three shown parts long, which leaves room for these pieces as long
    // as one shown part is at least kChunk characters.
    for (; at < markdown::kShownCharacters + kChunk; at += kChunk) {
        text.append(QStringView(whole).sliced(at, kChunk));
        host.view.setText(text);
        host.view.resize(640, host.view.heightForWidth(640));
    }
    const auto blocks = host.view.paintedBlocks();
    const QString plain = host.view.plainText();
    const int height = host.view.heightForWidth(640);
    // Taken after the reads of blocks, text and height above, so that these do not count as cost
    // of the later pieces.
    const qsizetype reads = markdown::charactersRead();
    for (; at + kChunk <= whole.size(); at += kChunk) {
        text.append(QStringView(whole).sliced(at, kChunk));
        host.view.setText(text);
        host.view.resize(640, host.view.heightForWidth(640));
    }
    // Equality, not a limit: each later piece still goes through setText() and heightForWidth(),
    // yet not one more character may be read.
    QCOMPARE(markdown::charactersRead(), reads);
    QCOMPARE(host.view.heightForWidth(640), height);
    QCOMPARE(host.view.plainText(), plain);
    QCOMPARE(host.view.paintedBlocks().size(), blocks.size());
    QVERIFY(host.view.isCut());
}

// Widgets and the clipboard need a full QApplication. The slots defined after this line are part
// of the test all the same, as they are declared in the class above.
QTEST_MAIN(TestSimpleMarkdown)
#include "tst_simplemarkdown.moc"

void TestSimpleMarkdown::linksReadInBothThemes_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// A link in an answer stands out from the page: its colour has a contrast of at least 4.5:1 with
// the background of the theme, and it is drawn (and underlined) in that colour.
void TestSimpleMarkdown::linksReadInBothThemes() {
    QFETCH(bool, dark);
    const AppPalette& p = dark ? AppPalette::dark() : AppPalette::light();
    const QColor link = markdown::linkColor(p);
    QVERIFY2(contrast(link, p.background) >= 4.5,
             qPrintable(QString::number(contrast(link, p.background))));
    // Not the plain text colour alone: the underline tells it apart, and it is not the border.
    QVERIFY(link != p.borderStrong);

    // The clock is never advanced and motion is turned off before the theme changes, so the
    // colours in the picture have to be those of the theme right away.
    test::ManualFrameClock clock;
    test::FakeMotionPreference motion;
    motion.disabled = true;
    AppThemeState::instance().setMode(dark ? AppThemeMode::dark : AppThemeMode::light);
    Host host;
    host.set(QStringLiteral("see [docs](https://x.io) here"));
    const auto links = host.view.paintedLinks();
    QCOMPARE(links.size(), 1);
    // The picture is filled with the page colour by hand and the view is rendered without its
    // window background, so that each pixel without ink is exactly `p.background`.
    QImage shot(host.view.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(p.background);
    host.view.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    // The ink farthest from the page is the link colour; the underline runs the whole label.
    const QRect box = links[0].rect;
    // Smoothed edges are mixtures of ink and page and so lie closer to the page than the full ink
    // does. The search starts at the page colour itself, whose contrast is 1.
    QColor farthest = p.background;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (contrast(c, p.background) > contrast(farthest, p.background)) farthest = c;
        }
    // Two nearly equal colours have a contrast close to 1, so 1.1 leaves room for rounding only.
    QVERIFY2(contrast(farthest, link) < 1.1, qPrintable(farthest.name()));
    int underlined = 0;
    // Looks from the middle of the label to 2 px below it and keeps the row with the most inked
    // pixels. A row through the letters has gaps between them; only an underline can fill the
    // whole width but for 2 px.
    for (int y = box.center().y(); y <= box.bottom() + 2; ++y) {
        int run = 0;
        for (int x = box.left(); x <= box.right(); ++x)
            if (contrast(shot.pixelColor(x, y), p.background) > 3) ++run;
        underlined = std::max(underlined, run);
    }
    QVERIFY2(underlined >= box.width() - 2, qPrintable(QString::number(underlined)));
    // The theme state is one instance for the whole program, so it is set to light for the slots
    // that run after this one.
    AppThemeState::instance().setMode(AppThemeMode::light);
}
