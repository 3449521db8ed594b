/*
 * Stacks rows in a column and lets the user drag one by its handle to another place. While handles
 * are registered, a filter on the application follows the mouse: a press on a handle is
 * remembered, a move that goes far enough starts the drag, later moves open a gap among the other
 * rows, and the release ends it. During the drag the rows are moved on screen without changing the
 * list; at the end they return to their saved places and the callback gets the move. The row order
 * itself is replaced in setRows().
 */
#include "ui/widgets/ReorderableColumn.h"

#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/Themed.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <limits>

namespace vorlane {

namespace {

constexpr int kLiftBlur = 6;    // the lifted row's shadow spreads this far
constexpr int kLiftOffset = 4;  // and sits this far below it

}  // namespace

// Paints the dragged row's picture under the pointer and the line where it would land.
class ReorderableColumnOverlay : public Themed<QWidget> {
public:
    explicit ReorderableColumnOverlay(ReorderableColumn* column)
        : Themed<QWidget>(column), m_column(column) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_column->m_dragRow) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppPalette& p = AppPalette::of(this);
        // The lifted row: on a card of its own, so that it reads over the rows below.
        const QRectF ghost(QPointF(m_column->m_dragRow->x(), m_column->m_ghostTop),
                           m_column->m_dragRow->size());
        QPainterPath card;
        card.addRoundedRect(ghost.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        // A soft shadow below the card lifts it off the rows it passes over.
        const QColor shade(0, 0, 0, AppThemeState::instance().isDark() ? 24 : 8);
        // The rings are filled over one another, so the shade grows inwards: one layer at the
        // outermost edge, six within the innermost ring.
        for (int i = kLiftBlur; i >= 1; --i) {
            QPainterPath ring;
            ring.addRoundedRect(ghost.translated(0, kLiftOffset).adjusted(-i, -i, i, i), 12 + i,
                                12 + i);
            painter.fillPath(ring, shade);
        }
        painter.fillPath(card, p.surface);
        painter.strokePath(card, QPen(p.borderStrong, 1));
        painter.drawPixmap(ghost.topLeft(), m_column->m_ghost);
    }

private:
    ReorderableColumn* m_column;
};

ReorderableColumn::ReorderableColumn(QWidget* parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)), m_overlay(nullptr) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_overlay = new ReorderableColumnOverlay(this);
}

ReorderableColumn::~ReorderableColumn() {
    if (m_filtering) qApp->removeEventFilter(this);
}

QList<QWidget*> ReorderableColumn::rows() const {
    QList<QWidget*> out;
    for (const QPointer<QWidget>& row : m_rows) {
        if (row) out << row.data();
    }
    return out;
}

// Rows that are left out are taken from the layout and hidden but not deleted; they stay children
// of the column. Null entries are skipped.
void ReorderableColumn::setRows(const QList<QWidget*>& rows) {
    for (const QPointer<QWidget>& old : std::as_const(m_rows)) {
        if (!old || rows.contains(old.data())) continue;
        m_layout->removeWidget(old);
        old->hide();
        m_handles.remove(old.data());
    }
    // Ended before m_rows is replaced, because endDrag() walks the old list to put the rows back.
    if (m_dragRow && !rows.contains(m_dragRow.data())) endDrag(false);
    if (m_pressRow && !rows.contains(m_pressRow.data())) m_pressRow = nullptr;
    QList<QPointer<QWidget>> next;
    for (int i = 0; i < rows.size(); ++i) {
        QWidget* row = rows.at(i);
        if (!row) continue;
        const bool known = m_rows.contains(row);
        if (row->parentWidget() != this) row->setParent(this);
        // Compared with the count of rows taken so far and not with i, which runs ahead after a
        // null entry. A row already in its place is left alone.
        if (m_layout->indexOf(row) != int(next.size())) {
            m_layout->removeWidget(row);
            m_layout->insertWidget(int(next.size()), row);
        }
        // Just new rows are shown, so a known row that its owner has hidden stays hidden.
        if (!known) row->show();
        next << row;
    }
    m_rows = next;
    // Handles of rows already deleted.
    for (auto it = m_handles.begin(); it != m_handles.end();) {
        if (!m_rows.contains(it.key()))
            it = m_handles.erase(it);
        else
            ++it;
    }
    // A newly added child is stacked above its older siblings, so the overlay has to be brought
    // back to the top.
    m_overlay->raise();
    updateAppFilter();
}

// The index is the row's number as the caller counts and is handed back through the callback. A
// null handle makes the row fixed and cancels a press or drag under way on it.
void ReorderableColumn::setHandle(QWidget* row, QWidget* handle, int index) {
    if (!row) return;
    if (!handle) {
        m_handles.remove(row);
        if (m_pressRow == row) m_pressRow = nullptr;
        if (m_dragRow == row) endDrag(false);
    } else {
        m_handles.insert(row, Handle{handle, index});
    }
    updateAppFilter();
}

QWidget* ReorderableColumn::handle(QWidget* row) const {
    const auto it = m_handles.find(row);
    return it == m_handles.end() ? nullptr : it->widget.data();
}

void ReorderableColumn::setOnReorder(std::function<void(int, int)> onReorder) {
    m_onReorder = std::move(onReorder);
}

void ReorderableColumn::updateAppFilter() {
    // Presses on a handle are seen before any widget inside the row takes them.
    const bool want = !m_handles.isEmpty();
    // m_filtering records whether the filter is installed, so repeated calls neither install nor
    // remove it twice.
    if (want == m_filtering) return;
    m_filtering = want;
    if (want)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

QWidget* ReorderableColumn::rowAtHandle(const QPoint& globalPos) const {
    if (!isVisible()) return nullptr;
    for (auto it = m_handles.begin(); it != m_handles.end(); ++it) {
        QWidget* handle = it->widget;
        if (!handle || !handle->isVisible() || !m_rows.contains(it.key())) continue;
        if (handle->rect().contains(handle->mapFromGlobal(globalPos))) return it.key();
    }
    return nullptr;
}

bool ReorderableColumn::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    // The release that startDrag() sends passes through this filter too; without the flag it would
    // be taken for the end of the drag.
    if (!watched->isWidgetType() || m_cancellingPress) return false;
    auto* target = static_cast<QWidget*>(watched);
    auto* e = static_cast<QMouseEvent*>(event);
    const QPoint global = e->globalPosition().toPoint();
    switch (type) {
        case QEvent::MouseButtonPress: {
            if (e->button() != Qt::LeftButton || m_dragRow) break;
            // A press travels up the parents: the first delivery decides.
            if (m_pressRow && e->timestamp() == m_pressTime && global == m_pressGlobal) break;
            // A popup or another window may lie over a handle at the same screen position; a press
            // there is not for this column.
            if (target->window() != window()) break;
            m_pressRow = rowAtHandle(global);
            m_pressTarget = m_pressRow ? target : nullptr;
            m_pressGlobal = global;
            m_pressTime = e->timestamp();
            break;
        }
        case QEvent::MouseMove: {
            if (!m_pressRow || !(e->buttons() & Qt::LeftButton)) break;
            if (!m_dragRow) {
                // With a start distance of 10, a move of 6 across and 4 down already starts the
                // drag, as the two are added.
                if ((global - m_pressGlobal).manhattanLength() < QApplication::startDragDistance())
                    break;
                startDrag();
            }
            moveDrag(global);
            // Moves are consumed during a drag, so the widgets inside the row do not react to
            // them.
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (e->button() != Qt::LeftButton) break;
            if (m_dragRow) {
                // Brings the drop place up to date with the release position. The release is then
                // consumed, as the pressed widget has already had one from startDrag().
                moveDrag(global);
                endDrag(true);
                return true;
            }
            m_pressRow = nullptr;
            m_pressTarget = nullptr;
            break;
        }
        default:
            break;
    }
    return false;
}

void ReorderableColumn::mousePressEvent(QMouseEvent* event) {
    // A press on a handle stops here; any other press goes on to a surrounding scroll area.
    if (m_pressRow && event->button() == Qt::LeftButton)
        event->accept();
    else
        event->ignore();
}

void ReorderableColumn::startDrag() {
    m_dragRow = m_pressRow;
    // What the press started inside the row (a tap, a pressed look) ends without a click.
    if (QWidget* target = m_pressTarget) {
        m_cancellingPress = true;
        const QPointF away(-100000, -100000);
        QMouseEvent release(QEvent::MouseButtonRelease, away, target->mapToGlobal(away),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
        m_cancellingPress = false;
    }
    // The release just sent runs the row's own handlers, which may have deleted the row or taken
    // it out of the column.
    if (!m_dragRow) return;
    // Where in the row it was gripped, measured from the press and not from the present position,
    // so the picture does not jump: gripped 12 below its top, it has its top at 88 when the
    // pointer is at 100.
    m_grabOffset = m_dragRow->mapFromGlobal(m_pressGlobal);
    // Taken while the row is still opaque, before the effect below clears it.
    m_ghost = m_dragRow->grab();
    // The resting places serve slotFor() as fixed marks and let endDrag() put the rows back.
    m_homes.clear();
    for (const QPointer<QWidget>& row : m_rows)
        if (row && !row->isHidden()) m_homes.insert(row.data(), row->geometry());
    // The row itself shows only as the picture that follows the pointer; it keeps its place
    // (and the pointer's grab) under the others.
    if (!m_dragRow->graphicsEffect()) {
        // A row with an effect of its own keeps it, because setGraphicsEffect() deletes the
        // previous one. m_dragRowCleared tells endDrag() that this effect is the column's to
        // remove.
        auto* clear = new QGraphicsOpacityEffect(m_dragRow);
        clear->setOpacity(0);
        m_dragRow->setGraphicsEffect(clear);
        m_dragRowCleared = m_dragRow;
    }
    m_overlay->setGeometry(rect());
    m_overlay->raise();
    m_overlay->show();
}

void ReorderableColumn::moveDrag(const QPoint& globalPos) {
    if (!m_dragRow) return;
    const QPoint at = mapFromGlobal(globalPos);
    m_ghostTop = at.y() - m_grabOffset.y();
    const int drop = slotFor(m_ghostTop + m_dragRow->height() / 2.0);
    // The other rows move just when the slot changes; between changes the picture alone follows
    // the pointer.
    if (drop != m_dropIndex) {
        m_dropIndex = drop;
        openGap();
    }
    m_overlay->update();
}

// m_dropIndex counts the dragged row as well, while the gap is counted among the others. With A B
// C D and B dragged to slot 3, gapAt is 2: A and C close up, then comes the gap, then D. A gap
// after the last row needs no step, since nothing follows it.
void ReorderableColumn::openGap() {
    if (!m_dragRow) return;
    int old = 0;
    for (const QPointer<QWidget>& row : m_rows) {
        if (!row || row->isHidden()) continue;
        if (row == m_dragRow) break;
        ++old;
    }
    // The place among the other rows.
    const int gapAt = m_dropIndex <= old ? m_dropIndex : m_dropIndex - 1;
    const int spacing = std::max(0, m_layout->spacing());
    const int gap = m_dragRow->height() + spacing;
    int y = m_homes.isEmpty() ? 0 : std::numeric_limits<int>::max();
    for (const QRect& home : std::as_const(m_homes)) y = std::min(y, home.top());
    int placed = 0;
    for (const QPointer<QWidget>& row : m_rows) {
        if (!row || row->isHidden() || row == m_dragRow) continue;
        if (placed == gapAt) y += gap;
        row->move(row->x(), y);
        y += row->height() + spacing;
        ++placed;
    }
}

// Gives the slot before which the row would land, with the row itself still counted. With rows 40
// high and B of A B C D dragged to a centre of 110, the centres of A (19) and C (99) lie above, so
// 2 is past B's own 1 and the result is 3, before D. Resting places are compared, not present
// ones, so the rows moved by openGap() do not change the answer.
int ReorderableColumn::slotFor(qreal centreY) const {
    int old = -1;
    int above = 0;
    int shown = 0;
    for (const QPointer<QWidget>& row : m_rows) {
        if (!row || row->isHidden()) continue;
        if (row == m_dragRow) {
            old = shown++;
            continue;
        }
        if (m_homes.value(row.data(), row->geometry()).center().y() < centreY) ++above;
        ++shown;
    }
    return above <= old ? above : above + 1;
}

// Ends a drag in either way: the rows go back first, and a real change of place is then reported
// if drop is true.
void ReorderableColumn::endDrag(bool drop) {
    int oldPos = -1;
    int shown = 0;
    for (const QPointer<QWidget>& row : m_rows) {
        if (!row || row->isHidden()) continue;
        if (row == m_dragRow) oldPos = shown;
        ++shown;
    }
    if (QWidget* cleared = m_dragRowCleared) cleared->setGraphicsEffect(nullptr);
    m_dragRowCleared = nullptr;
    // The values for the callback are copied and the state is cleared first, so a callback that
    // calls setRows() finds no drag under way.
    const int newIndex = m_dropIndex;
    const int index = m_dragRow ? m_handles.value(m_dragRow.data()).index : -1;
    m_dragRow = nullptr;
    m_pressRow = nullptr;
    m_pressTarget = nullptr;
    m_dropIndex = -1;
    m_ghost = QPixmap();
    m_overlay->hide();
    // Every row back to its place in the layout.
    for (auto it = m_homes.cbegin(); it != m_homes.cend(); ++it) {
        // Goes through m_rows so that a row deleted during the drag is not touched.
        for (const QPointer<QWidget>& row : m_rows)
            if (row == it.key()) row->setGeometry(it.value());
    }
    m_homes.clear();
    m_layout->invalidate();
    // Slots oldPos and oldPos + 1 both mean the row's present place, so neither is reported.
    if (!drop || oldPos < 0 || newIndex < 0 || newIndex == oldPos || newIndex == oldPos + 1) return;
    // The shift among shown rows is added to the caller's index: index 5 moved from slot 1 to slot
    // 3 reports (5, 7), and to slot 0 it reports (5, 4). The second number still counts the row in
    // its old place.
    if (m_onReorder) m_onReorder(index, index + (newIndex - oldPos));
}

}  // namespace vorlane
