/*
 * Moves the keyboard focus by row index instead of along Qt's focus chain, which knows only the
 * rows that exist at the moment. Tab comes in through focusNextPrev(), while arrow and page keys,
 * focus arriving and new children come in through eventFilter(). Both ask the hooks for the index
 * that holds the focused widget, reveal that row and read its controls afresh. No row pointer is
 * kept between calls, so rows may be built and dropped in between.
 */
#include "ui/widgets/RowFocusWalk.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QChildEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace vorlane {

namespace {

bool takesTab(const QWidget* w) {
    // TabFocus is one bit of StrongFocus and WheelFocus too, so those pass the mask and click-only
    // controls do not. isVisible() also turns away a control whose parent is hidden.
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && !w->isHidden() &&
           w->isVisible();
}

// The row's own controls that Tab reaches, in the order they were made.
QList<QWidget*> stops(QWidget* row) {
    QList<QWidget*> out;
    if (takesTab(row)) out.append(row);
    for (QWidget* child : row->findChildren<QWidget*>()) {
        if (takesTab(child)) out.append(child);
    }
    return out;
}

// Keys a text input keeps for itself.
bool editsText(const QWidget* w) { return w->testAttribute(Qt::WA_InputMethodEnabled); }

}  // namespace

RowFocusWalk::RowFocusWalk(QAbstractScrollArea* area, Hooks hooks)
    : QObject(area), m_area(area), m_hooks(std::move(hooks)) {
    area->installEventFilter(this);
}

void RowFocusWalk::watch(QWidget* row) {
    row->installEventFilter(this);
    for (QWidget* child : row->findChildren<QWidget*>()) child->installEventFilter(this);
}

bool RowFocusWalk::focusNextPrev(bool next) {
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !m_area->isAncestorOf(focused)) return false;
    const int index = m_hooks.indexHolding(focused);
    if (index < 0) return false;
    QWidget* row = m_hooks.reveal(index);
    if (row) {
        const QList<QWidget*> own = stops(row);
        const int at = int(own.indexOf(focused));
        const int to = at + (next ? 1 : -1);
        // With three stops, Tab from place 1 goes to 2; from 2 it would go to 3, so the next row
        // is taken. A focused control that is not a stop gives -1 and also leaves the row.
        if (at >= 0 && to >= 0 && to < own.size()) {
            own.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    const int target = index + (next ? 1 : -1);
    if (target < 0 || target >= m_hooks.count()) return leave(next);
    focusRow(target, next ? 0 : -1);
    return true;
}

void RowFocusWalk::focusRow(int index, int place) {
    const int n = m_hooks.count();
    if (n <= 0) return;
    // Clamping needs n above 0, hence the check before it. A Page Down past the end lands on the
    // last row.
    index = std::clamp(index, 0, n - 1);
    QWidget* row = m_hooks.reveal(index);
    if (!row) return;
    const QList<QWidget*> own = stops(row);
    if (own.isEmpty()) return;
    // The row may hold fewer controls than the one left: place 2 in a row with two becomes 1.
    const int at = place < 0 ? int(own.size()) - 1 : std::min(place, int(own.size()) - 1);
    own.at(at)->setFocus(Qt::TabFocusReason);
}

bool RowFocusWalk::leave(bool next) {
    QWidget* w = m_area;
    for (int guard = 0; guard < 10000; ++guard) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        // The focus chain is a ring, so meeting the area again means nothing outside took the
        // focus.
        if (!w || w == m_area) return false;
        if (m_area->isAncestorOf(w)) continue;
        if (takesTab(w) && w->window() == m_area->window()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

bool RowFocusWalk::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    switch (event->type()) {
        case QEvent::ChildAdded:
            if (widget != m_area) {
                if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                    watch(child);
            }
            break;
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (widget == m_area) {
                // Tab into the list passes its focus to a row in view. The list also takes the
                // focus from a row that leaves the window while it is placed: that stays.
                if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason) break;
                // For rows 4 to 9 in view, Tab lands on the first control of 4 and Backtab on the
                // last of 9.
                const auto [first, last] = m_hooks.inView();
                if (m_hooks.count() <= 0) break;
                if (reason == Qt::BacktabFocusReason)
                    focusRow(last >= first ? last : m_hooks.count() - 1, -1);
                else
                    focusRow(last >= first ? first : 0, 0);
                break;
            }
            // Revealing here on a click could scroll the row away from under the pointer.
            if (reason == Qt::MouseFocusReason || reason == Qt::PopupFocusReason ||
                reason == Qt::ActiveWindowFocusReason)
                break;
            const int index = m_hooks.indexHolding(widget);
            if (index >= 0) m_hooks.reveal(index);
            break;
        }
        case QEvent::KeyPress: {
            if (widget == m_area || editsText(widget)) break;
            auto* key = static_cast<QKeyEvent*>(event);
            // Shift+Down or Ctrl+Page Up stays with the control. The keypad bit is let through, as
            // macOS sets it for arrow keys.
            if (key->modifiers() & ~Qt::KeypadModifier) break;
            int step = 0;
            switch (key->key()) {
                case Qt::Key_Up:
                    step = -1;
                    break;
                case Qt::Key_Down:
                    step = 1;
                    break;
                case Qt::Key_PageUp:
                    step = -std::max(1, m_hooks.pageRows());
                    break;
                case Qt::Key_PageDown:
                    step = std::max(1, m_hooks.pageRows());
                    break;
                default:
                    break;
            }
            if (step == 0) break;
            const int index = m_hooks.indexHolding(widget);
            if (index < 0) break;
            int place = 0;
            // A widget that is no stop itself gives -1, which counts as place 0.
            if (QWidget* row = m_hooks.reveal(index))
                place = std::max(0, int(stops(row).indexOf(widget)));
            focusRow(index + step, place);
            return true;
        }
        default:
            break;
    }
    return false;
}

}  // namespace vorlane
