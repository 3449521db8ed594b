/*
 * Turns a chart definition and a canvas size into plain lines, rectangles, points and sectors that
 * are ready to draw. chartGeometry refuses unusable sizes, chooses the layout and passes it one
 * ChartGeometry by reference, to which the layout appends its marks. The Cartesian layout first
 * settles a value range, then places grid, bars and dots through the same y mapping, so they agree
 * with each other. The pie layout turns magnitudes into shares of a full circle and writes one
 * legend row per slice. No state survives a call.
 */
#include "features/chat/domain/ChatChartGeometry.h"

#include "core/text/Text.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorlane::chart {

namespace {

constexpr double kPlotLeft = 48;
constexpr double kPlotTop = 28;

// The width is held at 0 because a narrow canvas can leave less than nothing: a pie legend at w =
// 60 asks for 60 - 37.8 - 24 = -1.8.
TextBox label(double x, double top, double width, QString text,
              Qt::Alignment align = Qt::AlignLeft) {
    return TextBox{QRectF(x, top, std::max(width, 0.0), kTextHeight), std::move(text), align};
}

// Without a measure function the width is 0, and the legend then advances by its fixed gap alone.
// The limit matches the width of the label's box, where longer text is cut anyway.
double measured(const TextMeasure& measure, const QString& text, double limit) {
    const double w = measure ? measure(text) : 0;
    if (!(w >= 0)) return 0;  // also NaN
    return std::min(w, limit);
}

// The value range of the Cartesian chart. Fractions along it are taken from halves so that the
// span of two huge values of opposite sign cannot overflow.
struct ValueRange {
    double lo = 0;
    double hi = 1;

    // Position of v between lo and hi, from 0 to 1: in -10..30 the value 10 gives (5 + 5) / (15 +
    // 5) = 0.5. NaN and infinities give 0, the bottom of the plot.
    double fraction(double v) const {
        const double f = (v / 2 - lo / 2) / (hi / 2 - lo / 2);
        return std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0;
    }
    double at(int k, int steps) const {
        const double v = lo + k * (hi - lo) / steps;
        // With huge bounds hi - lo overflows, and k = 0 then even gives NaN. The weighted sum
        // below never forms the difference, so it stays finite.
        if (std::isfinite(v)) return v;
        const double t = double(k) / steps;
        return lo * (1 - t) + hi * t;
    }
};

// Both ends start at 0, so zero is always in the range and bars have a baseline: 5 and 9 give
// 0..9, -3 alone gives -3..0.
ValueRange valueRange(const ChatChartData& data) {
    ValueRange r{0, 0};
    for (const ChatChartSeries& s : data.series) {
        for (double v : s.values) {
            if (!std::isfinite(v)) continue;
            r.lo = std::min(r.lo, v);
            r.hi = std::max(r.hi, v);
        }
    }
    // The ends meet only when both are 0; widening to 0..1 keeps fraction from dividing by zero.
    if (r.lo == r.hi) r.hi = r.lo + 1;
    return r;
}

void cartesian(ChartGeometry& g, const ChatChartData& data, double w, double h,
               const TextMeasure& measure) {
    const double bottom = h - 42;
    const double right = w - 16;
    const ValueRange range = valueRange(data);
    const auto y = [&](double v) { return bottom - range.fraction(v) * (bottom - kPlotTop); };

    for (int k = 0; k <= 4; ++k) {
        // Five evenly spaced lines from the bottom up. At h = 242 the plot runs from 200 to 28, so
        // k = 1 lies at 157; the label starts 7 higher, which centres its 14-pixel box on the
        // line.
        const double ly = bottom - (bottom - kPlotTop) * k / 4;
        g.grid << QLineF(kPlotLeft, ly, right, ly);
        g.axisLabels << label(0, ly - 7, 42, formatNumber(range.at(k, 4)), Qt::AlignRight);
    }

    // The longest list decides the slot count, so values without a category still get a place. The
    // minimum of 1 protects the division below.
    qsizetype n = std::max<qsizetype>(data.categories.size(), 1);
    qsizetype bars = 0;
    for (const ChatChartSeries& s : data.series) {
        n = std::max(n, s.values.size());
        if (s.type == u"bar") ++bars;
    }
    // 64 is the left margin of 48 plus the right one of 16. With w = 464 and n = 4 a slot is 100
    // wide and the first centre is at 98.
    const double slot = (w - 64) / double(n);
    const auto x = [&](qsizetype j) { return kPlotLeft + (double(j) + 0.5) * slot; };

    // Bars of one slot share 70% of it, at most 28 pixels each. Two bar series in a slot of 100
    // get a step of 28, offsets of -14 and 14, and bars 21.28 wide.
    const double step = std::min(0.7 * slot / double(std::max<qsizetype>(bars, 1)), 28.0);
    qsizetype barIndex = 0;
    for (qsizetype i = 0; i < data.series.size(); ++i) {
        const ChatChartSeries& s = data.series[i];
        SeriesMarks marks;
        marks.colour = i % qsizetype(kSeriesColours.size());
        if (s.type == u"bar") {
            const double offset = (double(barIndex) - double(bars - 1) / 2) * step;
            const double half = 0.38 * step;
            const double zero = y(0);
            for (qsizetype j = 0; j < s.values.size(); ++j) {
                const double centre = x(j) + offset;
                const double top = y(s.values[j]);
                // Bars grow from the zero line, so a negative value lies below it; min and max
                // keep the rectangle's height from going negative.
                marks.bars << QRectF(QPointF(centre - half, std::min(zero, top)),
                                     QPointF(centre + half, std::max(zero, top)));
            }
            // Counts bar series only, so a line series between two bar series leaves no gap in the
            // group.
            ++barIndex;
        } else {
            for (qsizetype j = 0; j < s.values.size(); ++j)
                marks.dots << QPointF(x(j), y(s.values[j]));
            if (marks.dots.size() >= 2) marks.polyline = marks.dots;
        }
        g.series << std::move(marks);
    }

    for (qsizetype j = 0; j < data.categories.size(); ++j) {
        // Above eight slots every second label is dropped to make room: nine slots keep 0, 2, 4, 6
        // and 8.
        if (n > 8 && j % 2 == 1) continue;
        g.categoryLabels << label(kPlotLeft + double(j) * slot, bottom + 8, slot,
                                  data.categories[j], Qt::AlignHCenter);
    }

    double lx = kPlotLeft;
    for (qsizetype i = 0; i < data.series.size(); ++i) {
        const QString name = text::trim(data.series[i].name);
        if (name.isEmpty()) continue;
        // The colour follows the series index, as for the marks, so an unnamed series that is
        // skipped here does not shift later colours.
        const qsizetype colour = i % qsizetype(kSeriesColours.size());
        g.legendMarks << ColourRect{QRectF(QPointF(lx, 5), QPointF(lx + 11, 16)), colour};
        g.legendLabels << label(lx + 16, 2, 110, name);
        lx += measured(measure, name, 110) + 32;
        // Ends the legend once the next entry would start within 120 pixels of the right edge;
        // later names are left out.
        if (lx > w - 120) break;
    }
}

void pie(ChartGeometry& g, const ChatChartData& data, double w, double h) {
    // Needs at least one series, which chartGeometry checks before calling; further series are
    // ignored.
    const QList<double>& values = data.series.front().values;
    // Shares are taken against the largest magnitude so that the sum cannot overflow.
    double largest = 0;
    for (double v : values) {
        if (std::isfinite(v)) largest = std::max(largest, std::abs(v));
    }
    // Nothing but zeros or non-finite values: no slices are made, and the divisions by largest and
    // total are never reached.
    if (largest == 0) return;
    const auto share = [&](double v) { return std::isfinite(v) ? std::abs(v) / largest : 0; };
    double total = 0;
    for (double v : values) total += share(v);

    const QPointF centre(0.34 * w, 0.53 * h);
    const double radius = std::min(0.22 * w, 0.34 * h);
    double start = -std::numbers::pi / 2;
    const double legendX = 0.63 * w;
    for (qsizetype k = 0; k < values.size(); ++k) {
        // Negative values count by magnitude: -3 and 1 have shares 1 and 1/3, so they sweep 270
        // and 90 degrees, while the legend still prints -3.
        const double sweep = share(values[k]) / total * 2 * std::numbers::pi;
        const qsizetype colour = k % qsizetype(kSeriesColours.size());
        g.sectors << Sector{centre, radius, start, sweep, colour};
        start += sweep;
        const double rowTop = 28 * double(k) + 32;
        if (rowTop > h) continue;  // rows below the canvas are not laid out
        const QString name =
            k < data.categories.size() ? data.categories[k] : QString::number(k + 1);
        g.legendMarks << ColourRect{QRectF(legendX, 28 * double(k) + 35, 12, 12), colour};
        g.legendLabels << label(legendX + 20, rowTop, w - legendX - 24,
                                name + QStringLiteral("  ") + formatNumber(values[k]));
    }
}

}  // namespace

quint32 seriesColour(qsizetype index) {
    const auto n = qsizetype(kSeriesColours.size());
    // The second modulo brings negative indexes into range: -1 becomes (-1 + 6) % 6 = 5.
    return kSeriesColours[std::size_t(((index % n) + n) % n)];
}

ChartGeometry chartGeometry(const ChatChartData& data, double width, double height,
                            const TextMeasure& measure) {
    ChartGeometry g;
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) return g;
    // Only the first series is asked; a "pie" further down the list is drawn as dots and a line.
    if (!data.series.isEmpty() && data.series.front().type == u"pie") {
        g.pie = true;
        pie(g, data, width, height);
    } else {
        cartesian(g, data, width, height, measure);
    }
    return g;
}

}  // namespace vorlane::chart
