#pragma once

#include "features/chat/domain/ChatChartData.h"

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QtGlobal>

#include <array>
#include <functional>

namespace vorlane::chart {

// Series colours as ARGB, indexed by series (or pie slice) number modulo 6.
inline constexpr std::array<quint32, 6> kSeriesColours{0xFF2D6CDF, 0xFFE35D6A, 0xFF269E83,
                                                       0xFFF0A43A, 0xFF7B61A8, 0xFF57606A};
quint32 seriesColour(qsizetype index);

inline constexpr double kTextPixels = 10;  // every label: one line of 10-pixel text
inline constexpr double kTextHeight = 14;  // the height of a label's box
inline constexpr double kLineWidth = 2;
inline constexpr double kDotRadius = 3;

// One line of text in a box of the given width, cut with "…" when it does not fit.
struct TextBox {
    QRectF box;
    QString text;
    Qt::Alignment align = Qt::AlignLeft;
};

// A filled square or rectangle in a series colour.
struct ColourRect {
    QRectF rect;
    qsizetype colour = 0;
};

// The marks of one Cartesian series, drawn in series order.
struct SeriesMarks {
    qsizetype colour = 0;
    QList<QRectF> bars;
    QList<QPointF> polyline;  // 2 pixels wide; empty for bars and for fewer than 2 values
    QList<QPointF> dots;      // filled circles of kDotRadius
};

// A filled pie sector; angles in radians on the screen (y down), so growing angles turn
// clockwise and -pi/2 is 12 o'clock.
struct Sector {
    QPointF centre;
    double radius = 0;
    double start = 0;
    double sweep = 0;
    qsizetype colour = 0;
};

// Everything a chart canvas draws, in canvas coordinates. Every number is finite and inside
// the canvas's range, whatever the values.
struct ChartGeometry {
    bool pie = false;
    QList<QLineF> grid;  // 1 pixel wide in the grid colour
    QList<TextBox> axisLabels;
    QList<SeriesMarks> series;
    QList<TextBox> categoryLabels;
    QList<Sector> sectors;
    QList<ColourRect> legendMarks;
    QList<TextBox> legendLabels;
};

// The laid-out width of one line of label text.
using TextMeasure = std::function<double(const QString&)>;

// Lays out `data` on a canvas of width x height: the pie when the first series is a "pie",
// otherwise the Cartesian chart with its grid, bars, lines, category labels and legend.
ChartGeometry chartGeometry(const ChatChartData& data, double width, double height,
                            const TextMeasure& measure);

}  // namespace vorlane::chart
