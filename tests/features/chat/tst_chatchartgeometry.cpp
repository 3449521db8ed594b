/*
 * Checks the numbers a chart is laid out with, without a window or a real font. JSON is parsed
 * into chart data, chartGeometry turns that into boxes, points and sectors, and the tests compare
 * the result with values worked out by hand. Text width comes from a stub, so the expected legend
 * positions do not depend on installed fonts. Table rows name a part of the geometry as a string
 * and probe() flattens that part into a list of numbers, which lets one test body serve bars,
 * lines, legends and pies. Two tests build the chart data directly, to reach values and sizes
 * outside the ordinary.
 */
#include "features/chat/domain/ChatChartData.h"
#include "features/chat/domain/ChatChartGeometry.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <numbers>

using namespace vorlane;
using namespace vorlane::chart;

namespace {

// Six pixels per character.
double sixPerChar(const QString& s) { return 6.0 * double(s.size()); }

// The last two numbers are width and height, not the far corner, so expected rows must be written
// as sizes.
QList<double> rectNumbers(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// Joining the texts lets a single comparison check wording, count and order. An empty list gives
// an empty string, which is how a row states that no labels are expected.
QString texts(const QList<TextBox>& boxes) {
    QStringList out;
    for (const auto& b : boxes) out << b.text;
    return out.join(u'|');
}

// Numbers of one part of the geometry, named "<part>:<index>[:<index>]".
QList<double> probe(const ChartGeometry& g, const QString& what) {
    // "bar:2:0" splits into the part "bar", series 2 and bar 0.
    const QStringList p = what.split(u':');
    // A missing index reads as 0, because value() gives an empty string past the end and toInt()
    // turns that into 0. The at() calls below need an index that exists, so a row must name an
    // element the layout really produces.
    const auto i = [&](int at) { return p.value(at).toInt(); };
    const QString part = p.value(0);
    if (part == u"bar") return rectNumbers(g.series.at(i(1)).bars.at(i(2)));
    if (part == u"bars") return {double(g.series.at(i(1)).bars.size())};
    if (part == u"dot") {
        const QPointF d = g.series.at(i(1)).dots.at(i(2));
        return {d.x(), d.y()};
    }
    if (part == u"counts")  // dots and polyline points of a series
        return {double(g.series.at(i(1)).dots.size()), double(g.series.at(i(1)).polyline.size())};
    // Returns both end points, so a row can show that the line is level (equal y values) as well
    // as how far it spans.
    if (part == u"grid") {
        const QLineF l = g.grid.at(i(1));
        return {l.x1(), l.y1(), l.x2(), l.y2()};
    }
    if (part == u"axis") return rectNumbers(g.axisLabels.at(i(1)).box);
    if (part == u"category") return rectNumbers(g.categoryLabels.at(i(1)).box);
    // Appends the colour as a fifth number. It is the index of the series or slice, not an ARGB
    // value, as the expected 0, 2 and 4 in the legend rows show.
    if (part == u"legendMark") {
        const ColourRect& m = g.legendMarks.at(i(1));
        return rectNumbers(m.rect) << double(m.colour);
    }
    if (part == u"legendLabel") return rectNumbers(g.legendLabels.at(i(1)).box);
    // Angles are in radians: start first, then sweep, then the colour index.
    if (part == u"sector") {
        const Sector& s = g.sectors.at(i(1));
        return {s.centre.x(), s.centre.y(), s.radius, s.start, s.sweep, double(s.colour)};
    }
    // Rows rely on this order: grid lines, series, sectors, legend marks, legend labels, category
    // labels. Axis labels are not counted here.
    if (part == u"sizes")
        return {double(g.grid.size()),         double(g.series.size()),
                double(g.sectors.size()),      double(g.legendMarks.size()),
                double(g.legendLabels.size()), double(g.categoryLabels.size())};
    // An unknown part name gives no numbers, so the size comparison in numbers() fails instead of
    // the row passing unnoticed.
    return {};
}

// The smallest chart with a category and a bar. Its single value 5 makes the axis run from 0 to 5,
// with one slot as wide as the plot.
QString oneCategoryBar() {
    return QStringLiteral(
        "{\"xAxis\":{\"data\":[\"A\"]},\"series\":[{\"type\":\"bar\",\"data\":[5]}]}");
}

// Builds n categories c0, c1 and so on, but a single value. The slot count therefore comes from
// the categories, and the axis runs from 0 to 1.
QString categories(int n) {
    QStringList c;
    for (int i = 0; i < n; ++i) c << QStringLiteral("\"c%1\"").arg(i);
    return QStringLiteral("{\"xAxis\":{\"data\":[%1]},\"series\":[{\"data\":[1]}]}")
        .arg(c.join(u','));
}

// Returns void because QVERIFY leaves the enclosing function with a plain return. A failure here
// ends only this helper: it is recorded, and the calling test carries on with its next statement.
void allFinite(const ChartGeometry& g) {
    // The bound of 1e6 also rejects numbers that are finite but far outside any canvas used here,
    // such as a huge value that was never scaled down. NaN fails the isfinite() test.
    const auto ok = [](double v) { return std::isfinite(v) && std::abs(v) < 1e6; };
    const auto rectOk = [&](const QRectF& r) {
        return ok(r.x()) && ok(r.y()) && ok(r.width()) && ok(r.height());
    };
    const auto pointOk = [&](const QPointF& p) { return ok(p.x()) && ok(p.y()); };
    for (const QLineF& l : g.grid) QVERIFY(pointOk(l.p1()) && pointOk(l.p2()));
    // The three label lists share one type, so pointers to them can be walked in one loop without
    // copying the lists.
    for (const auto* list : {&g.axisLabels, &g.categoryLabels, &g.legendLabels})
        for (const TextBox& t : *list) QVERIFY(rectOk(t.box));
    for (const SeriesMarks& s : g.series) {
        for (const QRectF& r : s.bars) QVERIFY(rectOk(r));
        for (const QPointF& p : s.polyline) QVERIFY(pointOk(p));
        for (const QPointF& p : s.dots) QVERIFY(pointOk(p));
    }
    for (const Sector& s : g.sectors)
        QVERIFY(pointOk(s.centre) && ok(s.radius) && ok(s.start) && ok(s.sweep));
    for (const ColourRect& m : g.legendMarks) QVERIFY(rectOk(m.rect));
}

}  // namespace

// Table-driven tests come in pairs: the slot ending in _data supplies rows to the slot of the same
// name, which Qt Test runs once per row.
class TestChatChartGeometry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the JSON, the canvas size, the part to probe and its numbers. The
    // expectations share these margins: 48 on the left, 16 on the right, 28 on top and 42 below,
    // so 664 by 280 leaves a plot of 600 by 210.
    void numbers_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QList<double>>("expected");

        const double pi = std::numbers::pi;
        // 664 wide: slot 600, bar step 28, a bar 21.28 wide centred at 348; values 0..5 over
        // 238..28.
        QTest::newRow("one bar: rectangle")
            << oneCategoryBar() << 664.0 << 280.0 << QStringLiteral("bar:0:0")
            << QList<double>{348 - 10.64, 28, 21.28, 210};
        QTest::newRow("grid line 0")
            << oneCategoryBar() << 664.0 << 280.0 << QStringLiteral("grid:0")
            << QList<double>{48, 238, 648, 238};
        QTest::newRow("grid line 1")
            << oneCategoryBar() << 664.0 << 280.0 << QStringLiteral("grid:1")
            << QList<double>{48, 185.5, 648, 185.5};
        // The last line is the top of the plot, where the highest value, 5, is drawn.
        QTest::newRow("grid line 4") << oneCategoryBar() << 664.0 << 280.0
                                     << QStringLiteral("grid:4") << QList<double>{48, 28, 648, 28};
        // The box starts 7 above its grid line, 185.5 - 7 = 178.5, and ends at x 42, which leaves
        // a gap of 6 before the plot.
        QTest::newRow("axis label 1 box")
            << oneCategoryBar() << 664.0 << 280.0 << QStringLiteral("axis:1")
            << QList<double>{0, 178.5, 42, kTextHeight};
        // The box is as wide as the slot, so centred text sits under the middle of the bar. It
        // starts 8 below the plot, at 238 + 8.
        QTest::newRow("category label box")
            << oneCategoryBar() << 664.0 << 280.0 << QStringLiteral("category:0")
            << QList<double>{48, 246, 600, kTextHeight};

        // Two bar series over two slots of 300: step 28, centres 13.999 either side.
        const QString twoBars = QStringLiteral(
            "{\"xAxis\":{\"data\":[\"a\",\"b\"]},\"series\":[{\"type\":\"bar\",\"data\":[2,4]},"
            "{\"type\":\"line\",\"data\":[1,3]},{\"type\":\"bar\",\"data\":[-2,0]}]}");
        // lo -2, hi 4: y(v) = 238 - (v + 2) / 6 * 210; y(0) = 168.
        QTest::newRow("first of two bar series")
            << twoBars << 664.0 << 280.0 << QStringLiteral("bar:0:1")
            << QList<double>{498 - 14 - 10.64, 28, 21.28, 140};
        // The line series between the two bar series takes no room in the slot: series 2 is the
        // second of two bars, not the third of three. The value -2 hangs from the zero line at 168
        // down to 238, giving a positive height of 70.
        QTest::newRow("second bar series below zero")
            << twoBars << 664.0 << 280.0 << QStringLiteral("bar:2:0")
            << QList<double>{198 + 14 - 10.64, 168, 21.28, 70};
        // A value of 0 keeps its entry with height 0, so the bar index still matches the value
        // index.
        QTest::newRow("zero-height bar") << twoBars << 664.0 << 280.0 << QStringLiteral("bar:2:1")
                                         << QList<double>{498 + 14 - 10.64, 168, 21.28, 0};
        // Line points sit at the centre of the slot, 48 + 300 + 150 = 498, whatever the number of
        // bar series. The value 3 is 5 of the 6 units above -2, so y is 63.
        QTest::newRow("line point") << twoBars << 664.0 << 280.0 << QStringLiteral("dot:1:1")
                                    << QList<double>{498, 238 - 5.0 / 6 * 210};
        QTest::newRow("line counts")
            << twoBars << 664.0 << 280.0 << QStringLiteral("counts:1") << QList<double>{2, 2};
        // Slots of 50: the bar step is 0.7 * 50 / 2 = 17.5.
        QTest::newRow("narrow bars")
            << twoBars << 164.0 << 200.0 << QStringLiteral("bar:0:0")
            << QList<double>{73 - 8.75 - 6.65, 158 - 130.0 * 2 / 3, 13.3, 130.0 / 3};

        // No categories are given, so the one value makes the only slot.
        const QString single = QStringLiteral("{\"series\":[{\"type\":\"line\",\"data\":[4]}]}");
        // One point cannot form a line, so the polyline stays empty while the dot keeps the value
        // visible.
        QTest::newRow("single line value: only its dot")
            << single << 400.0 << 280.0 << QStringLiteral("counts:0") << QList<double>{1, 0};
        // The plot is 400 - 64 = 336 wide and its centre is 48 + 168 = 216. The value 4 is also
        // the top of the axis, hence y 28.
        QTest::newRow("single line dot")
            << single << 400.0 << 280.0 << QStringLiteral("dot:0:0") << QList<double>{216, 28};
        // A longer series than the categories sets the slots.
        QTest::newRow("slots from the longest series")
            << QStringLiteral("{\"xAxis\":{\"data\":[\"a\"]},\"series\":[{\"data\":[1,2,3,4]}]}")
            << 464.0 << 280.0 << QStringLiteral("dot:0:3") << QList<double>{398, 28};

        // Legend: 6 px per character, blank names skipped but keeping their colour.
        const QString legend =
            QStringLiteral(
                "{\"series\":[{\"name\":\" Alpha \",\"data\":[1]},{\"name\":\"  \",\"data\":[1]},"
                "{\"name\":\"Beta\",\"data\":[1]},{\"name\":\"%1\",\"data\":[1]},"
                "{\"name\":\"Last\",\"data\":[1]}]}")
                .arg(QString(30, u'x'));
        // The first mark starts at the left edge of the plot and is 11 square.
        QTest::newRow("legend mark 0") << legend << 664.0 << 280.0 << QStringLiteral("legendMark:0")
                                       << QList<double>{48, 5, 11, 11, 0};
        // The text starts 16 after its mark, at 48 + 16 = 64. The box has the full 110 even though
        // "Alpha" needs only 30; the measured width moves the next entry, not this box.
        QTest::newRow("legend label 0")
            << legend << 664.0 << 280.0 << QStringLiteral("legendLabel:0")
            << QList<double>{64, 2, 110, kTextHeight};
        // The step is the width of the trimmed name plus 32: " Alpha " counts as 5 characters, so
        // 48 + 30 + 32 = 110. The mark list has no entry for the blank name, so index 1 is "Beta",
        // with the colour of series 2.
        QTest::newRow("legend mark after a blank name")
            << legend << 664.0 << 280.0 << QStringLiteral("legendMark:1")
            << QList<double>{48 + 30 + 32, 5, 11, 11, 2};
        // Thirty characters would measure 180. With the cap the next mark lies at 166 + 110 + 32 =
        // 308; without it, at 378.
        QTest::newRow("legend width capped at 110")
            << legend << 664.0 << 280.0 << QStringLiteral("legendMark:3")
            << QList<double>{110 + 24 + 32 + 110 + 32, 5, 11, 11, 4};
        // 300 wide: the legend stops once x passes 180, after the third name.
        QTest::newRow("legend stops") << legend << 300.0 << 280.0 << QStringLiteral("sizes")
                                      << QList<double>{5, 5, 0, 3, 3, 0};

        // Pie: A 3 and B 1 from the centre (0.34 W, 0.53 H), radius min(0.22 W, 0.34 H).
        const QString pie = QStringLiteral(
            "{\"series\":[{\"type\":\"pie\",\"data\":[{\"name\":\"A\",\"value\":3},"
            "{\"name\":\"B\",\"value\":1}]}]}");
        // The first slice starts at twelve o'clock, -pi / 2, and A's share of 3 / 4 sweeps 1.5 pi.
        // Here the height limits the radius: 0.34 * 280 = 95.2 is less than 0.22 * 664 = 146.08.
        QTest::newRow("pie first sector")
            << pie << 664.0 << 280.0 << QStringLiteral("sector:0")
            << QList<double>{0.34 * 664, 0.53 * 280, 0.34 * 280, -pi / 2, 1.5 * pi, 0};
        // On the narrower canvas the width limits the radius: 0.22 * 400 = 88. The slice starts
        // where the first one ended, -pi / 2 + 1.5 pi = pi.
        QTest::newRow("pie second sector") << pie << 400.0 << 280.0 << QStringLiteral("sector:1")
                                           << QList<double>{136, 148.4, 88, pi, 0.5 * pi, 1};
        // Pie marks are stacked in rows to the right of the circle, at 0.63 of the width here, and
        // are 12 square rather than 11.
        QTest::newRow("pie legend mark 1")
            << pie << 400.0 << 280.0 << QStringLiteral("legendMark:1")
            << QList<double>{252, 63, 12, 12, 1};
        // The label starts 20 after the mark and takes what is left of the width less 4: 400 - 272
        // - 4 = 124.
        QTest::newRow("pie legend label 1")
            << pie << 400.0 << 280.0 << QStringLiteral("legendLabel:1")
            << QList<double>{272, 60, 124, kTextHeight};
        // A pie has no grid, series marks or category labels, only two sectors with a legend row
        // each.
        QTest::newRow("pie draws nothing else")
            << pie << 400.0 << 280.0 << QStringLiteral("sizes") << QList<double>{0, 0, 2, 2, 2, 0};
        // With a total of 0 there are no shares to divide the circle into, so the legend is left
        // out along with the sectors.
        QTest::newRow("all-zero pie draws nothing")
            << QStringLiteral("{\"series\":[{\"type\":\"pie\",\"data\":[0,0]}]}") << 400.0 << 280.0
            << QStringLiteral("sizes") << QList<double>{0, 0, 0, 0, 0, 0};
        // Magnitudes are summed, 1 + 3 = 4, so the slice for -1 is a quarter turn. A plain sum of
        // 2 would give it a negative sweep.
        QTest::newRow("negative pie value: its absolute share")
            << QStringLiteral("{\"series\":[{\"type\":\"pie\",\"data\":[-1,3]}]}") << 400.0 << 280.0
            << QStringLiteral("sector:0") << QList<double>{136, 148.4, 88, -pi / 2, 0.5 * pi, 0};
        // The first series decides whether the chart is a pie. In second place the type falls back
        // to a line with two dots and two polyline points.
        QTest::newRow("pie as a later series is a line")
            << QStringLiteral(
                   "{\"series\":[{\"type\":\"bar\",\"data\":[1,2]},"
                   "{\"type\":\"pie\",\"data\":[3,4]}]}")
            << 400.0 << 280.0 << QStringLiteral("counts:1") << QList<double>{2, 2};

        // Above a certain count every other label is dropped, so label 5 belongs to category 10.
        // Its box stays one slot wide, 600 / 12 = 50.
        QTest::newRow("twelve categories")
            << categories(12) << 664.0 << 280.0 << QStringLiteral("category:5")
            << QList<double>{48 + 10 * 50, 246, 50, kTextHeight};
    }
    void numbers() {
        QFETCH(QString, json);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(QString, part);
        QFETCH(QList<double>, expected);
        const ChartGeometry g =
            chartGeometry(ChatChartData::parse(json), width, height, sixPerChar);
        const QList<double> got = probe(g, part);
        // Comparing the sizes first keeps the indexing of expected below within range.
        QCOMPARE(got.size(), expected.size());
        for (qsizetype k = 0; k < got.size(); ++k) {
            // The tolerance absorbs rounding in products such as 0.53 * 280. Printing 17
            // significant digits keeps a tiny difference visible in the message.
            if (std::abs(got[k] - expected[k]) > 1e-9)
                QFAIL(qPrintable(QStringLiteral("number %1: %2, expected %3")
                                     .arg(k)
                                     .arg(got[k], 0, 'g', 17)
                                     .arg(expected[k], 0, 'g', 17)));
        }
    }

    // An empty expected column means that kind of label is absent. The texts are read from the
    // bottom of the axis up and from left to right.
    void labels_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("axis");
        QTest::addColumn<QString>("categoryLabels");
        QTest::addColumn<QString>("legend");
        // A range of 0 to 0 would leave nothing to divide by, so the axis gets a height of 1 and
        // is labelled in quarters.
        QTest::newRow("all values zero: axis 0 to 1")
            << QStringLiteral("{\"series\":[{\"name\":\"s\",\"type\":\"bar\",\"data\":[0,0]}]}")
            << QStringLiteral("0|0.25|0.5|0.75|1") << QString() << QStringLiteral("s");
        // The range runs from -2 to 6, so the labels are 8 / 4 = 2 apart and zero falls on one of
        // them.
        QTest::newRow("negative range") << QStringLiteral("{\"series\":[{\"data\":[-2,6]}]}")
                                        << QStringLiteral("-2|0|2|4|6") << QString() << QString();
        QTest::newRow("twelve categories: even ones only")
            << categories(12) << QStringLiteral("0|0.25|0.5|0.75|1")
            << QStringLiteral("c0|c2|c4|c6|c8|c10") << QString();
        // Together with the twelve-category row this fixes both sides of the thinning: eight names
        // still fit unthinned.
        QTest::newRow("eight categories: all")
            << categories(8) << QStringLiteral("0|0.25|0.5|0.75|1")
            << QStringLiteral("c0|c1|c2|c3|c4|c5|c6|c7") << QString();
        // Name and value are joined by two spaces. The third slice has no name and gets its
        // position counted from 1, and its label keeps the minus sign although a slice is sized by
        // magnitude.
        QTest::newRow("pie legend rows")
            << QStringLiteral(
                   "{\"series\":[{\"type\":\"pie\",\"data\":[{\"name\":\"A\","
                   "\"value\":3},{\"name\":\"B\",\"value\":1},-2.5]}]}")
            << QString() << QString() << QStringLiteral("A  3|B  1|3  -2.5");
    }
    void labels() {
        QFETCH(QString, json);
        QFETCH(QString, axis);
        QFETCH(QString, categoryLabels);
        QFETCH(QString, legend);
        const ChartGeometry g = chartGeometry(ChatChartData::parse(json), 664, 280, sixPerChar);
        QCOMPARE(texts(g.axisLabels), axis);
        QCOMPARE(texts(g.categoryLabels), categoryLabels);
        QCOMPARE(texts(g.legendLabels), legend);
        // Right alignment puts the text against the plot; for a pie both loops have nothing to
        // check.
        for (const TextBox& b : g.axisLabels) QCOMPARE(b.align, Qt::AlignRight);
        for (const TextBox& b : g.categoryLabels) QCOMPARE(b.align, Qt::AlignHCenter);
    }

    // 2^1023 both ways: the span overflows a double, the labels do not.
    void hugeRangeLabels() {
        const double big = std::ldexp(1.0, 1023);
        ChatChartData d;
        // Built by hand, so the exact powers of two reach the layout without a round trip through
        // JSON text.
        d.series << ChatChartSeries{QString(), QStringLiteral("line"), {-big, big}};
        const ChartGeometry g = chartGeometry(d, 664, 280, sixPerChar);
        const QString half = QString::number(std::ldexp(1.0, 1022), 'f', 0);
        const QString whole = QString::number(big, 'f', 0);
        // The middle label must come out as a plain 0 and the quarter points as exactly half of
        // 2^1023. Computing high minus low first would give infinity.
        QCOMPARE(texts(g.axisLabels), QStringLiteral("-%1|-%2|0|%2|%1").arg(whole, half));
        QCOMPARE(probe(g, QStringLiteral("dot:0:0")), (QList<double>{48 + 150, 238}));
        QCOMPARE(probe(g, QStringLiteral("dot:0:1")), (QList<double>{48 + 450, 28}));
    }

    // Values no parser gives still lay out inside the canvas.
    void extremeValuesStayFinite_data() {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QString>("type");
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double big = std::numeric_limits<double>::max();
        const double tiny = std::numeric_limits<double>::denorm_min();
        // The same four value sets run for each type, twelve rows in all, since bars, lines and
        // sectors scale their values differently.
        for (const char* type : {"bar", "line", "pie"}) {
            const QString t = QString::fromLatin1(type);
            QTest::addRow("%s huge both signs", type) << QList<double>{-big, big, 1} << t;
            QTest::addRow("%s huge", type) << QList<double>{big, big, big} << t;
            QTest::addRow("%s denormals", type) << QList<double>{tiny, -tiny} << t;
            QTest::addRow("%s not finite", type) << QList<double>{inf, -inf, nan, 2} << t;
        }
    }
    void extremeValuesStayFinite() {
        QFETCH(QList<double>, values);
        QFETCH(QString, type);
        ChatChartData d;
        d.categories = {QStringLiteral("a")};
        d.series << ChatChartSeries{QStringLiteral("s"), type, values};
        // A second series of the same values makes bars share a slot in the bar and line cases. In
        // the pie case the first series still decides the layout.
        d.series << ChatChartSeries{QStringLiteral("t"), QStringLiteral("bar"), values};
        // The last size is smaller than the margins alone, so the plot has no room left and must
        // still give finite numbers.
        for (const QSizeF size : {QSizeF(664, 280), QSizeF(100, 280), QSizeF(1, 1)}) {
            const ChartGeometry g = chartGeometry(d, size.width(), size.height(), sixPerChar);
            allFinite(g);
            // Whatever the values, the slices must close the circle. Adding up huge values
            // directly would overflow and give shares of 0. The 1 by 1 canvas is left out of this
            // check.
            if (type == u"pie" && size.width() > 1) {
                double sweep = 0;
                for (const Sector& s : g.sectors) sweep += s.sweep;
                QVERIFY(std::abs(sweep - 2 * std::numbers::pi) < 1e-9);
            }
        }
    }

    void hugeParsedNumbersGiveFiniteGeometry() {
        const ChatChartData d = ChatChartData::parse(QStringLiteral(
            "{\"series\":[{\"type\":\"bar\",\"data\":[1e308,-1e308,\"1e400\",\"-Infinity\","
            "\"NaN\",5]}]}"));
        const QList<double> values = d.series.value(0).values;
        // Three of the six entries are left: the texts for 1e400, minus infinity and NaN are
        // dropped, so 5 moves up to index 2. The count is checked first because the lines below
        // index the list directly.
        QCOMPARE(values.size(), 3);
        QVERIFY(values[0] > 1e307 && values[1] < -1e307);
        QCOMPARE(values[2], 5.0);
        // The span from -1e308 to 1e308 is itself more than a double can hold, so finite input
        // alone does not guarantee finite geometry.
        allFinite(chartGeometry(d, 664, 280, sixPerChar));
    }

    // The palette holds six colours and starts again: 6 gives the colour of 0, and 8 that of 2.
    void seriesColours() {
        QCOMPARE(seriesColour(0), 0xFF2D6CDFu);
        QCOMPARE(seriesColour(5), 0xFF57606Au);
        QCOMPARE(seriesColour(6), 0xFF2D6CDFu);
        QCOMPARE(seriesColour(8), 0xFF269E83u);
    }
};

// No GUI application is needed, since the geometry is only computed and not painted.
QTEST_GUILESS_MAIN(TestChatChartGeometry)
#include "tst_chatchartgeometry.moc"
