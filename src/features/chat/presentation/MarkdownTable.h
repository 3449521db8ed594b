#pragma once

#include "features/chat/presentation/MarkdownText.h"
#include "ui/theme/Themed.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorlane::markdown {

// The grid of a table block: cells 96 to 320 px wide whose text wraps, a 1 px grid in the
// divider colour, the header row filled. When wider than its column it scrolls sideways by its
// own offset (a sideways or shift wheel, a drag, the arrow keys or its thin indicator below the
// grid); the offset is kept while the rows change.
class MarkdownTable : public Themed<QWidget> {
    Q_OBJECT

public:
    using LinkHandler = std::function<void(const QString& label, const QString& url)>;
    // The height of the scroll indicator under a grid that scrolls.
    static constexpr int indicatorHeight = 8;
    // How far an arrow key moves the grid.
    static constexpr int keyStep = 20;

    explicit MarkdownTable(QWidget* parent = nullptr);
    ~MarkdownTable() override;

    void setRows(const QList<QStringList>& rows, qreal fontSize);
    void setLinkHandler(LinkHandler handler);
    const QList<QStringList>& rows() const { return m_rows; }
    // The height the table takes in a column `width` wide (with the indicator when it scrolls).
    int heightForColumn(int width) const;
    // Places the table in a column; it scrolls when the grid is wider.
    void setColumnGeometry(const QRect& geometry);
    QSize gridSize() const { return m_gridSize; }

    // How far the grid is scrolled sideways, from 0 to maximumOffset().
    int offset() const { return m_offset; }
    int maximumOffset() const { return std::max(0, m_gridSize.width() - width()); }
    bool scrolls() const { return maximumOffset() > 0; }
    void setOffset(int offset);

    struct CellLink {
        QString label;
        QString url;
        QRect rect;  // in this widget's coordinates, as scrolled
    };
    // The links that show, cut to the part of the grid in view.
    QList<CellLink> links() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Thumb {
        int start;
        int length;
    };
    std::optional<CellLink> linkAt(QPointF pos) const;
    // Calls f(cell, origin in grid coordinates) for the cells that reach into `visible`.
    template <class F>
    void forEachCell(const QRect& visible, F&& f) const;
    QRect indicatorRect() const;
    Thumb thumb() const;
    void moveThumbTo(int x);
    void setIndicatorHovered(bool hovered);
    void syncFocusPolicy();

    QList<QStringList> m_rows;
    qreal m_fontSize = 0;
    std::vector<std::unique_ptr<MarkdownText>> m_cells;
    std::vector<int> m_natural;  // each cell's width on one line, with its padding
    std::vector<int> m_columns;
    std::vector<int> m_rowHeights;
    QSize m_gridSize;
    int m_offset = 0;
    LinkHandler m_onLink;
    std::optional<CellLink> m_pressedLink;
    // A press that may become a drag of the grid, or a drag of the indicator's thumb.
    std::optional<QPoint> m_dragFrom;
    int m_dragOffset = 0;
    bool m_dragging = false;
    std::optional<int> m_thumbGrab;  // where the thumb was taken, from its start
    bool m_indicatorHovered = false;
    bool m_focusShown = false;
};

}  // namespace vorlane::markdown
