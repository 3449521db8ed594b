/*
 * Lays out, draws and scrolls a table whose grid may be wider than the widget. setRows() builds
 * the cells, column widths and row heights, from which the grid's size follows; painting and link
 * lookup then walk the cells with forEachCell() in grid coordinates, which differ from widget
 * coordinates by m_offset. Dragging, the wheel, the keys and the thumb all end in setOffset(),
 * which keeps the offset in range. The height depends on the width, because a grid that doesn't
 * fit gets a strip for the scroll indicator below it.
 */
#include "features/chat/presentation/MarkdownTable.h"

#include "features/chat/domain/MarkdownParser.h"
#include "ui/kit/KitInteraction.h"
#include "ui/theme/DesignTokens.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vorlane::markdown {

namespace {
// Bounds of a whole column, padding included: at the 320 px maximum the text wraps at 300.
constexpr int kMinCell = 96;
constexpr int kMaxCell = 320;
constexpr int kPadX = 10;
constexpr int kPadY = 8;
// The strip reserved below the grid has to match the theme's scroll bar, so changing just one of
// the two stops the build.
static_assert(MarkdownTable::indicatorHeight == tokens::size::scrollBarExtent);
}  // namespace

MarkdownTable::MarkdownTable(QWidget* parent) : Themed<QWidget>(parent) {
    setObjectName(QStringLiteral("markdown-table"));
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

MarkdownTable::~MarkdownTable() = default;

// Reuses as much as it can, so that a table growing at its end stays cheap. When a fourth row is
// added to three unchanged ones, only that row gets new cells, and if the column widths hold, only
// that row is wrapped and measured. A change of font size or column count rebuilds everything.
void MarkdownTable::setRows(const QList<QStringList>& rows, qreal fontSize) {
    if (rows == m_rows && fontSize == m_fontSize) return;
    const QList<QStringList> padded = paddedTableRows(rows);
    const int columns = padded.isEmpty() ? 0 : int(padded.front().size());
    // The rows before the first changed one keep their cells while the columns stay.
    qsizetype kept = 0;
    if (fontSize == m_fontSize && size_t(columns) == m_columns.size()) {
        const qsizetype n = std::min(rows.size(), m_rows.size());
        while (kept < n && rows[kept] == m_rows[kept]) ++kept;
    }
    m_rows = rows;
    m_fontSize = fontSize;
    // Both lists are row by row, with cell (r, c) at r * columns + c, so cutting them to kept *
    // columns drops exactly the cells from the first changed row on.
    m_cells.resize(size_t(kept * columns));
    m_natural.resize(size_t(kept * columns));
    for (qsizetype r = kept; r < padded.size(); ++r) {
        const bool header = r == 0;
        for (int c = 0; c < columns; ++c) {
            auto cell = std::make_unique<MarkdownText>();
            cell->setText(padded[r][c],
                          TextStyle{fontSize - 1, header ? 700 : 400, 1.7,
                                    header ? TextColor::primary : TextColor::secondary, false});
            m_natural.push_back(int(std::ceil(cell->unwrappedWidth())) + 2 * kPadX);
            m_cells.push_back(std::move(cell));
        }
    }
    std::vector<int> widths(size_t(columns), kMinCell);
    // The widths come from all cells, kept ones included, since a removed row may have been the
    // widest. A natural width of 50 gives a column of 96, and 400 gives 320. Without columns
    // m_natural is empty, so the remainder is never taken by zero.
    for (size_t i = 0; i < m_natural.size(); ++i) {
        int& w = widths[i % size_t(columns)];
        w = std::clamp(std::max(w, m_natural[i]), kMinCell, kMaxCell);
    }
    // Other column widths wrap every cell anew.
    if (widths != m_columns) kept = 0;
    m_columns = std::move(widths);
    m_rowHeights.resize(size_t(kept));
    for (qsizetype r = kept; r < padded.size(); ++r) {
        qreal h = 0;
        for (int c = 0; c < columns; ++c) {
            MarkdownText& cell = *m_cells[size_t(r * columns + c)];
            cell.layout(m_columns[size_t(c)] - 2 * kPadX);
            h = std::max(h, cell.height());
        }
        m_rowHeights.push_back(int(std::ceil(h)) + 2 * kPadY);
    }
    // One pixel for the first grid line, then each column with the line after it: columns of 96
    // and 120 make 1 + 97 + 121 = 219. Heights add up the same way.
    int w = 1;
    for (int c : m_columns) w += c + 1;
    int h = 1;
    int changedTop = 0;
    for (size_t r = 0; r < m_rowHeights.size(); ++r) {
        // The repaint begins at the grid line above the first changed row. With a kept row 30 px
        // high, h is 32 there and that line lies at y = 31.
        if (r == size_t(kept)) changedTop = h - 1;
        h += m_rowHeights[r] + 1;
    }
    // When rows were only removed from the end, the loop meets no changed row, so the repaint
    // starts at the new bottom line.
    if (kept > 0 && size_t(kept) >= m_rowHeights.size()) changedTop = h - 1;
    m_gridSize = columns == 0 ? QSize(0, 0) : QSize(w, h);
    // The offset stays where it was, as far as the new grid allows.
    m_offset = std::clamp(m_offset, 0, maximumOffset());
    syncFocusPolicy();
    // The rows above the first changed one look as they did.
    update(QRect(0, changedTop, width(), std::max(height(), h + indicatorHeight) - changedTop));
}

void MarkdownTable::setLinkHandler(LinkHandler handler) { m_onLink = std::move(handler); }

int MarkdownTable::heightForColumn(int width) const {
    return m_gridSize.height() + (m_gridSize.width() > width ? indicatorHeight : 0);
}

void MarkdownTable::setColumnGeometry(const QRect& geometry) {
    // The geometry has to be set first, as the offset's limit and the focus policy below depend on
    // the new width.
    if (this->geometry() != geometry) setGeometry(geometry);
    const int clamped = std::clamp(m_offset, 0, maximumOffset());
    if (clamped != m_offset) {
        m_offset = clamped;
        update();
    }
    syncFocusPolicy();
}

void MarkdownTable::setOffset(int offset) {
    offset = std::clamp(offset, 0, maximumOffset());
    if (offset == m_offset) return;
    m_offset = offset;
    update();
}

void MarkdownTable::syncFocusPolicy() {
    // Only a table that scrolls has anything to do with keys.
    const Qt::FocusPolicy policy = scrolls() ? Qt::StrongFocus : Qt::NoFocus;
    if (focusPolicy() != policy) setFocusPolicy(policy);
}

// Calls `f` for the cells touching `visible`, which is in grid coordinates, with the top left
// corner of the cell's text in the same coordinates. Positions start at 1, past the outer line,
// and the loops stop at the first row or column beyond the area, so rows further down cost
// nothing.
template <class F>
void MarkdownTable::forEachCell(const QRect& visible, F&& f) const {
    const int columns = int(m_columns.size());
    int y = 1;
    for (size_t r = 0; r < m_rowHeights.size(); ++r) {
        const int rowHeight = m_rowHeights[r];
        if (y > visible.bottom()) break;
        if (y + rowHeight >= visible.top()) {
            int x = 1;
            for (int c = 0; c < columns; ++c) {
                const int columnWidth = m_columns[size_t(c)];
                if (x > visible.right()) break;
                if (x + columnWidth >= visible.left())
                    f(*m_cells[r * size_t(columns) + size_t(c)], QPointF(x + kPadX, y + kPadY));
                x += columnWidth + 1;
            }
        }
        y += rowHeight + 1;
    }
}

// The links in view, in widget coordinates. The view is shifted by the offset to find the cells,
// and the rects are shifted back and cut to the view, so a link scrolled out of sight can't be
// hit. A link with several rects yields one entry for each.
QList<MarkdownTable::CellLink> MarkdownTable::links() const {
    QList<CellLink> out;
    const QRect inView(0, 0, width(), m_gridSize.height());
    forEachCell(inView.translated(m_offset, 0), [&](const MarkdownText& cell, QPointF origin) {
        for (const auto& link : cell.links()) {
            for (const QRectF& r : link.rects) {
                const QRect rect =
                    r.translated(origin - QPointF(m_offset, 0)).toAlignedRect().intersected(inView);
                if (!rect.isEmpty()) out.append({link.label, link.url, rect});
            }
        }
    });
    return out;
}

std::optional<MarkdownTable::CellLink> MarkdownTable::linkAt(QPointF pos) const {
    for (const auto& link : links())
        if (link.rect.contains(pos.toPoint())) return link;
    return std::nullopt;
}

QRect MarkdownTable::indicatorRect() const {
    if (!scrolls()) return {};
    return QRect(0, m_gridSize.height(), width(), indicatorHeight);
}

// Width 400 with a grid of 1000 leaves a range of 600: the thumb is 400 * 400 / 1000 = 160 long,
// and an offset of 300 puts it at 120 of its 240 px of travel. The product is taken in 64 bits so
// that it can't overflow, and the minimum length is capped at the width to keep the clamp's bounds
// in order.
MarkdownTable::Thumb MarkdownTable::thumb() const {
    // As the kit's scroll bar: as long as the share of the grid in view, at least 32 px.
    const int length = width();
    const int range = maximumOffset();
    if (range <= 0 || length <= 0) return {0, length};
    const int size = std::clamp(int(qint64(length) * length / (range + length)),
                                std::min(length, tokens::size::scrollBarMinThumb), length);
    const int start = QStyle::sliderPositionFromValue(0, range, m_offset, length - size);
    return {start, size};
}

// The reverse of thumb(): with the same numbers, start 120 gives 120 * 600 / 240 = 300. A start
// outside the track is fine, as setOffset() clamps the result; a thumb filling the track has no
// travel to divide by.
void MarkdownTable::moveThumbTo(int start) {
    const Thumb t = thumb();
    const int travel = width() - t.length;
    if (travel <= 0) return;
    setOffset(int(std::lround(double(start) * maximumOffset() / travel)));
}

void MarkdownTable::setIndicatorHovered(bool hovered) {
    if (hovered == m_indicatorHovered) return;
    m_indicatorHovered = hovered;
    update(indicatorRect());
}

void MarkdownTable::paintEvent(QPaintEvent* event) {
    if (m_columns.empty()) return;
    QPainter p(this);
    const AppPalette& palette = AppPalette::of(this);
    const QRect gridView = QRect(0, 0, width(), m_gridSize.height()).intersected(event->rect());
    if (!gridView.isEmpty()) {
        p.save();
        p.setClipRect(gridView);
        // From here until the restore, drawing is in grid coordinates, and `visible` is the area
        // to repaint in those.
        p.translate(-m_offset, 0);
        const QRect visible = gridView.translated(m_offset, 0);
        const int w = m_gridSize.width();
        const int h = m_gridSize.height();
        // The header's fill includes the lines above and below it, hence the 2. The grid lines are
        // drawn afterwards and would be covered if the order were reversed.
        if (!m_rowHeights.empty())
            p.fillRect(QRect(0, 0, w, m_rowHeights[0] + 2), palette.surfaceMuted);
        // Grid lines: the outer frame and every cell border, 1 px, where they show.
        const int bottom = std::min(h, visible.bottom() + 1);
        int x = 0;
        for (size_t c = 0; c <= m_columns.size() && bottom > visible.top(); ++c) {
            p.fillRect(QRect(x, visible.top(), 1, bottom - visible.top()), palette.divider);
            if (c < m_columns.size()) x += m_columns[c] + 1;
        }
        int y = 0;
        for (size_t r = 0; r <= m_rowHeights.size() && y <= visible.bottom(); ++r) {
            if (y >= visible.top()) p.fillRect(QRect(0, y, w, 1), palette.divider);
            if (r < m_rowHeights.size()) y += m_rowHeights[r] + 1;
        }
        forEachCell(visible, [&](const MarkdownText& cell, QPointF origin) {
            cell.draw(p, origin, palette);
        });
        p.restore();
    }
    const QRect track = indicatorRect();
    if (track.isEmpty() || !track.intersects(event->rect())) return;
    // The kit's thin scroll bar: a thumb that thickens under the pointer, while dragged or
    // while the table has the keyboard's focus.
    const bool active = m_indicatorHovered || m_thumbGrab || m_focusShown;
    p.setRenderHint(QPainter::Antialiasing);
    if (active) p.fillRect(track, faded(palette.divider, 0.6));
    const Thumb t = thumb();
    const int thick = active ? tokens::size::scrollBarThumbHover : tokens::size::scrollBarThumb;
    QRectF bar(t.start, track.center().y() + 0.5 - thick / 2.0, t.length, thick);
    bar.adjust(2, 0, -2, 0);
    const double alpha = m_thumbGrab ? 0.9 : active ? 0.7 : 0.45;
    p.setPen(Qt::NoPen);
    p.setBrush(faded(palette.iconMuted, alpha));
    p.drawRoundedRect(bar, thick / 2.0, thick / 2.0);
}

// A held thumb comes first, then a press on the grid that may become a drag; hover and cursor are
// updated only when neither is under way.
void MarkdownTable::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (m_thumbGrab) {
        moveThumbTo(pos.x() - *m_thumbGrab);
        return;
    }
    if (m_dragFrom) {
        if (!m_dragging &&
            (pos - *m_dragFrom).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragging = true;
            // Once the grid moves, the press no longer counts as a click, so releasing over the
            // link doesn't open it.
            m_pressedLink.reset();
        }
        // The grid follows the pointer.
        if (m_dragging) setOffset(m_dragOffset - (pos.x() - m_dragFrom->x()));
        return;
    }
    setIndicatorHovered(indicatorRect().contains(pos));
    if (m_onLink && linkAt(event->position())) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
}

void MarkdownTable::mousePressEvent(QMouseEvent* event) {
    m_pressedLink.reset();
    m_dragFrom.reset();
    m_dragging = false;
    m_thumbGrab.reset();
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (indicatorRect().contains(pos)) {
        // A press beside the thumb moves its middle there, then drags it.
        Thumb t = thumb();
        if (pos.x() < t.start || pos.x() >= t.start + t.length) {
            moveThumbTo(pos.x() - t.length / 2);
            // Read again because the thumb may have stopped at an end. With a 160 px thumb at the
            // right, a press at x = 10 asks for -70 and gets 0, so the grab point is 10 and not
            // the middle.
            t = thumb();
        }
        m_thumbGrab = pos.x() - t.start;
        update(indicatorRect());
        return;
    }
    // A press may set both a link and a drag start. The distance moved decides between them:
    // mouseMoveEvent() drops the link once the drag begins.
    if (m_onLink) m_pressedLink = linkAt(event->position());
    if (scrolls()) {
        m_dragFrom = pos;
        m_dragOffset = m_offset;
        return;
    }
    if (!m_pressedLink) event->ignore();
}

void MarkdownTable::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const bool grabbed = m_thumbGrab.has_value();
    m_thumbGrab.reset();
    m_dragFrom.reset();
    m_dragging = false;
    if (grabbed) update(indicatorRect());
    const auto pressed = std::exchange(m_pressedLink, std::nullopt);
    const auto at = linkAt(event->position());
    // Press and release must hit the same rect, so pressing one part of a wrapped link and
    // releasing on another opens nothing.
    if (pressed && at && pressed->rect == at->rect && m_onLink) {
        const LinkHandler handler = m_onLink;  // the handler may replace itself
        handler(at->label, at->url);
    }
}

void MarkdownTable::wheelEvent(QWheelEvent* event) {
    // A sideways wheel, or the wheel with Shift, moves the grid; the rest scrolls the page.
    const QPoint angle = event->angleDelta();
    const QPoint pixels = event->pixelDelta();
    const bool across = std::abs(angle.x()) > std::abs(angle.y());
    if (!scrolls() || (!across && !(event->modifiers() & Qt::ShiftModifier))) {
        event->ignore();
        return;
    }
    int delta = 0;
    if (!pixels.isNull()) {
        delta = across ? pixels.x() : pixels.y();
    } else {
        // One wheel notch is 120 units and moves wheelScrollLines() steps of keyStep. Multiplying
        // before dividing keeps partial notches: with 3 lines, an angle of 40 still gives one
        // keyStep.
        delta = (across ? angle.x() : angle.y()) * QApplication::wheelScrollLines() * keyStep / 120;
    }
    const int before = m_offset;
    setOffset(m_offset - delta);
    // At an end the wheel goes on to the page.
    event->setAccepted(m_offset != before);
}

void MarkdownTable::keyPressEvent(QKeyEvent* event) {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    switch (event->key()) {
        case Qt::Key_Left:
            setOffset(m_offset + (rtl ? keyStep : -keyStep));
            break;
        case Qt::Key_Right:
            setOffset(m_offset + (rtl ? -keyStep : keyStep));
            break;
        default:
            // The base class leaves keys it doesn't use unaccepted, so they can go on to the
            // parent.
            QWidget::keyPressEvent(event);
            return;
    }
}

void MarkdownTable::leaveEvent(QEvent*) {
    setIndicatorHovered(false);
    unsetCursor();
}

void MarkdownTable::focusInEvent(QFocusEvent* event) {
    // Focus reached by the keyboard shows on the indicator.
    m_focusShown =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    // The flag affects only how the indicator is drawn, so its strip is all that needs repainting.
    update(indicatorRect());
}

void MarkdownTable::focusOutEvent(QFocusEvent*) {
    m_focusShown = false;
    update(indicatorRect());
}

}  // namespace vorlane::markdown
