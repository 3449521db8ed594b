// Texts that grow chunk by chunk keep the lines before their change: what they lay out, draw and
// hit-test must be what the whole text gives when laid out at once.
#include "features/chat/presentation/MarkdownTable.h"
#include "features/chat/presentation/MarkdownText.h"
#include "features/chat/presentation/SimpleMarkdown.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>

#include <algorithm>

using namespace vorlane;
using markdown::MarkdownText;
using markdown::TextColor;
using markdown::TextStyle;

namespace {

// The `code` column of the growth tests picks between these two styles. kParagraph leaves the
// sixth field at its default, while kCode sets it to false.
const TextStyle kParagraph{17, 400, 1.7, TextColor::secondary, false};
const TextStyle kCode{16, 400, 1.25, TextColor::secondary, true, false};

// The text has no newline, so every line break in it comes from wrapping. A single arg(i) fills
// all the %1 markers of a step, because QString::arg replaces each occurrence of the
// lowest-numbered marker. The last step is 59, and selectionAndLinksAfterGrowth relies on its link
// being the last one.
QString longParagraph() {
    QString out;
    for (int i = 0; i < 60; ++i)
        out += QStringLiteral(
                   "step %1 sends `value_%1` to [the docs](https://example.com/%1) and "
                   "**bold %1** 中文说明文字 ")
                   .arg(i);
    return out;
}

// The text ends in a newline, so callers can append a closing fence or a further code line
// directly and it starts on a line of its own.
QString codeLines() {
    QString out;
    for (int i = 0; i < 40; ++i) {
        out += QStringLiteral(
                   "    int value_%1 = compute(%1);  // a comment long enough to wrap "
                   "at the narrow width of the test\n")
                   .arg(i);
        // An empty line follows steps 0, 7, 14, 21, 28 and 35, so growth also has to pass lines
        // without any glyphs.
        if (i % 7 == 0) out += QStringLiteral("\n");
    }
    return out;
}

// A strong run whose closing marks arrive last: the text far before them changes.
QString lateClosing() {
    // The opening marks stand at index 6 and have no partner until the last words arrive. The
    // change then reaches back to the first line, so lines laid out earlier cannot simply be kept.
    QString out = QStringLiteral("start **opened ");
    for (int i = 0; i < 30; ++i) out += QStringLiteral("word%1 and `c%1` more ").arg(i);
    return out + QStringLiteral("closed** end");
}

// Draws a laid-out text into an image of its own, so that two texts can be compared pixel by
// pixel. The text must have been laid out before, since its height sizes the image.
QImage picture(const MarkdownText& text, qreal width,
               std::optional<std::pair<int, int>> selection = std::nullopt) {
    // The width is capped because one data row lays out at 1e5, which would need an enormous
    // image; that row gets 1504 pixels. The 4 extra pixels leave a margin of about 2 around the
    // text drawn at (2, 2).
    QImage image(int(std::min<qreal>(width, 1500)) + 4, int(text.height()) + 4,
                 QImage::Format_ARGB32_Premultiplied);
    const AppPalette& palette = AppPalette::light();
    // A new QImage holds undefined pixels, so without this fill two equal texts could give
    // different pictures.
    image.fill(palette.background);
    QPainter p(&image);
    text.draw(p, QPointF(2, 2), palette, selection, QColor(0, 120, 255, 70));
    return image;
}

// Everything a caller can see of a laid-out text must be equal.
void compareTexts(MarkdownText& grown, MarkdownText& whole, qreal width) {
    // A failing QCOMPARE returns from this helper alone: the failure is recorded, but the calling
    // test goes on with its next statement. The cheap checks of text, lines and sizes come first,
    // so a mismatch is reported there before positions and pixels are looked at.
    QCOMPARE(grown.shownText(), whole.shownText());
    QCOMPARE(grown.lineCount(), whole.lineCount());
    QCOMPARE(grown.height(), whole.height());
    QCOMPARE(grown.naturalWidth(), whole.naturalWidth());
    qreal grownX = 0;
    qreal wholeX = 0;
    // endLineBox returns the box and writes an x through its pointer, so both results are
    // compared.
    QCOMPARE(grown.endLineBox(&grownX), whole.endLineBox(&wholeX));
    QCOMPARE(grownX, wholeX);
    // The counts must match before the loop, which indexes both lists by the size of one.
    QCOMPARE(grown.links().size(), whole.links().size());
    for (qsizetype i = 0; i < whole.links().size(); ++i) {
        QCOMPARE(grown.links()[i].url, whole.links()[i].url);
        QCOMPARE(grown.links()[i].rects, whole.links()[i].rects);
    }
    // The same lines: each starts and ends at the same character; a point between falls on the
    // same character, or its neighbour where the glyphs of a line shaped on its own sit a
    // fraction of a pixel apart.
    for (qreal y = 3; y < whole.height(); y += whole.height() / whole.lineCount()) {
        // The rows probed are one average line height apart: a height of 100 with 4 lines gives y
        // = 3, 28, 53 and 78. An x of 0 asks for the start of a line and an x beyond the width for
        // its end, and both must agree exactly.
        QCOMPARE(grown.positionAt({0, y}), whole.positionAt({0, y}));
        QCOMPARE(grown.positionAt({width + 50, y}), whole.positionAt({width + 50, y}));
        // Steps of 37 up to 2000 keep the 1e5 width to 54 points a line instead of thousands.
        for (qreal x = 5; x < std::min<qreal>(width, 2000); x += 37)
            QVERIFY(std::abs(grown.positionAt({x, y}) - whole.positionAt({x, y})) <= 1);
    }
    // The same picture, but for the edges of a few glyphs.
    const int n = int(whole.shownText().size());
    // The selection runs from a fifth to half of the text, for example 180 to 450 of 900
    // characters, so the drawing of selected and unselected text is compared in one picture.
    const QImage a = picture(grown, width, std::pair{n / 5, n / 2});
    const QImage b = picture(whole, width, std::pair{n / 5, n / 2});
    // The pixel loops read both images with the bounds of the first, so the sizes have to be equal
    // by then.
    QCOMPARE(a.size(), b.size());
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) differ += a.pixel(x, y) != b.pixel(x, y);
    // One pixel in a thousand may differ: an image of 304 by 1000 allows 304. The integer division
    // allows none below 1000 pixels.
    QVERIFY2(differ <= a.width() * a.height() / 1000, qPrintable(QString::number(differ)));
}

// Records what a widget repaints from the moment the spy is made. Earlier paints are not counted,
// so it has to be created after the widget has settled.
class PaintSpy : public QObject {
public:
    explicit PaintSpy(QWidget* w) { w->installEventFilter(this); }
    QRegion painted;
    int count = 0;

protected:
    // Paint regions are united in the coordinates of the watched widget. Returning false lets the
    // event go on, so the widget still paints itself.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            ++count;
        }
        return false;
    }
};

// Shows a SimpleMarkdown as a window of its own and gives it the height its text asks for, so that
// grab() and the painted rectangles cover the whole answer.
struct Host {
    explicit Host(int width = 640) {
        view.resize(width, 100);
        view.show();
    }
    void set(const ChatText& text) {
        view.setText(text);
        // The height is asked for after setText, because it depends on the new text; the width
        // stays as it was.
        view.resize(view.width(), view.heightForWidth(view.width()));
    }
    SimpleMarkdown view;
};

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is not a test itself: it fills
// the rows for the slot of the same name, which then runs once per row.
class TestMarkdownGrowth : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void grownTextEqualsWhole_data();
    void grownTextEqualsWhole();
    void otherWidthsFollowTheGrowth();
    void inlineCodeBoxesAreFilled();
    void coloursFollowTheTheme();
    void grownAnswerEqualsWhole_data();
    void grownAnswerEqualsWhole();
    void growthRepaintsOnlyTheChange_data();
    void growthRepaintsOnlyTheChange();
    void selectionAndLinksAfterGrowth();
};

// The values streamed into a row must have exactly the column types, which is why the widths are
// written as floating-point literals.
void TestMarkdownGrowth::grownTextEqualsWhole_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("code");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<qreal>("width");
    QTest::newRow("paragraph, one long line") << longParagraph() << false << 23 << 300.0;
    QTest::newRow("paragraph, small chunks") << longParagraph().left(900) << false << 3 << 240.0;
    QTest::newRow("code lines") << codeLines() << true << 31 << 260.0;
    // A line has 96 characters with a one-digit number and 98 with a two-digit one, so chunks of
    // 97 end near a line break, at a slowly shifting place.
    QTest::newRow("code, a chunk a line") << codeLines() << true << 97 << 420.0;
    QTest::newRow("closing marks arrive last") << lateClosing() << false << 17 << 280.0;
    QTest::newRow("line breaks and blank lines")
        << QStringLiteral("first\n\nsecond `x`\n\n\nthird **b**\n") << false << 2 << 200.0;
    // Nothing wraps at this width, so the line breaks come from the newlines of the text alone.
    QTest::newRow("wider than any line") << codeLines() << false << 41 << 1e5;
}

void TestMarkdownGrowth::grownTextEqualsWhole() {
    QFETCH(QString, text);
    QFETCH(bool, code);
    QFETCH(int, chunk);
    QFETCH(qreal, width);
    const TextStyle style = code ? kCode : kParagraph;
    MarkdownText grown;
    // The bound lies one chunk past the end so that the last round takes the whole text. With 10
    // characters and chunks of 3, `at` is 3, 6, 9 and 12, and left(12) gives all 10.
    for (qsizetype at = chunk; at < text.size() + chunk; at += chunk) {
        grown.setText(text.left(at), style);
        grown.layout(width);
        // Drawn as it grows, as a streamed answer is.
        if (at % (5 * chunk) == 0) picture(grown, width);
    }
    MarkdownText whole;
    whole.setText(text, style);
    whole.layout(width);
    // With a single line there would be no earlier lines to keep, and the comparison would show
    // nothing about growth.
    QVERIFY(whole.lineCount() > 1);
    compareTexts(grown, whole, width);
    // A text that got shorter again lays out as the shorter text.
    const QString shorter = text.left(text.size() * 2 / 3);
    // The same object is used again on purpose: it still holds the layout of the longer text,
    // which must leave no trace.
    grown.setText(shorter, style);
    grown.layout(width);
    MarkdownText fresh;
    fresh.setText(shorter, style);
    fresh.layout(width);
    compareTexts(grown, fresh, width);
}

// The widths a layout asks for in turn are kept; each follows the text as it grows.
void TestMarkdownGrowth::otherWidthsFollowTheGrowth() {
    const QString text = longParagraph();
    // 300 is also laid out after every chunk, so it follows closely. 420, 180 and 520 come up once
    // in six chunks, so each has to catch up on 114 characters at a time.
    const QList<qreal> widths = {300, 420, 180, 300, 520, 300};
    MarkdownText grown;
    int turn = 0;
    for (qsizetype at = 19; at < text.size() + 19; at += 19) {
        grown.setText(text.left(at), kParagraph);
        grown.layout(widths[turn++ % widths.size()]);
        grown.layout(300);
    }
    // Going through the list again switches between widths with the text unchanged, and each
    // result is checked against a text laid out at that width alone.
    for (const qreal width : widths) {
        grown.layout(width);
        MarkdownText whole;
        whole.setText(text, kParagraph);
        whole.layout(width);
        compareTexts(grown, whole, width);
    }
}

// The background of an inline code run is filled under its text, and only there.
void TestMarkdownGrowth::inlineCodeBoxesAreFilled() {
    const AppPalette& palette = AppPalette::light();
    // Painting the tint on a single pixel gives the exact colour after blending and rounding. The
    // count below tests for equality, so colour and alpha here must match what the text draws.
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    probe.fill(palette.background);
    {
        // The inner block ends the painter before the pixel is read.
        QPainter p(&probe);
        QColor tint = markdown::colorOf(TextColor::secondary, palette);
        tint.setAlphaF(0.08f);
        p.fillRect(QRect(0, 0, 1, 1), tint);
    }
    const QRgb tinted = probe.pixel(0, 0);
    const auto tintedPixels = [&](const QString& source) {
        MarkdownText text;
        text.setText(source, kParagraph);
        text.layout(400);
        const QImage image = picture(text, 400);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == tinted;
        return count;
    };
    // Smoothed glyph edges can hit the tinted colour by chance, so plain text gives the base
    // count. With 5 such pixels, the code run has to fill more than 150.
    const int none = tintedPixels(QStringLiteral("plain words and more plain words"));
    const int one = tintedPixels(QStringLiteral("plain `code run` words"));
    QVERIFY2(one > 10 * none + 100, qPrintable(QStringLiteral("%1 %2").arg(none).arg(one)));
    // Two runs fill about twice as much.
    const int two = tintedPixels(QStringLiteral("plain `code run` and `code run` words"));
    // The factor of one and a half leaves room for rounding at the box edges: if one run fills
    // 1000 pixels, two must fill more than 1500.
    QVERIFY2(two > one * 3 / 2, qPrintable(QStringLiteral("%1 %2").arg(one).arg(two)));
}

// Strong and link colours are shaped into the text: a theme change draws them anew.
void TestMarkdownGrowth::coloursFollowTheTheme() {
    MarkdownText text;
    text.setText(QStringLiteral("see [docs](https://x.io) here"), kParagraph);
    text.layout(400);
    // The text is drawn at (0, 0) below, so this rectangle can be used directly as image
    // coordinates.
    const QRectF box = text.links().front().rects.front();
    const auto linkInk = [&](const AppPalette& palette) {
        QImage image(400, int(text.height()), QImage::Format_ARGB32_Premultiplied);
        image.fill(palette.background);
        QPainter p(&image);
        text.draw(p, QPointF(0, 0), palette);
        // Drawing has to be finished before the pixels are read.
        p.end();
        // The underline is drawn in the link colour at full strength.
        for (int y = int(box.top()); y < int(box.bottom()); ++y)
            for (int x = int(box.left()) + 2; x < int(box.right()) - 2; ++x)
                if (image.pixelColor(x, y) == markdown::linkColor(palette)) return true;
        return false;
    };
    QVERIFY(linkInk(AppPalette::light()));
    QVERIFY(linkInk(AppPalette::dark()));
    // Returning to light shows that colours kept from the dark drawing are replaced as well, not
    // just those of the first drawing.
    QVERIFY(linkInk(AppPalette::light()));
}

void TestMarkdownGrowth::grownAnswerEqualsWhole_data() {
    QTest::addColumn<QString>("text");
    QString table = QStringLiteral("The figures:\n\n| key | value | note |\n|---|---|---|\n");
    for (int i = 0; i < 25; ++i)
        table +=
            QStringLiteral("| k%1 | %1 | note %1 with `code` and [a link](https://x.io/%1) |\n")
                .arg(i);
    // A late row widens a column: every row wraps anew.
    table += QStringLiteral(
        "| last | 9 | a far longer note that makes its column as wide as it "
        "may be and wraps the rest |\n\nAfter the table.");
    QTest::newRow("table") << table;
    QTest::newRow("code block") << QStringLiteral("Code:\n\n```cpp\n") + codeLines() +
                                       QStringLiteral("```\nAfter the code.");
    QTest::newRow("paragraph") << QStringLiteral("Intro.\n\n") + longParagraph() +
                                      QStringLiteral("\n\n- a list item after it");
}

void TestMarkdownGrowth::grownAnswerEqualsWhole() {
    QFETCH(QString, text);
    Host grown;
    ChatText streamed;
    for (qsizetype at = 0; at < text.size(); at += 29) {
        // sliced() requires a range inside the string, so the last chunk is cut to what is left:
        // 100 characters arrive as 29, 29, 29 and 13.
        streamed.append(QStringView(text).sliced(at, std::min<qsizetype>(29, text.size() - at)));
        grown.set(streamed);
        // Every eighth chunk lets pending events run, so the view also paints between chunks and
        // growth continues from a state that has been drawn.
        if (at % (29 * 8) == 0) QCoreApplication::processEvents();
    }
    Host whole;
    whole.set(ChatText(text));
    // Geometry is compared before pixels, so a failure names the size, block or link that moved
    // rather than just two unequal images.
    QCOMPARE(grown.view.size(), whole.view.size());
    const auto a = grown.view.paintedBlocks();
    const auto b = whole.view.paintedBlocks();
    QCOMPARE(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i) QCOMPARE(a[i].rect, b[i].rect);
    const auto linksA = grown.view.paintedLinks();
    const auto linksB = whole.view.paintedLinks();
    QCOMPARE(linksA.size(), linksB.size());
    for (qsizetype i = 0; i < linksA.size(); ++i) {
        QCOMPARE(linksA[i].url, linksB[i].url);
        QCOMPARE(linksA[i].rect, linksB[i].rect);
    }
    // Unlike compareTexts, this allows no differing pixels.
    QCOMPARE(grown.view.grab().toImage(), whole.view.grab().toImage());
    // Another width lays both out alike.
    grown.view.resize(410, grown.view.heightForWidth(410));
    whole.view.resize(410, whole.view.heightForWidth(410));
    QCOMPARE(grown.view.height(), whole.view.height());
    QCOMPARE(grown.view.grab().toImage(), whole.view.grab().toImage());
}

void TestMarkdownGrowth::growthRepaintsOnlyTheChange_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("chunk");
    QTest::addColumn<bool>("inTable");
    QTest::newRow("paragraph") << QStringLiteral("Intro.\n\n") + longParagraph()
                               << QStringLiteral(" more `words`") << false;
    QTest::newRow("code block") << QStringLiteral("Code:\n\n```\n") + codeLines()
                                << QStringLiteral("int more = 1;") << false;
    QString table = QStringLiteral("| key | value |\n|---|---|\n");
    for (int i = 0; i < 30; ++i) table += QStringLiteral("| k%1 | %1 |\n").arg(i);
    // The last row arrives unfinished and the chunk completes its cell to 30. That is no wider
    // than the two-digit values above it, so the change stays in the last row.
    QTest::newRow("table") << table + QStringLiteral("| k30 | 3") << QStringLiteral("0 |") << true;
}

// A chunk that keeps the height repaints from the line it changed down, not the whole answer.
void TestMarkdownGrowth::growthRepaintsOnlyTheChange() {
    QFETCH(QString, text);
    QFETCH(QString, chunk);
    QFETCH(bool, inTable);
    // In a window, as in the message list: the window itself repaints whole when it resizes.
    QWidget window;
    window.resize(640, 2400);
    // The window owns the view as its child and deletes it.
    auto* view = new SimpleMarkdown(&window);
    ChatText streamed(text);
    view->setText(streamed);
    view->resize(640, view->heightForWidth(640));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget* target = view;
    // The table is a child widget that gets its own paint events, so in that case the spy has to
    // watch it instead of the view.
    if (inTable) target = view->findChild<markdown::MarkdownTable*>();
    QVERIFY(target);
    // Paints left over from showing the window must be over before the spy starts, or they would
    // count as repaints caused by the chunk.
    QTest::qWait(50);
    PaintSpy spy(target);
    streamed.append(chunk);
    view->setText(streamed);
    view->resize(640, view->heightForWidth(640));
    // Updates are delivered through the event loop, so the test waits for the first paint instead
    // of expecting it right after setText.
    QTRY_VERIFY(spy.count > 0);
    const QRect painted = spy.painted.boundingRect();
    // The last lines are repainted; the top two thirds are not.
    QVERIFY2(painted.bottom() >= target->height() - 20,
             qPrintable(QString::number(painted.bottom())));
    // The bounding rectangle joins all paints, so a single one near the top is enough to fail.
    // With a height of 1500, painting has to start below 1000.
    QVERIFY2(painted.top() > target->height() * 2 / 3,
             qPrintable(QStringLiteral("%1 of %2").arg(painted.top()).arg(target->height())));
}

void TestMarkdownGrowth::selectionAndLinksAfterGrowth() {
    const QString text = QStringLiteral("Intro.\n\n") + longParagraph() +
                         QStringLiteral("\n\n```\nalpha beta\ngamma\n```\nafter");
    Host host;
    ChatText streamed;
    for (qsizetype at = 0; at < text.size(); at += 37) {
        streamed.append(QStringView(text).sliced(at, std::min<qsizetype>(37, text.size() - at)));
        host.set(streamed);
    }
    QList<QString> taps;
    host.view.setLinkHandler([&](const QString&, const QString& url) { taps.append(url); });
    // The last link of the long paragraph, laid out in its last chunks.
    const auto links = host.view.paintedLinks();
    // The steps count from 0 to 59 and the code block after them has no links, so this must be the
    // last one.
    QCOMPARE(links.last().url, QStringLiteral("https://example.com/59"));
    const QPoint at = links.last().rect.center();
    // Sends a mouse event straight to the view, which handles it before the call returns. The
    // buttons are those held after the event, so a release passes NoButton although the left
    // button caused it.
    const auto press = [&](QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(pos), host.view.mapToGlobal(QPointF(pos)), Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(&host.view, &event);
    };
    press(QEvent::MouseButtonPress, at, Qt::LeftButton);
    press(QEvent::MouseButtonRelease, at, Qt::NoButton);
    // Comparing the whole list also shows that press and release together gave one tap, not two.
    QCOMPARE(taps, QList<QString>{QStringLiteral("https://example.com/59")});
    // A selection across the lines of the code block after it.
    const auto blocks = host.view.paintedBlocks();
    const auto code = std::find_if(blocks.begin(), blocks.end(),
                                   [](const auto& b) { return b.kind == QStringLiteral("code"); });
    QVERIFY(code != blocks.end());
    // The drag starts just inside the top left corner of the block and ends just inside its bottom
    // right one, so it should take in both code lines.
    const QPoint start = code->rect.topLeft() + QPoint(12, 12 + 5);
    const QPoint end(code->rect.right() - 4, code->rect.bottom() - 14);
    press(QEvent::MouseButtonPress, start, Qt::LeftButton);
    press(QEvent::MouseMove, end, Qt::LeftButton);
    press(QEvent::MouseButtonRelease, end, Qt::NoButton);
    // The line break between the code lines is kept, while the fences and the text after the block
    // stay out.
    QCOMPARE(host.view.selectedText(), QStringLiteral("alpha beta\ngamma"));
}

// QTEST_MAIN creates the application object that widgets and fonts need, then runs the slots. The
// .moc include after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestMarkdownGrowth)
#include "tst_markdowngrowth.moc"
