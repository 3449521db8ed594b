#pragma once

#include <QObject>

#include <functional>

class QAbstractScrollArea;
class QWidget;

namespace vorlane {

// Walks the keyboard focus through a scrolling list whose rows exist only near the view (a
// windowed list): Tab and Backtab visit a row's own controls and then the next or previous row's,
// which is scrolled into view and built first; Up and Down move to the row above or below (to the
// control at the same place in it), Page Up and Page Down a page of rows. Tab into the list lands
// on the first row in view (Backtab on the last), and from its first or last row the focus leaves
// the list for the widget before or after it. A row that takes the focus from the keyboard is
// scrolled wholly into view. The list calls focusNextPrev() from its focusNextPrevChild(), and
// watch() for every row it makes.
class RowFocusWalk : public QObject {
public:
    struct Hooks {
        // Rows in the list.
        std::function<int()> count;
        // The index of the row that is or holds `widget`; -1 when none does.
        std::function<int(const QWidget* widget)> indexHolding;
        // Scrolls the row of `index` wholly into view, builds it and returns it.
        std::function<QWidget*(int index)> reveal;
        // The first and last index of the rows that meet the view (last < first when none do).
        std::function<std::pair<int, int>()> inView;
        // Rows a page holds.
        std::function<int()> pageRows;
    };

    RowFocusWalk(QAbstractScrollArea* area, Hooks hooks);

    // A new row (or a control added to one): its keys and focus are watched, its controls'
    // too.
    void watch(QWidget* row);
    // Tab (next) or Backtab within the list; false when the focus is not in it.
    bool focusNextPrev(bool next);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Moves to row `index` (clamped), to the control at `place` in it (the last one for -1).
    void focusRow(int index, int place);
    // The widget outside the list before or after it in the focus chain.
    bool leave(bool next);

    QAbstractScrollArea* m_area;
    Hooks m_hooks;
};

}  // namespace vorlane
