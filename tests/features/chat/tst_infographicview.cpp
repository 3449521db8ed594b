/*
 * Tests the chat infographic card from the inside out: first the pure geometry, then single tiles
 * and the canvas, then the whole card with its editor and exports. The geometry tests pass fixed
 * heights into the computation, so their expected rectangles follow from arithmetic and not from
 * fonts. The card tests feed text to a shown view, flush the pending view updates and then look at
 * child widgets by object name, at the message bar, or at files in a temporary folder. Text can
 * reach a card from two sides, the stream and the user's edit, and several tests fix which of them
 * wins at a given moment.
 */
#include "core/files/FileDownloadService.h"
#include "core/files/FilePlatform.h"
#include "features/chat/presentation/ChatInfographicView.h"
#include "features/chat/presentation/InfographicCanvas.h"
#include "features/chat/presentation/InfographicGeometry.h"
#include "features/chat/presentation/InfographicTile.h"
#include "support/ManualFrameClock.h"
#include "support/TestUtil.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitMenu.h"
#include "ui/theme/AppThemeState.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/ViewSync.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

using namespace vorlane;
using G = InfographicGeometry;

namespace {

InfographicItem item(QString label, QList<InfographicItem> children = {}) {
    InfographicItem i;
    i.label = std::move(label);
    i.children = std::move(children);
    return i;
}

// Items are labelled "item 0", "item 1" and so on. No such label starts with "tall", so under
// fixedMetrics() these tiles are 40 high unless a test changes a label.
InfographicDocument doc(const QString& templateName, int count, QString title = {},
                        QString desc = {}) {
    InfographicDocument d;
    d.templateName = templateName;
    d.title = std::move(title);
    d.desc = std::move(desc);
    for (int i = 0; i < count; ++i) d.items.append(item(QStringLiteral("item %1").arg(i)));
    return d;
}

// Title 20 high, description 10, every tile 40 (or 60 for a label starting with "tall").
G::Metrics fixedMetrics() {
    // The callbacks ignore the width they are given, so a narrower tile does not grow taller here.
    // Expected positions can then be worked out by hand from gaps and insets alone.
    G::Metrics m;
    m.titleHeight = [](int) { return 20; };
    m.descHeight = [](int) { return 10; };
    m.tileHeight = [](const InfographicItem& i, int) {
        return i.label.startsWith(QLatin1String("tall")) ? 60 : 40;
    };
    return m;
}

QList<QRect> rects(const G& g) {
    QList<QRect> out;
    for (const auto& t : g.tiles) out << t.rect;
    return out;
}

QList<int> colors(const G& g) {
    QList<int> out;
    for (const auto& t : g.tiles) out << t.colorIndex;
    return out;
}

class TempPlatform : public FilePlatform {
public:
    // The folder handed to the download service. Resetting it to nullopt is how a test makes an
    // export fail.
    std::optional<QString> downloads;
    std::optional<QString> downloadsDirectory() override { return downloads; }
    QString temporaryDirectory() override { return QDir::tempPath(); }
    bool openWithSystem(const QString&) override { return false; }
    QCoro::Task<std::optional<QString>> pickSaveLocation(QString) override {
        // An empty result stands for a dialog closed without a choice. The co_return also makes
        // this function a coroutine, which its Task return type needs.
        co_return std::optional<QString>();
    }
};

// The title 路线 becomes the base name of exported files. The text ends without a line break, so a
// test can append "\n    - label 丁" to get a fourth item, or "\r\n" to try a break split between
// chunks.
const QString kGrid = QStringLiteral(
    "infographic list-grid-simple\ndata\n  title 路线\n  items\n"
    "    - label 甲\n    - label 乙\n    - label 丙");

// A shown card over a Downloads folder of its own.
struct Card {
    // The folder is created on disk before the service is built around the platform. The view is a
    // child of the window, so the window deletes it and the struct keeps only a plain pointer.
    Card() : platform(std::make_shared<TempPlatform>()) {
        platform->downloads = root.filePath(QStringLiteral("Downloads"));
        QDir().mkpath(*platform->downloads);
        service = std::make_unique<FileDownloadService>(nullptr, platform);
        window.resize(720, 600);
        view = new ChatInfographicView(service.get(), &window);
        view->setGeometry(0, 0, 680, 560);
        window.show();
    }
    // Flushing runs the pending view updates at once, so the checks that follow see the new
    // widgets without waiting for the event loop.
    void set(const QString& text) {
        view->setSyntax(text);
        ViewSync::flushAll();
    }
    QWidget* canvasArea() const {
        return view->findChild<QWidget*>(QStringLiteral("chat-infographic-canvas"));
    }
    QPlainTextEdit* editor() const {
        return view->findChild<QPlainTextEdit*>(QStringLiteral("chat-infographic-editor"));
    }
    QWidget* find(const char* name) const {
        return view->findChild<QWidget*>(QString::fromLatin1(name));
    }
    // Reads the disk on each call. QDir sorts by name by default, so 路线.png comes before 路线.svg
    // whatever the order of the exports.
    QStringList files() const { return QDir(*platform->downloads).entryList(QDir::Files); }
    // Joins the shown message and the waiting ones with "|", in that order. Two exports in a row
    // therefore read "a|a", and a view without a message bar gives an empty string.
    QString message() const {
        auto* bar = MessageBar::of(view);
        if (!bar) return {};
        QStringList all{bar->text()};
        all << bar->pending();
        return all.join(u'|');
    }

    // Members are destroyed in reverse order: the window takes the view with it first, then the
    // service and the platform go, and the folder is removed last. Moving the window above the
    // service would leave the view with a dangling service pointer during teardown.
    QTemporaryDir root;
    std::shared_ptr<TempPlatform> platform;
    std::unique_ptr<FileDownloadService> service;
    QWidget window;
    ChatInfographicView* view;
};

// Documents of every layout, with texts that wrap in a narrow card.
const char* const kFitGrid =
    "infographic list-grid-simple\ndata\n  title 产品季度亮点\n  desc 四个方面的进展\n  items\n"
    "    - label 用户增长\n      value 32%\n      desc 新增注册用户环比上升\n"
    "    - label 留存率\n      value 68%\n      desc 三十日留存保持稳定\n"
    "    - label 新功能上线\n      value 12\n      desc 包括信息图、图表与表单确认\n"
    "    - label 客户满意度\n      value 4.8\n      desc 来自 1,024 份问卷\n";
const char* const kFitTimeline =
    "infographic sequence-timeline\ndata\n  title 发布节奏\n  items\n"
    "    - label 需求评审\n      value 3月\n      desc 收集并确认范围，整理需求与排期\n"
    "    - label 设计与开发\n      value 4月\n      desc 两周一个迭代\n"
    "    - label 公测\n      value 5月\n"
    "    - label 正式发布\n      value 6月\n      desc 全量上线\n";
const char* const kFitHierarchy =
    "template: hierarchy-tree\ndata:\n  title: 组织结构\n  items:\n"
    "    - label: 产品部\n      children:\n        - label: 设计组\n          desc: 交互与视觉\n"
    "          children:\n            - label: 品牌小组\n        - label: 研究组\n"
    "    - label: 工程部\n      value: 42 人\n      children:\n        - label: 客户端\n";
const char* const kFitCompare =
    "infographic compare-binary\ndata\n  title 方案对比\n  items\n"
    "    - label 方案 A\n      value ¥12k\n      desc 上线快，维护成本较高，需要更多人力\n"
    "    - label 方案 B\n      value ¥18k\n      desc 投入大，长期更稳\n";

// A card in a column, as a chat message holds it: either at the top of the column with a stretch
// below, or as the column's only item.
struct HostedCard {
    // The column has margins of 24 on both sides, so the host is made 48 wider for the column to
    // offer exactly the given width. The height of 1600 leaves spare room, so a card that is
    // stretched instead of fitted shows up in the height checks.
    HostedCard(int width, bool aligned) : service(nullptr, std::make_shared<TempPlatform>()) {
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(24, 24, 24, 24);
        view = new ChatInfographicView(&service, &host);
        if (aligned) {
            column->addWidget(view, 0, Qt::AlignLeft | Qt::AlignTop);
            column->addStretch(1);
        } else {
            column->addWidget(view);
        }
        host.resize(width + 48, 1600);
        host.show();
    }
    void set(const char* text) {
        view->setSyntax(QString::fromUtf8(text));
        ViewSync::flushAll();
        // A card's height depends on its width, so placing it can take more than one pass of
        // posted layout events. The rounds let these settle before anything is measured.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // Declared before the host, so it outlives the view that holds a pointer to it.
    FileDownloadService service;
    QWidget host;
    ChatInfographicView* view;
};

}  // namespace

// Qt Test runs each private slot as a test, and a slot with a matching "_data" slot once per row
// of that table. The tests build their own widgets, while the theme and the clipboard are shared
// by the whole process.
class TestInfographicView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tileLayouts_data() {
        QTest::addColumn<QString>("templateName");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QList<QRect>>("expected");
        // The body starts 14 below the top without title and description.
        QTest::newRow("default grid, two columns at 480")
            << "list-grid-simple" << 480 << 2
            << QList<QRect>{{0, 14, 235, 40}, {245, 14, 235, 40}, {0, 64, 235, 40}};
        // One pixel under the limit of 480 the grid gives up its second column, and each tile
        // takes the full 479.
        QTest::newRow("grid below 480: one column")
            << "list-grid-simple" << 479 << 1
            << QList<QRect>{{0, 14, 479, 40}, {0, 64, 479, 40}, {0, 114, 479, 40}};
        // "list" keeps one column however wide the card is, even at 700, where a grid would have
        // two.
        QTest::newRow("list: one column")
            << "list-row" << 700 << 1
            << QList<QRect>{{0, 14, 700, 40}, {0, 64, 700, 40}, {0, 114, 700, 40}};
        // Layout names match case-sensitively: "Timeline" is not "timeline", so the "list" part
        // decides and one column results even at 600.
        QTest::newRow("capital Timeline falls to tiles")
            << "Timeline-list" << 600 << 1
            << QList<QRect>{{0, 14, 600, 40}, {0, 64, 600, 40}, {0, 114, 600, 40}};
        // The document has three items but only two are placed, each (600 - 10) / 2 = 295 wide.
        // The column count in this row is a filler, as the test does not compare it for this
        // layout.
        QTest::newRow("compare shows two")
            << "compare-binary" << 600 << 1 << QList<QRect>{{0, 14, 295, 40}, {305, 14, 295, 40}};
    }
    void tileLayouts() {
        QFETCH(QString, templateName);
        QFETCH(int, width);
        const G g = G::compute(doc(templateName, 3), width, fixedMetrics());
        if (!templateName.contains(QLatin1String("compare"))) {
            QCOMPARE(g.body, G::Body::tiles);
            QTEST(g.columns, "columns");
        }
        QTEST(rects(g), "expected");
        // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge
        // below it. The height ends right there, with no gap after the last tile.
        QCOMPARE(g.height, rects(g).last().bottom() + 1);
        for (int i = 0; i < g.tiles.size(); ++i) QCOMPARE(g.tiles[i].colorIndex, i);
    }

    // At 500 wide each column is (500 - 10) / 2 = 245. The first row is 60 high because of its
    // tall tile, so the next row starts at 14 + 60 + 10 = 84, while the shorter neighbour keeps
    // its own 40.
    void gridRowTakesTallestTile() {
        InfographicDocument d = doc(QStringLiteral("grid"), 3);
        d.items[0].label = QStringLiteral("tall");
        const G g = G::compute(d, 500, fixedMetrics());
        QCOMPARE(rects(g), (QList<QRect>{{0, 14, 245, 60}, {255, 14, 245, 40}, {0, 84, 245, 40}}));
    }

    // The 10 px gap is taken off the width even without a second tile: 600 - 10 = 590.
    void compareOfOneLeavesTheGap() {
        const G g = G::compute(doc(QStringLiteral("compare"), 1), 600, fixedMetrics());
        QCOMPARE(g.body, G::Body::compare);
        QCOMPARE(rects(g), (QList<QRect>{{0, 14, 590, 40}}));
    }

    // Each of the combined names contains the words of two layouts, so the rows fix the order in
    // which they are tested. Reordering those checks would change how such templates are drawn.
    void firstMatchingLayoutWins_data() {
        QTest::addColumn<QString>("templateName");
        QTest::addColumn<int>("body");
        QTest::newRow("timeline and grid") << "timeline-grid" << int(G::Body::timeline);
        QTest::newRow("sequence") << "sequence-x" << int(G::Body::timeline);
        QTest::newRow("hierarchy and compare") << "hierarchy-compare" << int(G::Body::hierarchy);
        QTest::newRow("compare and grid") << "compare-grid" << int(G::Body::compare);
    }
    void firstMatchingLayoutWins() {
        QFETCH(QString, templateName);
        QTEST(int(G::compute(doc(templateName, 2), 600, fixedMetrics()).body), "body");
    }

    // Six items are used because the accent colours repeat after five. A step is 52: the tile's 40
    // plus 12. The tile starts at x 38 and takes the rest of the width, 500 - 38 = 462.
    void timeline() {
        const G g = G::compute(doc(QStringLiteral("timeline"), 6), 500, fixedMetrics());
        QCOMPARE(g.discs.size(), 6);
        QCOMPARE(g.tiles.size(), 6);
        for (int n = 0; n < 6; ++n) {
            const int top = 14 + n * 52;  // tile 40 + 12 below
            QCOMPARE(g.discs[n].number, n + 1);
            QCOMPARE(g.discs[n].rect, QRect(4, top, 22, 22));
            QCOMPARE(g.tiles[n].rect, QRect(38, top, 462, 40));
            QCOMPARE(g.tiles[n].colorIndex, n);
        }
        // The sixth takes the first accent again.
        QCOMPARE(InfographicTile::accentColor(g.discs[5].colorIndex),
                 InfographicTile::accentColor(0));
        // The colour index itself keeps counting up, and accentColor() does the wrapping. The
        // literal is in ARGB order, with full opacity first.
        QCOMPARE(InfographicTile::accentColor(0), QColor::fromRgba(0xFF2D6CDF));
        // A line under every disc but the last, joining it to the next disc.
        QCOMPARE(g.rails.size(), 5);
        for (int n = 0; n < 5; ++n) {
            // The rail is centred under the disc, 4 + 22 / 2 = 15, and covers what the disc leaves
            // of a step: 52 - 22 = 30.
            QCOMPARE(g.rails[n], QRect(15, g.discs[n].rect.bottom() + 1, 1, 30));
            QCOMPARE(g.rails[n].bottom() + 1, g.discs[n + 1].rect.top());
        }
        // The 12 px below a tile is also kept after the last one, so the height is 14 + 312 = 326,
        // unlike in the tile layouts.
        QCOMPARE(g.height, 14 + 6 * 52);
        QVERIFY(
            G::compute(doc(QStringLiteral("timeline"), 1), 500, fixedMetrics()).rails.isEmpty());
    }

    // Tiles come out parent first, then its children. Insets add up and grow by 22 per level: 22,
    // then 22 + 44 = 66, then 66 + 66 = 132. B starts below A's four tiles (160) and the four
    // nested column ends (4 * 8 = 32), at 14 + 160 + 32 = 206.
    void hierarchy() {
        InfographicDocument d;
        d.templateName = QStringLiteral("hierarchy-tree");
        d.items = {item(QStringLiteral("A"),
                        {item(QStringLiteral("A1"),
                              {item(QStringLiteral("A11"), {item(QStringLiteral("A111"))})})}),
                   item(QStringLiteral("B"), {item(QStringLiteral("B1"))})};
        const G g = G::compute(d, 600, fixedMetrics());
        QCOMPARE(g.body, G::Body::hierarchy);
        // Tiles follow each other; every node's column ends with 8 px.
        QCOMPARE(rects(g), (QList<QRect>{{0, 14, 600, 40},
                                         {22, 54, 578, 40},
                                         {66, 94, 534, 40},
                                         {132, 134, 468, 40},
                                         {0, 14 + 160 + 32, 600, 40},
                                         {22, 246, 578, 40}}));
        // Depth plus the root's position.
        QCOMPARE(colors(g), (QList<int>{0, 1, 2, 3, 1, 2}));
        // Two columns end below the last tile, that of B1 and that of B, which adds 2 * 8 = 16.
        QCOMPARE(g.height, 246 + 40 + 16);
    }

    // An inset that would leave too little width is dropped, and the child stays at its parent's
    // x. At 200 the first inset leaves 178 and is kept, while the second would leave 178 - 44 =
    // 134 and is not. At 150 even the first would leave only 128.
    void hierarchyInsetsStopAtNarrowTiles() {
        InfographicDocument d;
        d.templateName = QStringLiteral("hierarchy");
        d.items = {item(QStringLiteral("A"),
                        {item(QStringLiteral("A1"),
                              {item(QStringLiteral("A11"), {item(QStringLiteral("A111"))})})})};
        QList<int> xs;
        for (const auto& t : G::compute(d, 200, fixedMetrics()).tiles) xs << t.rect.x();
        QCOMPARE(xs, (QList<int>{0, 22, 22, 22}));
        xs.clear();
        for (const auto& t : G::compute(d, 150, fixedMetrics()).tiles) xs << t.rect.x();
        QCOMPARE(xs, (QList<int>{0, 0, 0, 0}));
    }

    // The body starts 14 below whatever is above it. The description has 4 px above it, with or
    // without a title: alone it ends at 4 + 10 = 14, so the body starts at 28, and with a title it
    // ends at 34, so the body starts at 48. An absent part has a null rectangle.
    void titleAndDescription_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("desc");
        QTest::addColumn<QRect>("titleRect");
        QTest::addColumn<QRect>("descRect");
        QTest::addColumn<int>("bodyTop");
        QTest::newRow("neither") << ""
                                 << "" << QRect() << QRect() << 14;
        QTest::newRow("title") << "T"
                               << "" << QRect(0, 0, 300, 20) << QRect() << 34;
        QTest::newRow("description") << ""
                                     << "D" << QRect() << QRect(0, 4, 300, 10) << 28;
        QTest::newRow("both") << "T"
                              << "D" << QRect(0, 0, 300, 20) << QRect(0, 24, 300, 10) << 48;
    }
    void titleAndDescription() {
        QFETCH(QString, title);
        QFETCH(QString, desc);
        const G g = G::compute(doc(QStringLiteral("list"), 1, title, desc), 300, fixedMetrics());
        QTEST(g.title, "titleRect");
        QTEST(g.desc, "descRect");
        QTEST(g.tiles[0].rect.top(), "bodyTop");
    }

    // An icon given as a link is not shown as text and takes no room, so the label starts at the
    // left padding of 16. With an emoji the label moves to 8 px after the icon.
    void tileIcons() {
        QFont base;
        InfographicItem plain = item(QStringLiteral("标签"));
        InfographicItem emoji = plain;
        emoji.icon = QStringLiteral("🚀");
        InfographicItem link = plain;
        link.icon = QStringLiteral("https://x.test/a.png");
        QCOMPARE(InfographicTile::shownIcon(link), QString());
        QCOMPARE(InfographicTile::shownIcon(emoji), QStringLiteral("🚀"));
        const auto withIcon = InfographicTile::layoutFor(emoji, 300, base);
        const auto withLink = InfographicTile::layoutFor(link, 300, base);
        QVERIFY(withLink.icon.isEmpty());
        QCOMPARE(withLink.label.left(), 16);
        QVERIFY(!withIcon.icon.isEmpty());
        QCOMPARE(withIcon.icon.left(), 16);
        QCOMPARE(withIcon.label.left(), withIcon.icon.right() + 1 + 8);
        InfographicItem full = emoji;
        full.value = QStringLiteral("42%");
        full.desc = QStringLiteral("说明");
        const auto l = InfographicTile::layoutFor(full, 300, base);
        // The value sits against the right padding, ending at 300 - 12 = 288, and the label stops
        // 8 px before it, so a long label cannot run into the value.
        QCOMPARE(l.value.right() + 1, 300 - 12);
        QCOMPARE(l.label.right() + 1 + 8, l.value.left());
        // The first row is as high as its tallest part, so the description clears the icon, label
        // and value alike: 12 px padding, the row, then a 6 px gap.
        QCOMPARE(l.desc.top(),
                 12 + std::max({l.icon.height(), l.label.height(), l.value.height()}) + 6);
        QCOMPARE(l.height, l.desc.bottom() + 1 + 12);
    }

    // Nested items become one flat list of tiles in the same order as the geometry's, so index 1
    // is the child A1 in both. The colour index 1 is its depth.
    void canvasMakesOneTilePerPlace() {
        InfographicDocument d;
        d.templateName = QStringLiteral("hierarchy");
        d.items = {item(QStringLiteral("A"), {item(QStringLiteral("A1"))})};
        InfographicCanvas canvas(d);
        canvas.resize(400, canvas.heightForWidth(400));
        canvas.show();
        QCOMPARE(canvas.tiles().size(), 2);
        const G g = canvas.geometryFor(400);
        QCOMPARE(canvas.tiles()[1]->geometry(), g.tiles[1].rect);
        QCOMPARE(canvas.tiles()[1]->colorIndex(), 1);
        QCOMPARE(canvas.heightForWidth(400), g.height);
    }

    // The kept lines draw what drawText draws, first and again from what was kept.
    void wrappedTextDrawsAsDrawText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("Chinese wrapping")
            << QStringLiteral(
                   "新增注册用户环比上升，三十日留存保持稳定，包括信息图、图表与表单确认")
            << QRect(10, 6, 120, 200) << 1.0;
        QTest::newRow("Chinese wrapping at ratio 2")
            << QStringLiteral(
                   "新增注册用户环比上升，三十日留存保持稳定，包括信息图、图表与表单确认")
            << QRect(10, 6, 120, 200) << 2.0;
        // A word without a space can only be broken between letters, which TextWrapAnywhere
        // permits.
        QTest::newRow("long word wraps anywhere")
            << QString(90, u'x') << QRect(3, 4, 150, 200) << 1.0;
        // Mixes "\n", "\r\n", a lone "\r" and a tab, which the kept layout has to treat as
        // drawText does.
        QTest::newRow("breaks, returns and tabs")
            << QStringLiteral("一\n二\r\n三\tfour\rfive six") << QRect(0, 0, 200, 200) << 1.0;
        // 300 letters need far more than the 30 px of height, so this row covers what happens to
        // the lines that do not fit.
        QTest::newRow("cut at the rect's bottom")
            << QString(300, u'm') << QRect(5, 5, 100, 30) << 1.0;
        QTest::newRow("one pixel wide") << QStringLiteral("ab 中") << QRect(8, 8, 1, 100) << 1.0;
        QTest::newRow("words, trailing spaces and emoji")
            << QStringLiteral("shared hosting 上线 🚀   ") << QRect(2, 2, 90, 120) << 2.0;
    }
    void wrappedTextDrawsAsDrawText() {
        QFETCH(QString, text);
        QFETCH(QRect, rect);
        QFETCH(qreal, ratio);
        QFont font;
        font.setPixelSize(13);
        // The same text drawn twice, side by side.
        const auto paint = [&](const std::function<void(QPainter&, const QRect&)>& draw) {
            // The image is 480 by 240 in logical pixels. Its pixel size is scaled by the ratio
            // before the ratio is set, so both draws use the same coordinates at ratio 1 and 2.
            // The rectangles end before x 240, so the copy moved by 240 does not overlap the
            // first.
            QImage image(QSize(480, 240) * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setFont(font);
            painter.setPen(QColor(0x20, 0x30, 0x40));
            draw(painter, rect);
            draw(painter, rect.translated(240, 0));
            return image;
        };
        const QImage direct = paint([&](QPainter& p, const QRect& r) {
            p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextWrapAnywhere,
                       text);
        });
        InfographicWrappedText kept;
        const QImage cached = paint([&](QPainter& p, const QRect& r) { kept.draw(p, r, text); });
        // Two draws at different positions share one layout, so moving the text alone must not
        // cause a new one.
        QCOMPARE(kept.layouts(), 1);
        QCOMPARE(cached, direct);
    }

    // A tile drawn once and then changed shows what a tile made in its final state shows.
    void tileRedrawsWhatChanged_data() {
        QTest::addColumn<QString>("change");
        // Both texts with a change of the same length are the old ones with their parts swapped,
        // so a cache that compares only lengths would keep drawing the old text.
        QTest::newRow("label of the same length") << "label";
        QTest::newRow("description of the same length") << "desc";
        QTest::newRow("width") << "width";
        QTest::newRow("font") << "font";
        QTest::newRow("theme") << "theme";
    }
    void tileRedrawsWhatChanged() {
        QFETCH(QString, change);
        test::FakeMotionPreference still;
        // With motion disabled, a grab shows the final state and not a step of a transition.
        still.disabled = true;
        // The theme state is shared by the process, and a failed check returns early. The guard
        // puts the light theme back on either path, so later tests do not start dark.
        const auto light =
            qScopeGuard([] { AppThemeState::instance().setMode(AppThemeMode::light); });
        InfographicItem shown = item(QStringLiteral("用户增长与留存"));
        shown.desc = QStringLiteral("新增注册用户环比上升，三十日留存保持稳定");
        InfographicTile tile(shown, 1);
        tile.resize(300, tile.heightForWidth(300));
        // The first grab makes the tile lay out and keep its text. Without it the later grab would
        // be the first drawing, and stale content could not show up.
        const QImage first = tile.grab().toImage();
        int width = 300;
        if (change == QLatin1String("label")) {
            shown.label = QStringLiteral("留存与用户增长");
            QVERIFY(tile.setItem(shown, 1));
        } else if (change == QLatin1String("desc")) {
            shown.desc = QStringLiteral("三十日留存保持稳定，新增注册用户环比上升");
            QVERIFY(tile.setItem(shown, 1));
        } else if (change == QLatin1String("width")) {
            width = 170;
        } else if (change == QLatin1String("font")) {
            QFont italic = tile.font();
            italic.setItalic(true);
            tile.setFont(italic);
        } else {
            AppThemeState::instance().setMode(AppThemeMode::dark);
        }
        // Text, font and width all affect wrapping, so the height is asked for again after the
        // change.
        tile.resize(width, tile.heightForWidth(width));
        const QImage changed = tile.grab().toImage();
        InfographicTile fresh(shown, 1);
        fresh.setFont(tile.font());
        fresh.resize(tile.size());
        QCOMPARE(changed, fresh.grab().toImage());
        // Makes sure the change is visible at all. Otherwise a tile that ignored it could pass the
        // comparison above.
        QVERIFY(changed != first);
    }

    // A streamed document that only lengthens its last item lays out only that tile's text.
    void streamedItemLaysOutOnlyItsTile() {
        InfographicDocument d = doc(QStringLiteral("list-row"), 6);
        for (auto& i : d.items) i.desc = QStringLiteral("三十日留存保持稳定");
        InfographicCanvas canvas(d);
        canvas.resize(400, canvas.heightForWidth(400));
        canvas.show();
        (void)canvas.grab();
        QList<int> before;
        // textLayouts() keeps counting over a tile's life, so work done by the update shows as the
        // difference between two readings.
        for (auto* tile : canvas.tiles()) before << tile->textLayouts();
        // The parentheses matter: this is a list of six twos, while braces would give the two
        // numbers 6 and 2.
        QCOMPARE(before, QList<int>(6, 2));  // label and description
        d.items.last().desc += QStringLiteral("，新增注册用户环比上升");
        canvas.setDocument(d);
        canvas.resize(400, canvas.heightForWidth(400));
        (void)canvas.grab();
        QList<int> after;
        for (auto* tile : canvas.tiles()) after << tile->textLayouts();
        // Only the longer description is laid out again. The last tile's own label is kept too, so
        // the counts go from 2, 2, 2, 2, 2, 2 to 2, 2, 2, 2, 2, 3.
        before.last() += 1;
        QCOMPARE(after, before);
    }

    void cardFitsItsContent_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("aligned");
        QTest::addColumn<int>("tiles");
        const std::pair<const char*, const char*> docs[] = {{"grid", kFitGrid},
                                                            {"timeline", kFitTimeline},
                                                            {"hierarchy", kFitHierarchy},
                                                            {"compare", kFitCompare}};
        // Parallel to docs, so a new document needs its count at the same place. The hierarchy
        // counts nested items as well: two roots, three children and one grandchild make 6.
        const int tileCounts[] = {4, 4, 6, 2};
        int n = 0;
        for (const auto& [name, text] : docs) {
            for (int width : {460, 1000}) {
                for (bool aligned : {true, false}) {
                    QTest::addRow("%s %d%s", name, width, aligned ? " top" : "")
                        << QByteArray(text) << width << aligned << tileCounts[n];
                }
            }
            ++n;
        }
    }
    void cardFitsItsContent() {
        QFETCH(QByteArray, text);
        QFETCH(int, width);
        QFETCH(bool, aligned);
        HostedCard c(width, aligned);
        c.set(text.constData());
        auto* canvas = c.view->findChild<InfographicCanvas*>();
        QVERIFY(canvas);
        QVERIFY(canvas->isVisible());
        QTEST(int(canvas->tiles().size()), "tiles");
        if (!aligned)
            QCOMPARE(c.view->width(), std::min(width, int(ChatInfographicView::maxWidth)));
        // The canvas has exactly the height its final width calls for, so it is neither cut off
        // nor padded.
        QCOMPARE(canvas->height(), canvas->heightForWidth(canvas->width()));
        for (auto* tile : canvas->tiles()) {
            // Tiles lie several levels below the card, so their corner is mapped into the card's
            // coordinates before the containment check.
            const QRect r(tile->mapTo(c.view, QPoint()), tile->size());
            QVERIFY2(c.view->rect().contains(r), qPrintable(QStringLiteral("tile %1,%2 %3x%4")
                                                                .arg(r.x())
                                                                .arg(r.y())
                                                                .arg(r.width())
                                                                .arg(r.height())));
        }
        // The card ends below the picture's bottom margin and its own border.
        const int contentBottom = canvas->mapTo(c.view, QPoint(0, canvas->height())).y() + 18 + 1;
        QCOMPARE(c.view->height(), contentBottom);
        // The height a layout would ask for must equal the one the card really has, or the next
        // layout pass would resize it.
        QCOMPARE(c.view->heightForWidth(c.view->width()), contentBottom);
    }

    // Streamed chunk by chunk into a shown card, then narrowed and given a shorter document, the
    // window shows what a full repaint paints: the parts repainted alone leave nothing stale.
    void streamedCardShowsAFullRepaint_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("grid") << QByteArray(kFitGrid);
        QTest::newRow("timeline") << QByteArray(kFitTimeline);
        QTest::newRow("hierarchy") << QByteArray(kFitHierarchy);
    }
    void streamedCardShowsAFullRepaint() {
        QFETCH(QByteArray, text);
        HostedCard c(680, true);
        // The screen can only be grabbed once the window is really shown on it.
        QVERIFY(QTest::qWaitForWindowExposed(&c.host));
        // Compares what partial repaints left on the screen with a fresh rendering by grab().
        // Events are handled first so that pending paints are done, and both images get the same
        // format so that only pixel colours count.
        const auto same = [&] {
            QCoreApplication::processEvents();
            const QImage shown = c.host.screen()
                                     ->grabWindow(c.host.winId())
                                     .toImage()
                                     .convertToFormat(QImage::Format_RGB32);
            const QImage painted = c.host.grab().toImage().convertToFormat(QImage::Format_RGB32);
            return shown.size() == painted.size() && shown == painted;
        };
        const QString all = QString::fromUtf8(text);
        // Grows the text by 8 characters a step and ends with the whole of it. With 20 characters
        // the steps are 8, 16 and 24, the last cut down to 20.
        for (qsizetype at = 8; at < all.size() + 8; at += 8) {
            c.view->setSyntax(all.first(std::min(at, all.size())));
            ViewSync::flushAll();
            QCoreApplication::processEvents();
        }
        QVERIFY(c.view->findChild<InfographicCanvas*>());
        QVERIFY(same());
        c.host.resize(460 + 48, c.host.height());
        QVERIFY(same());
        // Two tiles take the place of four or six, so the area that the old picture covered has to
        // be cleared.
        c.set(kFitCompare);
        QVERIFY(same());
    }

    void showsDocumentOrUnavailable() {
        Card c;
        c.set(kGrid);
        QVERIFY(c.view->document());
        QCOMPARE(c.view->document()->items.size(), 3);
        QVERIFY(c.view->findChild<InfographicCanvas*>());
        QVERIFY(c.find("chat-infographic-unavailable")->isHidden());
        // The text has no items, which makes it unreadable as a document.
        c.set(QStringLiteral("title: only"));
        QVERIFY(!c.view->document());
        QVERIFY(c.view->parseError());
        // The old canvas is gone from the view, not just hidden behind the notice.
        QVERIFY(!c.view->findChild<InfographicCanvas*>());
        QVERIFY(!c.find("chat-infographic-unavailable")->isHidden());
        QCOMPARE(qobject_cast<QLabel*>(c.find("chat-infographic-unavailable"))->text(),
                 QStringLiteral("信息图暂时无法显示"));
        // The text stays editable and copyable.
        c.view->copySyntax();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("title: only"));
        QVERIFY(c.message().contains(QStringLiteral("DSL 已复制")));
    }

    void sameTextKeepsEverything() {
        Card c;
        c.set(kGrid);
        auto* canvas = c.view->findChild<InfographicCanvas*>();
        c.set(kGrid);
        // The same pointer shows that setting an equal text does not build a new canvas.
        QCOMPARE(c.view->findChild<InfographicCanvas*>(), canvas);
        QCOMPARE(c.editor()->toPlainText(), kGrid);
    }

    void streamedTextWhileEditing() {
        Card c;
        c.set(kGrid);
        c.view->startEditing();
        ViewSync::flushAll();
        QVERIFY(!c.editor()->isHidden());
        QVERIFY(c.canvasArea()->isHidden());
        QCOMPARE(c.editor()->toPlainText(), kGrid);
        c.editor()->setPlainText(kGrid + QStringLiteral("\n    - label 丁"));
        const auto before = c.view->document();
        // While the editor is open, streamed text must change neither the user's draft nor the
        // document behind it.
        c.set(kGrid + QStringLiteral("\n    - label 流"));
        QCOMPARE(c.editor()->toPlainText(), kGrid + QStringLiteral("\n    - label 丁"));
        QCOMPARE(c.view->document(), before);
        c.view->applyEdit();
        ViewSync::flushAll();
        QVERIFY(!c.view->isEditing());
        // The applied draft wins over the text that was streamed in the meantime, which ended in
        // 流.
        QCOMPARE(c.view->document()->items.last().label, QStringLiteral("丁"));
        // Once applied, the next streamed text replaces the shown one again.
        c.set(kGrid + QStringLiteral("\n    - label 新"));
        QCOMPARE(c.editor()->toPlainText(), kGrid + QStringLiteral("\n    - label 新"));
        QCOMPARE(c.view->document()->items.last().label, QStringLiteral("新"));
    }

    // The editor holds the streamed text as a whole text would be set, chunk joins included
    // ("\r" then "\n" is one line break), with nothing of the stream to undo.
    void editorFollowsTheStream() {
        Card c;
        const QString text = kGrid + QStringLiteral("\r\n    - label 丁\r\n    - label 戊");
        // One character at a time, so one step ends in a bare "\r" and the next adds its "\n".
        // Counting these as two breaks would give an extra block.
        for (qsizetype at = 1; at <= text.size(); ++at) c.set(text.first(at));
        QPlainTextEdit whole;
        whole.setPlainText(text);
        QCOMPARE(c.editor()->toPlainText(), whole.toPlainText());
        QCOMPARE(c.editor()->document()->blockCount(), whole.document()->blockCount());
        QVERIFY(!c.editor()->document()->isUndoAvailable());
        QCOMPARE(c.view->document()->items.last().label, QStringLiteral("戊"));
        // A text that does not continue it replaces it.
        c.set(kGrid);
        QCOMPARE(c.editor()->toPlainText(), kGrid);
    }

    // A streamed text too long to read stays unreadable as it goes on, even after an edit was
    // applied in between: the edit's picture gives way to the answer's failure.
    void streamedTextTooLongAfterAnEdit() {
        Card c;
        // The long string is written once and referred to by three aliases, so the source has
        // about 55,000 characters but stands for 165,000 in labels alone.
        QString reused = "s: &x " + QString(55000, u'x') + "\nitems:\n";
        for (int i = 0; i < 3; ++i) reused += QStringLiteral("  - label: *x\n");
        c.set(reused);
        QVERIFY(!c.view->document());
        QVERIFY(!c.find("chat-infographic-unavailable")->isHidden());
        c.view->startEditing();
        c.editor()->setPlainText(kGrid);
        c.view->applyEdit();
        ViewSync::flushAll();
        QVERIFY(c.view->document());
        // This continues the earlier streamed text, not the applied edit, so the view has to
        // remember the stream apart from what the editor shows.
        c.set(reused + QStringLiteral("  - label: *x\n"));
        QVERIFY(!c.view->document());
        QVERIFY(c.view->parseError());
        QVERIFY(!c.find("chat-infographic-unavailable")->isHidden());
        QCOMPARE(c.editor()->toPlainText(), reused + QStringLiteral("  - label: *x\n"));
        // A text that does not continue it is read again.
        c.set(kGrid);
        QVERIFY(c.view->document());
        QVERIFY(c.find("chat-infographic-unavailable")->isHidden());
    }

    // A draft that cannot be read leaves the card in edit mode with the error and the apply button
    // in view, so the user can correct the text and apply again. The earlier document is dropped.
    void failedApplyKeepsTheEditorOpen() {
        Card c;
        c.set(kGrid);
        c.view->startEditing();
        c.editor()->setPlainText(QStringLiteral("title: none"));
        c.view->applyEdit();
        ViewSync::flushAll();
        QVERIFY(c.view->isEditing());
        QVERIFY(!c.view->document());
        QVERIFY(!c.find("chat-infographic-editor-error")->isHidden());
        QVERIFY(!c.find("chat-infographic-apply")->isHidden());
        QVERIFY(c.find("chat-infographic-edit")->isHidden());
        c.editor()->setPlainText(kGrid);
        c.view->applyEdit();
        ViewSync::flushAll();
        QVERIFY(!c.view->isEditing());
        QVERIFY(c.view->document());
        QVERIFY(!c.canvasArea()->isHidden());
    }

    void svgExportTwiceLeavesOneFile() {
        Card c;
        c.set(kGrid);
        test::awaitTask(c.view->exportSvg());
        // The first export has finished by now, so the second finds a file of the same name in the
        // folder.
        test::awaitTask(c.view->exportSvg());
        QCOMPARE(c.files(), QStringList{QStringLiteral("路线.svg")});
        QFile f(QDir(*c.platform->downloads).filePath(QStringLiteral("路线.svg")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), c.view->document()->toSvg().toUtf8());
        // One message is on show and the other is waiting, so the second export reports its
        // success as well.
        QCOMPARE(c.message(), QStringLiteral("SVG 已保存到下载目录|SVG 已保存到下载目录"));
        QVERIFY(!c.view->isExporting());
    }

    void untitledExportsAreNamedInfographic() {
        Card c;
        // Without a title there is nothing to name the file after, so the fixed name 信息图 is used.
        c.set(QStringLiteral("items\n  - label A"));
        test::awaitTask(c.view->exportSvg());
        QCOMPARE(c.files(), QStringList{QStringLiteral("信息图.svg")});
    }

    void pngIsTwiceThePictureArea() {
        Card c;
        c.set(kGrid);
        // Lets the layout settle, so the picture area has its final size when it is rendered.
        QApplication::processEvents();
        test::awaitTask(c.view->exportPng());
        QCOMPARE(c.files(), QStringList{QStringLiteral("路线.png")});
        const QImage image(QDir(*c.platform->downloads).filePath(QStringLiteral("路线.png")));
        // A loaded image reports its size in real pixels, so it is compared with twice the
        // widget's logical size.
        QCOMPARE(image.size(), c.canvasArea()->size() * 2);
        QVERIFY(c.message().contains(QStringLiteral("PNG 已保存到下载目录")));
    }

    // The picture is hidden during editing, so the export ends without a file or a message and
    // does not leave the card marked as exporting.
    void pngWhileEditingDoesNothing() {
        Card c;
        c.set(kGrid);
        c.view->startEditing();
        test::awaitTask(c.view->exportPng());
        QVERIFY(c.files().isEmpty());
        QVERIFY(!c.view->isExporting());
        QCOMPARE(c.message(), QString());
    }

    void exportFailureIsReported() {
        Card c;
        c.set(kGrid);
        c.platform->downloads.reset();
        test::awaitTask(c.view->exportSvg());
        QCOMPARE(c.message(), QStringLiteral("信息图导出失败"));
        // The exporting state has to end on failure too, or the export button would not come back
        // for another try.
        QVERIFY(!c.view->isExporting());
        ViewSync::flushAll();
        QVERIFY(!c.find("chat-infographic-export")->isHidden());
    }

    void exportMenuRunsExports() {
        Card c;
        c.set(kGrid);
        test::awaitTask(c.view->exportSvg());
        ViewSync::flushAll();
        QVERIFY(!c.find("chat-infographic-export")->isHidden());
        QVERIFY(c.find("chat-infographic-exporting")->isHidden());
        // The menu's entries run the exports.
        auto* menu = c.view->openExportMenu();
        QVERIFY(menu);
        QCOMPARE(menu->items().size(), 2);
        QCOMPARE(menu->items()[0]->text(), QStringLiteral("PNG"));
        // The click starts the export without giving the test a task to await, so the check below
        // polls until the file appears.
        menu->items()[0]->click();
        QTRY_COMPARE(c.files(),
                     (QStringList{QStringLiteral("路线.png"), QStringLiteral("路线.svg")}));
    }
};

// QTEST_MAIN creates the QApplication that the widgets need. The moc file is included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestInfographicView)
#include "tst_infographicview.moc"
