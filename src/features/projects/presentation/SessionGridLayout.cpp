/*
 * Arranges the items of a box layout as a grid: the base class keeps the items and their order,
 * and the geometry is computed here. The height calculation and the placement both take their
 * columns from columnsFor() with the width inside the margins, and both skip empty items, so the
 * announced height fits the rows that are placed.
 */
#include "features/projects/presentation/SessionGridLayout.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vorlane {

SessionGridLayout::SessionGridLayout(int maxCellWidth, int rowHeight, int spacing, QWidget* parent)
    : QBoxLayout(QBoxLayout::TopToBottom, parent),
      m_maxCellWidth(std::max(1, maxCellWidth)),
      m_rowHeight(rowHeight),
      m_gap(spacing) {
    setSpacing(0);
}

int SessionGridLayout::columnsFor(int width, int maxCellWidth, int spacing) {
    // n cells of at most w need n * w + (n - 1) * spacing >= width.
    const int step = std::max(1, maxCellWidth) + spacing;
    // Rounds (width + spacing) / step up. Width 784, cells of at most 270 and spacing 12 give 1077
    // / 282, so 3 columns; two would reach only 552.
    return std::max(1, (width + spacing + step - 1) / step);
}

qreal SessionGridLayout::cellWidth(int width, int columns, int spacing) {
    return std::max(0.0, (width - qreal(columns - 1) * spacing) / columns);
}

int SessionGridLayout::shownCount() const {
    int n = 0;
    for (int i = 0; i < count(); ++i) {
        if (!itemAt(i)->isEmpty()) ++n;
    }
    return n;
}

int SessionGridLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const int n = shownCount();
    const int inner = width - m.left() - m.right();
    const int columns = columnsFor(inner, m_maxCellWidth, m_gap);
    // Rounds up so that a part-filled row counts: 7 items in 3 columns need 3 rows. No items give
    // 0 rows and only the margins remain.
    const int rows = (n + columns - 1) / columns;
    const int cells = rows > 0 ? rows * m_rowHeight + (rows - 1) * m_gap : 0;
    return m.top() + cells + m.bottom();
}

QSize SessionGridLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    const int width = m.left() + 3 * m_maxCellWidth + 2 * m_gap + m.right();
    return {width, heightForWidth(width)};
}

QSize SessionGridLayout::minimumSize() const {
    const QMargins m = contentsMargins();
    return {m.left() + m.right(), m.top() + m.bottom()};
}

void SessionGridLayout::setGeometry(const QRect& rect) {
    // Calls QLayout, not QBoxLayout, which would arrange the items in a single column.
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int columns = columnsFor(area.width(), m_maxCellWidth, m_gap);
    const qreal cell = cellWidth(area.width(), columns, m_gap);
    int shown = 0;
    for (int i = 0; i < count(); ++i) {
        QLayoutItem* item = itemAt(i);
        if (item->isEmpty()) continue;
        const int row = shown / columns;
        const int column = shown % columns;
        // Counts placed items apart from i, so a hidden one leaves no hole.
        ++shown;
        // Edges rounded from the exact positions, so that every gap is the same.
        const int left = area.left() + int(std::lround(column * (cell + m_gap)));
        // Three columns in 784 with gap 12 have cells of 253.33: the second runs from 265 to 519
        // and the third starts at 531.
        const int right = area.left() + int(std::lround(column * (cell + m_gap) + cell));
        item->setGeometry(
            QRect(left, area.top() + row * (m_rowHeight + m_gap), right - left, m_rowHeight));
    }
}

}  // namespace vorlane
