/*
 * Turns left-button drags over scroll area viewports into scrolling, through a single event filter
 * on the application. A press on a viewport that draggableArea accepts is noted but passed on;
 * moves beyond the drag distance go to scrollBy and are eaten, as is the release that ends them.
 * The noted area, points and dragging flag belong to that one filter, so it follows one drag at a
 * time.
 */
#include "ui/widgets/DragScrolling.h"

#include "ui/widgets/SmoothScrollController.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>

namespace vorlane {

namespace {

// The scroll area whose viewport is `object`, when a drag may scroll it.
QAbstractScrollArea* draggableArea(QObject* object) {
    auto* viewport = qobject_cast<QWidget*>(object);
    if (!viewport) return nullptr;
    auto* area = qobject_cast<QAbstractScrollArea*>(viewport->parentWidget());
    // Being a child of a scroll area is not enough: the area has other children, such as the
    // holders of its scroll bars.
    if (!area || area->viewport() != viewport) return nullptr;
    if (qobject_cast<QTextEdit*>(area) || qobject_cast<QPlainTextEdit*>(area)) return nullptr;
    if (auto* view = qobject_cast<QAbstractItemView*>(area); view && view->dragEnabled()) {
        return nullptr;
    }
    return area;
}

void scrollAxis(QAbstractScrollArea* area, Qt::Orientation orientation, int delta) {
    if (delta == 0) return;
    if (SmoothScrollPosition* position = SmoothScrollPosition::of(area, orientation)) {
        position->applyUserDrag(delta);
        return;
    }
    QScrollBar* bar =
        orientation == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
    bar->setValue(bar->value() + delta);
}

}  // namespace

void DragScrolling::install() {
    static DragScrolling* filter = nullptr;
    // Before the application object exists the pointer stays null, so a later call can still
    // install the filter.
    if (filter || !qApp) return;
    filter = new DragScrolling(qApp);
    qApp->installEventFilter(filter);
}

bool DragScrolling::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            // Reaches a viewport only when no widget inside the area took the press.
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton) break;
            QAbstractScrollArea* area = draggableArea(watched);
            if (!area) break;
            m_area = area;
            m_pressed = m_last = e->globalPosition().toPoint();
            m_dragging = false;
            break;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            // Moves are matched to the noted area, not to `watched`. An area deleted during the
            // drag reads as null here and the move passes on.
            if (!m_area || !(e->buttons() & Qt::LeftButton)) break;
            const QPoint at = e->globalPosition().toPoint();
            if (!m_dragging) {
                // With a drag distance of 10, 6 right and 3 down add up to 9 and start nothing.
                // m_last stays at the press meanwhile, so the first scroll covers the whole way
                // from there.
                if ((at - m_pressed).manhattanLength() < QApplication::startDragDistance()) break;
                m_dragging = true;
            }
            // The content follows the pointer: moving up scrolls down.
            scrollBy(m_last - at);
            m_last = at;
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton || !m_area) break;
            const bool dragged = m_dragging;
            m_area.clear();
            m_dragging = false;
            // A drag is not a click on what lies under the pointer.
            if (dragged) return true;
            break;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void DragScrolling::scrollBy(QPoint delta) {
    scrollAxis(m_area, Qt::Vertical, delta.y());
    scrollAxis(m_area, Qt::Horizontal, delta.x());
}

}  // namespace vorlane
