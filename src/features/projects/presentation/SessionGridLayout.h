#pragma once

#include <QBoxLayout>

namespace vorlane {

// Lays its widgets out as a grid of cells, in their order, row by row: as many columns as keep a
// cell at most `maxCellWidth` wide, the width shared evenly, `spacing` between cells both ways and
// every row `rowHeight` high. Its height follows its width. A box layout underneath, so that
// KeyedRows can keep its widgets in order; hidden widgets take no cell.
class SessionGridLayout : public QBoxLayout {
public:
    SessionGridLayout(int maxCellWidth, int rowHeight, int spacing, QWidget* parent = nullptr);

    // Columns for `width`: the fewest that keep a cell at most `maxCellWidth` wide (at least 1).
    static int columnsFor(int width, int maxCellWidth, int spacing);
    // The width of one cell when `width` holds `columns` of them.
    static qreal cellWidth(int width, int columns, int spacing);

    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The rows never shrink: the least height is the height (the box layout's own answer
    // would come from fields it never computed here).
    int minimumHeightForWidth(int width) const override { return heightForWidth(width); }

private:
    int shownCount() const;

    int m_maxCellWidth;
    int m_rowHeight;
    int m_gap;
};

}  // namespace vorlane
