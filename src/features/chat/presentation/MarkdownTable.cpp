#include "features/chat/presentation/MarkdownTable.h"

#include "core/theme/AppThemeState.h"
#include "features/chat/domain/MarkdownParser.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace vorlane::markdown {

namespace {
constexpr int kMinCell = 96;
constexpr int kMaxCell = 320;
constexpr int kPadX = 10;
constexpr int kPadY = 8;
}  // namespace

// The painted cells of a table.
class MarkdownTableGrid : public QWidget {
public:
    explicit MarkdownTableGrid(QWidget* parent) : QWidget(parent) {
        setMouseTracking(true);
        connect(&AppThemeState::instance(), &AppThemeState::changed, this,
                qOverload<>(&QWidget::update));
    }

    void setRows(const QList<QStringList>& rows, qreal fontSize) {
        if (rows == m_rows && fontSize == m_fontSize) return;
        m_rows = rows;
        m_fontSize = fontSize;
        const QList<QStringList> padded = paddedTableRows(rows);
        const int columns = padded.isEmpty() ? 0 : int(padded.front().size());
        m_cells.clear();
        m_columns.assign(size_t(columns), kMinCell);
        for (qsizetype r = 0; r < padded.size(); ++r) {
            const bool header = r == 0;
            for (int c = 0; c < columns; ++c) {
                auto cell = std::make_unique<MarkdownText>();
                cell->setText(padded[r][c],
                              TextStyle{fontSize - 1, header ? 700 : 400, 1.7,
                                        header ? TextColor::primary : TextColor::secondary, false});
                const int natural = int(std::ceil(cell->unwrappedWidth())) + 2 * kPadX;
                m_columns[size_t(c)] =
                    std::clamp(std::max(m_columns[size_t(c)], natural), kMinCell, kMaxCell);
                m_cells.push_back(std::move(cell));
            }
        }
        m_rowHeights.assign(size_t(padded.size()), 0);
        for (qsizetype r = 0; r < padded.size(); ++r) {
            qreal h = 0;
            for (int c = 0; c < columns; ++c) {
                MarkdownText& cell = *m_cells[size_t(r * columns + c)];
                cell.layout(m_columns[size_t(c)] - 2 * kPadX);
                h = std::max(h, cell.height());
            }
            m_rowHeights[size_t(r)] = int(std::ceil(h)) + 2 * kPadY;
        }
        int w = 1;
        for (int c : m_columns) w += c + 1;
        int h = 1;
        for (int rh : m_rowHeights) h += rh + 1;
        resize(columns == 0 ? 0 : w, columns == 0 ? 0 : h);
        update();
    }

    const QList<QStringList>& rows() const { return m_rows; }
    void setLinkHandler(MarkdownTable::LinkHandler handler) { m_onLink = std::move(handler); }

    // Links with their rectangles in the grid's coordinates.
    QList<MarkdownTable::CellLink> links() const {
        QList<MarkdownTable::CellLink> out;
        forEachCell([&](const MarkdownText& cell, QPointF origin) {
            for (const auto& link : cell.links())
                for (const QRectF& r : link.rects)
                    out.append({link.label, link.url, r.translated(origin).toAlignedRect()});
        });
        return out;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const AppPalette& palette = AppPalette::of(this);
        if (m_columns.empty()) return;
        const QRect all(0, 0, width(), height());
        if (!m_rowHeights.empty())
            p.fillRect(QRect(0, 0, width(), m_rowHeights[0] + 2), palette.surfaceMuted);
        p.setPen(Qt::NoPen);
        // Grid lines: the outer frame and every cell border, 1 px.
        int x = 0;
        for (size_t c = 0; c <= m_columns.size(); ++c) {
            p.fillRect(QRect(x, 0, 1, all.height()), palette.divider);
            if (c < m_columns.size()) x += m_columns[c] + 1;
        }
        int y = 0;
        for (size_t r = 0; r <= m_rowHeights.size(); ++r) {
            p.fillRect(QRect(0, y, all.width(), 1), palette.divider);
            if (r < m_rowHeights.size()) y += m_rowHeights[r] + 1;
        }
        forEachCell(
            [&](const MarkdownText& cell, QPointF origin) { cell.draw(p, origin, palette); });
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (m_onLink && linkAt(event->position())) {
            setCursor(Qt::PointingHandCursor);
        } else {
            unsetCursor();
        }
        QWidget::mouseMoveEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        m_pressed = m_onLink && event->button() == Qt::LeftButton ? linkAt(event->position())
                                                                  : std::nullopt;
        if (!m_pressed) event->ignore();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        const auto pressed = std::exchange(m_pressed, std::nullopt);
        const auto at = linkAt(event->position());
        if (pressed && at && pressed->rect == at->rect && m_onLink) m_onLink(at->label, at->url);
    }

private:
    std::optional<MarkdownTable::CellLink> linkAt(QPointF pos) const {
        for (const auto& link : links())
            if (link.rect.contains(pos.toPoint())) return link;
        return std::nullopt;
    }

    template <class F>
    void forEachCell(F&& f) const {
        const int columns = int(m_columns.size());
        int y = 1;
        for (size_t r = 0; r < m_rowHeights.size(); ++r) {
            int x = 1;
            for (int c = 0; c < columns; ++c) {
                f(*m_cells[r * size_t(columns) + size_t(c)], QPointF(x + kPadX, y + kPadY));
                x += m_columns[size_t(c)] + 1;
            }
            y += m_rowHeights[r] + 1;
        }
    }

    QList<QStringList> m_rows;
    qreal m_fontSize = 0;
    std::vector<std::unique_ptr<MarkdownText>> m_cells;
    std::vector<int> m_columns;
    std::vector<int> m_rowHeights;
    MarkdownTable::LinkHandler m_onLink;
    std::optional<MarkdownTable::CellLink> m_pressed;
};

MarkdownTable::MarkdownTable(QWidget* parent)
    : QScrollArea(parent), m_grid(new MarkdownTableGrid(this)) {
    setObjectName(QStringLiteral("markdown-table"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(m_grid);
    viewport()->setAutoFillBackground(false);
    m_grid->setAutoFillBackground(false);
}

MarkdownTable::~MarkdownTable() = default;

void MarkdownTable::setRows(const QList<QStringList>& rows, qreal fontSize) {
    m_grid->setRows(rows, fontSize);
}

void MarkdownTable::setLinkHandler(LinkHandler handler) {
    m_grid->setLinkHandler(std::move(handler));
}

const QList<QStringList>& MarkdownTable::rows() const { return m_grid->rows(); }

QSize MarkdownTable::gridSize() const { return m_grid->size(); }

int MarkdownTable::heightForColumn(int width) const {
    const QSize grid = m_grid->size();
    const bool scrolls = grid.width() > width;
    return grid.height() + (scrolls ? horizontalScrollBar()->sizeHint().height() : 0);
}

void MarkdownTable::setColumnGeometry(const QRect& geometry) {
    const Qt::ScrollBarPolicy policy =
        m_grid->width() > geometry.width() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (horizontalScrollBarPolicy() != policy) setHorizontalScrollBarPolicy(policy);
    if (this->geometry() != geometry) setGeometry(geometry);
}

QList<MarkdownTable::CellLink> MarkdownTable::links() const {
    QList<CellLink> out;
    const QPoint offset = m_grid->mapTo(this, QPoint(0, 0));
    const QRect visible = viewport()->geometry();
    for (CellLink link : m_grid->links()) {
        link.rect = link.rect.translated(offset).intersected(visible);
        if (!link.rect.isEmpty()) out.append(link);
    }
    return out;
}

}  // namespace vorlane::markdown
