#pragma once

#include <QRect>

#include <functional>

class QPainter;

namespace vorlane {

// Qt's raster engine hands a fill of 96 spans or more to its thread pool, and waking those
// threads costs more than a small shape. Runs `paint` once per band of `area` at most 30 device
// rows high (an edge pixel, the inside and another edge pixel on each row), each clipped to its
// band on whole device rows, so the same pixels come out on this thread. At a fractional pixel
// ratio the bands would not meet on whole rows: `paint` then runs once, unclipped.
void paintInBands(QPainter& painter, const QRect& area, qreal ratio,
                  const std::function<void()>& paint);

}  // namespace vorlane
