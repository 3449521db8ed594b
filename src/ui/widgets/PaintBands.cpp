/*
 * Calls the paint callback once per strip, saving and restoring the painter each time so that one
 * strip's clip does not narrow the next.
 */
#include "ui/widgets/PaintBands.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vorlane {

namespace {

constexpr int kBandRows = 30;

}  // namespace

void paintInBands(QPainter& painter, const QRect& area, qreal ratio,
                  const std::function<void()>& paint) {
    // Ratio 2 gives 15 logical rows; ratio 1.5 gives 0 and so the unclipped call.
    const int band = ratio == std::floor(ratio) ? std::max(1, int(kBandRows / ratio)) : 0;
    if (band == 0 || area.height() <= band) {
        paint();
        return;
    }
    for (int top = area.top(); top <= area.bottom(); top += band) {
        painter.save();
        painter.setClipRect(QRect(area.left(), top, area.width(), band), Qt::IntersectClip);
        paint();
        painter.restore();
    }
}

}  // namespace vorlane
