#pragma once

#include "features/chat/presentation/MarkdownText.h"

#include <QScrollArea>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace vorlane::markdown {

class MarkdownTableGrid;

// The grid of a table block: cells 96 to 320 px wide whose text wraps, a 1 px grid in the
// divider colour, the header row filled. It scrolls sideways when wider than the column.
class MarkdownTable : public QScrollArea {
    Q_OBJECT

public:
    using LinkHandler = std::function<void(const QString& label, const QString& url)>;

    explicit MarkdownTable(QWidget* parent = nullptr);
    ~MarkdownTable() override;

    void setRows(const QList<QStringList>& rows, qreal fontSize);
    void setLinkHandler(LinkHandler handler);
    const QList<QStringList>& rows() const;
    // The height the table takes in a column `width` wide (with the scroll bar when it scrolls).
    int heightForColumn(int width) const;
    // Places the table in a column: the scroll bar shows only when the grid is wider.
    void setColumnGeometry(const QRect& geometry);
    QSize gridSize() const;

    struct CellLink {
        QString label;
        QString url;
        QRect rect;  // in this widget's coordinates, as scrolled
    };
    QList<CellLink> links() const;

private:
    MarkdownTableGrid* m_grid;
};

}  // namespace vorlane::markdown
