// Feeds arbitrary bytes to the chart definition parser and lays every chart it accepts out at a
// few card sizes: no crash, and every coordinate the painter would get is finite and bounded.
#include "core/errors/VorlaneError.h"
#include "features/chat/domain/ChatChartData.h"
#include "features/chat/domain/ChatChartGeometry.h"

#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace vorlane;
using namespace vorlane::chart;

bool ok(double v) { return std::isfinite(v) && std::abs(v) < 1e7; }
bool ok(const QPointF& p) { return ok(p.x()) && ok(p.y()); }
bool ok(const QRectF& r) { return ok(r.x()) && ok(r.y()) && ok(r.width()) && ok(r.height()); }

void check(bool condition) {
    if (!condition) std::abort();
}

void checkGeometry(const ChartGeometry& g) {
    for (const QLineF& l : g.grid) check(ok(l.p1()) && ok(l.p2()));
    for (const auto* list : {&g.axisLabels, &g.categoryLabels, &g.legendLabels})
        for (const TextBox& t : *list) check(ok(t.box));
    for (const SeriesMarks& s : g.series) {
        for (const QRectF& r : s.bars) check(ok(r));
        for (const QPointF& p : s.polyline) check(ok(p));
        for (const QPointF& p : s.dots) check(ok(p));
    }
    double sweep = 0;
    for (const Sector& s : g.sectors) {
        check(ok(s.centre) && ok(s.radius) && ok(s.start) && ok(s.sweep) && s.sweep >= 0);
        sweep += s.sweep;
    }
    check(g.sectors.isEmpty() || std::abs(sweep - 2 * 3.14159265358979323846) < 1e-6);
    for (const ColourRect& m : g.legendMarks) check(ok(m.rect));
}

double sixPerChar(const QString& s) { return 6.0 * double(s.size()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    ChatChartData chart;
    try {
        chart = ChatChartData::parse(text);
    } catch (const FormatException&) {
        return 0;
    }
    for (const ChatChartSeries& s : chart.series) {
        for (double v : s.values) {
            check(std::isfinite(v));
            check(!formatNumber(v).isEmpty());
        }
    }
    // The card's body at its widest, in an 800 px window, and degenerate sizes.
    for (const auto& [w, h] : {std::pair{646.0, 280.0}, std::pair{366.0, 280.0},
                               std::pair{40.0, 280.0}, std::pair{1.0, 1.0}})
        checkGeometry(chartGeometry(chart, w, h, sixPerChar));
    return 0;
}
