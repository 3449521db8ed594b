/*
 * Turns chart data into a header and text rows and paints them in a single grid widget, held by a
 * horizontal scroll view inside a vertical one. New data makes the grid recompute its column
 * widths and its own size, after which the horizontal view's height is fitted to it. The fit is
 * repeated when that view is resized, because its width decides whether a scroll bar needs room.
 */
#include "features/chat/presentation/ChartTable.h"

#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"
#include "ui/theme/Themed.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorlane {

namespace {

constexpr int kHeaderHeight = 40;
constexpr int kRowHeight = 36;
constexpr int kMargin = 16;     // before the first and after the last column
constexpr int kColumnGap = 32;  // between two columns
constexpr int kMaxColumnWidth = 320;

QFont cellFont() { return tokens::font(tokens::type::field); }
QFont headerFont() { return tokens::font(tokens::type::field, QFont::Medium); }

// The cells of the table painted in one widget: its natural size fits every column.
class TableGrid : public Themed<QWidget> {
public:
    explicit TableGrid(QWidget* parent) : Themed<QWidget>(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Each row needs at least as many cells as there are headers, since the width loop indexes
    // row[c] unchecked; ChartTable::rows() builds them that way.
    void setTable(QStringList headers, QList<QStringList> rows) {
        m_headers = std::move(headers);
        m_rows = std::move(rows);
        const QFontMetricsF cell(cellFont());
        const QFontMetricsF head(headerFont());
        m_widths.clear();
        for (qsizetype c = 0; c < m_headers.size(); ++c) {
            double w = head.horizontalAdvance(m_headers[c]);
            for (const QStringList& row : m_rows) w = std::max(w, cell.horizontalAdvance(row[c]));
            // Rounded up so that a fractional width does not cause eliding: 57.3 gives 58. Text
            // wider than the cap is elided when painted.
            m_widths << std::min(int(std::ceil(w)), kMaxColumnWidth);
        }
        int total = 2 * kMargin;
        for (int w : m_widths) total += w;
        // Columns of 60, 100 and 80 give 2 * 16 + 240 + 2 * 32 = 336. The max() keeps an empty
        // table from subtracting a gap.
        total += kColumnGap * int(std::max<qsizetype>(m_widths.size() - 1, 0));
        // Only a minimum, so the grid can stretch across a wider view; fitHorizontalView()
        // compares this value with the view's width.
        setMinimumWidth(total);
        setFixedHeight(kHeaderHeight + kRowHeight * int(m_rows.size()));
        updateGeometry();
        update();
    }

    QSize sizeHint() const override { return {minimumWidth(), height()}; }

protected:
    void paintEvent(QPaintEvent* event) override {
        const AppPalette& palette = AppPalette::of(this);
        QPainter painter(this);
        const QRect visible = event->rect();
        // Fills the pixel row just above y, so line(40) covers row 39, the last one of the header.
        const auto line = [&](int y) {
            painter.fillRect(QRect(0, y - 1, width(), 1), palette.divider);
        };
        const auto rowText = [&](const QStringList& cells, int top, int height) {
            int x = kMargin;
            for (qsizetype c = 0; c < cells.size() && c < m_widths.size(); ++c) {
                const QRect box(x, top, m_widths[c], height);
                const QString shown =
                    painter.fontMetrics().elidedText(cells[c], Qt::ElideRight, box.width());
                painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
                x += m_widths[c] + kColumnGap;
            }
        };
        painter.setPen(palette.textPrimary);
        painter.setFont(headerFont());
        rowText(m_headers, 0, kHeaderHeight);
        line(kHeaderHeight);
        painter.setFont(cellFont());
        // Only the rows in the exposed part.
        const int first = std::max(0, (visible.top() - kHeaderHeight) / kRowHeight);
        // An exposed area from y 100 to 200 gives (100 - 40) / 36 = 1 and (200 - 40) / 36 = 4, so
        // rows 1 to 4 are painted. Without rows the last index is -1 and the loop does not run.
        const int last =
            std::min(int(m_rows.size()) - 1, (visible.bottom() - kHeaderHeight) / kRowHeight);
        for (int r = first; r <= last; ++r) {
            const int top = kHeaderHeight + r * kRowHeight;
            rowText(m_rows[r], top, kRowHeight);
            // Dividers go between rows only; the last row has none.
            if (r + 1 < m_rows.size()) line(top + kRowHeight);
        }
    }

private:
    QStringList m_headers;
    QList<QStringList> m_rows;
    QList<int> m_widths;
};

}  // namespace

// One leading column and then one per series, in the same order as the cells of rows().
QStringList ChartTable::headers(const ChatChartData& data) {
    QStringList out{QStringLiteral("维度")};
    for (const ChatChartSeries& s : data.series)
        out << (s.name.isEmpty() ? QStringLiteral("数值") : s.name);
    return out;
}

QList<QStringList> ChartTable::rows(const ChatChartData& data) {
    qsizetype count = data.categories.size();
    // The longest list sets the row count. With 2 categories and a series of 3 values there are 3
    // rows: the third is labelled "3", and a series with only 2 values shows "-" there.
    for (const ChatChartSeries& s : data.series) count = std::max(count, s.values.size());
    QList<QStringList> out;
    out.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        QStringList row;
        row << (i < data.categories.size() ? data.categories[i] : QString::number(i + 1));
        for (const ChatChartSeries& s : data.series)
            row << (i < s.values.size() ? chart::formatNumber(s.values[i]) : QStringLiteral("-"));
        out << std::move(row);
    }
    return out;
}

ChartTable::ChartTable(std::shared_ptr<const ChatChartData> data, QWidget* parent)
    : QWidget(parent), m_grid(new TableGrid(nullptr)) {
    setObjectName(QStringLiteral("chat-chart-table"));
    m_horizontal = new SmoothSingleChildScrollView(m_grid, Qt::Horizontal);
    m_horizontal->setObjectName(QStringLiteral("chat-chart-table-horizontal"));
    m_horizontal->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Lets eventFilter() see the view's resizes, which change whether the table fits.
    m_horizontal->installEventFilter(this);
    m_vertical = new SmoothSingleChildScrollView(m_horizontal, Qt::Vertical, {}, nullptr, this);
    m_vertical->setObjectName(QStringLiteral("chat-chart-table-vertical"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_vertical);
    // Comes last because it uses both the grid and the horizontal view.
    setData(std::move(data));
}

void ChartTable::setData(std::shared_ptr<const ChatChartData> data) {
    if (data == m_data) return;
    m_data = std::move(data);
    const ChatChartData empty;
    // Null data is replaced by a default-constructed object, so headers() and rows() need no null
    // check.
    const ChatChartData& d = m_data ? *m_data : empty;
    // The cast holds because the constructor always creates m_grid as a TableGrid.
    static_cast<TableGrid*>(m_grid)->setTable(headers(d), rows(d));
    fitHorizontalView();
}

bool ChartTable::eventFilter(QObject* watched, QEvent* event) {
    // The event is passed on afterwards, so the view still handles its own resize.
    if (watched == m_horizontal && event->type() == QEvent::Resize) fitHorizontalView();
    return QWidget::eventFilter(watched, event);
}

// The horizontal view is as high as the table, plus its scroll bar while the table is wider.
void ChartTable::fitHorizontalView() {
    const bool wider = m_grid->minimumWidth() > m_horizontal->width();
    const int bar = wider ? m_horizontal->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                               m_horizontal->horizontalScrollBar())
                          : 0;
    const int height = m_grid->minimumHeight() + bar;
    // Setting the height can raise another Resize that comes back here through eventFilter();
    // skipping an unchanged height ends that cycle. The minimum is checked too, as the current
    // height may match before it has been fixed.
    if (m_horizontal->height() != height || m_horizontal->minimumHeight() != height)
        m_horizontal->setFixedHeight(height);
}

}  // namespace vorlane
