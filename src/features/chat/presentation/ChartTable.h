#pragma once

#include "features/chat/domain/ChatChartData.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace vorlane {

class SmoothSingleChildScrollView;

// A chart listed as a table: a header row and plain text cells, scrolling both ways (a
// horizontal smooth scroll view inside a vertical one).
class ChartTable : public QWidget {
    Q_OBJECT

public:
    explicit ChartTable(std::shared_ptr<const ChatChartData> data, QWidget* parent = nullptr);

    const std::shared_ptr<const ChatChartData>& data() const { return m_data; }
    void setData(std::shared_ptr<const ChatChartData> data);

    // "维度", then one column per series: its name, or "数值" when it has none.
    static QStringList headers(const ChatChartData& data);
    // As many rows as the most categories or values: the category (or the row number from 1),
    // then each series' value at that row, or "-" when the series is shorter.
    static QList<QStringList> rows(const ChatChartData& data);

    SmoothSingleChildScrollView* verticalView() const { return m_vertical; }
    SmoothSingleChildScrollView* horizontalView() const { return m_horizontal; }
    QWidget* grid() const { return m_grid; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitHorizontalView();

    std::shared_ptr<const ChatChartData> m_data;
    QWidget* m_grid;
    SmoothSingleChildScrollView* m_horizontal;
    SmoothSingleChildScrollView* m_vertical;
};

}  // namespace vorlane
