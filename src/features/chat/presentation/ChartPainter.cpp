/*
 * Paints a chart from geometry recomputed on each paint for the current widget size, so nothing
 * has to be invalidated on a resize. The layers go from back to front: grid, sectors, series,
 * legend marks, then text. Data and colours are the only stored state, and their setters request a
 * repaint when something changed.
 */
#include "features/chat/presentation/ChartPainter.h"

#include "features/chat/domain/ChatChartGeometry.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <numbers>

namespace vorlane {

namespace {

QColor colourOf(qsizetype index) { return QColor::fromRgba(chart::seriesColour(index)); }

double degrees(double radians) { return radians * 180 / std::numbers::pi; }

}  // namespace

ChartPainter::ChartPainter(QWidget* parent) : Themed<QWidget>(parent) {
    setObjectName(QStringLiteral("chat-chart-canvas"));
    // Sets both colours before the first paint; themeChanged() repeats this for later palettes.
    followPalette();
}

void ChartPainter::themeChanged() { followPalette(); }

void ChartPainter::followPalette() {
    const AppPalette& palette = AppPalette::of(this);
    setColors(palette.textSecondary, palette.divider);
}

void ChartPainter::setData(std::shared_ptr<const ChatChartData> data) {
    if (data == m_data) return;
    m_data = std::move(data);
    update();
}

void ChartPainter::setColors(const QColor& text, const QColor& grid) {
    if (text == m_textColor && grid == m_gridColor) return;
    m_textColor = text;
    m_gridColor = grid;
    update();
}

void ChartPainter::paintEvent(QPaintEvent*) {
    if (!m_data) return;
    const QFont font = tokens::font(int(chart::kTextPixels));
    const QFontMetricsF metrics(font);
    // Measures with the same font the labels are drawn in, so the layout and the painted text
    // agree. It holds the metrics by reference and must not outlive this call.
    const chart::TextMeasure measure = [&metrics](const QString& text) {
        return metrics.horizontalAdvance(text);
    };
    const chart::ChartGeometry g = chart::chartGeometry(*m_data, width(), height(), measure);

    QPainter painter(this);
    painter.setPen(QPen(m_gridColor, 1));
    for (const QLineF& line : g.grid) painter.drawLine(line);

    // Turned on only after the grid, which keeps its one-pixel lines free of smoothing.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const chart::Sector& s : g.sectors) {
        if (s.sweep <= 0) continue;
        const QRectF bounds(s.centre.x() - s.radius, s.centre.y() - s.radius, 2 * s.radius,
                            2 * s.radius);
        // Starting at the centre makes arcTo add a line out to the arc, and closing the path
        // completes the wedge. A start of 0 and a sweep of π/2 become 0 and -90 degrees, running
        // from 3 o'clock down to 6 o'clock.
        QPainterPath path(s.centre);
        // Qt turns counter-clockwise from 3 o'clock; the geometry turns clockwise on screen.
        path.arcTo(bounds, -degrees(s.start), -degrees(s.sweep));
        path.closeSubpath();
        painter.fillPath(path, colourOf(s.colour));
    }
    // Later series cover earlier ones; within a series the dots lie over the line and the line
    // over the bars.
    for (const chart::SeriesMarks& marks : g.series) {
        const QColor colour = colourOf(marks.colour);
        for (const QRectF& bar : marks.bars) painter.fillRect(bar, colour);
        if (!marks.polyline.isEmpty()) {
            QPen pen(colour, chart::kLineWidth);
            pen.setJoinStyle(Qt::RoundJoin);
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPolyline(marks.polyline.constData(), int(marks.polyline.size()));
        }
        // Drops the line's pen, which would otherwise outline the dots and enlarge them by half
        // its width.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        for (const QPointF& dot : marks.dots)
            painter.drawEllipse(dot, chart::kDotRadius, chart::kDotRadius);
    }
    for (const chart::ColourRect& mark : g.legendMarks)
        painter.fillRect(mark.rect, colourOf(mark.colour));

    painter.setFont(font);
    painter.setPen(m_textColor);
    for (const auto* boxes : {&g.axisLabels, &g.categoryLabels, &g.legendLabels}) {
        for (const chart::TextBox& t : *boxes) {
            // A box without width has no room for text, not even an ellipsis.
            if (t.box.width() <= 0) continue;
            const QString shown = metrics.elidedText(t.text, Qt::ElideRight, t.box.width());
            painter.drawText(
                t.box, int(t.align | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip), shown);
        }
    }
}

}  // namespace vorlane
