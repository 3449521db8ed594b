#pragma once

#include "ui/widgets/KeyedWindow.h"
#include "ui/widgets/RowFocusWalk.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QList>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace vorlane {

// A long list of rows of one height in the viewport of a scroll area, on the windowed placement
// (KeyedWindow): rows exist only for the items in view and one row above and below it, stay with
// their item's key while they are in that window, and go to a pool of spare rows as they leave
// it, from which the next new key takes its row, so scrolling a long list makes no widget once
// the pool is full. The list starts `before` px below the content's top, its rows `spacing`
// apart. A row that holds the focus as it leaves gives it to the area rather than to whichever
// widget comes next. The area calls sync() when it resizes and place() when it scrolls, and
// focusNextPrev() from its focusNextPrevChild(): the keyboard walks every row, scrolling each
// into view as it is reached (RowFocusWalk).
template <class Item, class Row>
class WindowedRows {
public:
    struct Hooks {
        std::function<QString(const Item&)> key;
        // A new row, a child of `viewport`; asked for only when the pool is empty.
        std::function<Row*(QWidget* viewport)> make;
        // Called when a row takes an item and whenever its item changed.
        std::function<void(Row*, const Item&)> update;
        // Optional: a row that went to the pool, already hidden.
        std::function<void(Row*)> park;
    };

    WindowedRows(QAbstractScrollArea* area, Hooks hooks, int rowHeight, int spacing, int before = 0)
        : m_area(area),
          m_make(std::move(hooks.make)),
          m_park(std::move(hooks.park)),
          m_rowHeight(rowHeight),
          m_spacing(spacing),
          m_before(before) {
        typename KeyedWindow<Item, Row>::Hooks window;
        window.key = std::move(hooks.key);
        window.create = [this](const Item&) { return takeRow(); };
        window.update = std::move(hooks.update);
        window.remove = [this](Row* row) { putBack(row); };
        window.estimate = [this](const Item&, int) { return m_rowHeight; };
        window.measure = [this](Row*, int) { return m_rowHeight; };
        m_window = std::make_unique<KeyedWindow<Item, Row>>(std::move(window), spacing);
        m_window->setMargin(pitch());
        m_window->setRowsInViewCoordinates(true);
        RowFocusWalk::Hooks walk;
        walk.count = [this] { return count(); };
        walk.indexHolding = [this](const QWidget* w) { return indexHolding(w); };
        walk.reveal = [this](int index) -> QWidget* { return reveal(index); };
        walk.inView = [this] { return indexesInView(); };
        walk.pageRows = [this] { return std::max(1, m_area->viewport()->height() / pitch()); };
        m_walk = new RowFocusWalk(area, std::move(walk));
        m_area->setFocusPolicy(Qt::NoFocus);
    }
    WindowedRows(const WindowedRows&) = delete;
    WindowedRows& operator=(const WindowedRows&) = delete;

    // Replaces the list; rows of items still in view keep their widget.
    void setItems(const QList<Item>& items) {
        m_window->setItems(items);
        sync();
    }
    // One item changed in place: only its row (when it has one) is updated. False when its key
    // is not listed.
    bool setItem(const Item& item) { return m_window->setItem(item); }

    // The scroll range and the rows, after the list or the viewport's size changed.
    void sync() {
        const int h = m_area->viewport()->height();
        QScrollBar* bar = m_area->verticalScrollBar();
        bar->setPageStep(h);
        bar->setRange(0, std::max(0, contentHeight() - h));
        // Tab enters a list that has rows (and hands the focus to one of them).
        m_area->setFocusPolicy(count() > 0 ? Qt::TabFocus : Qt::NoFocus);
        place();
    }
    // Tab or Backtab from a row: see RowFocusWalk.
    bool focusNextPrev(bool next) { return m_walk->focusNextPrev(next); }
    // The index of the item whose row is or holds `widget`; -1 when none.
    int indexHolding(const QWidget* widget) const {
        for (const QString& key : m_window->builtKeys()) {
            Row* r = m_window->row(key);
            if (r == widget || r->isAncestorOf(widget)) return m_window->indexOf(key);
        }
        return -1;
    }
    // Scrolls the row of `index` wholly into view and returns it, built.
    Row* reveal(int index) {
        if (index < 0 || index >= count()) return nullptr;
        QScrollBar* bar = m_area->verticalScrollBar();
        const int h = m_area->viewport()->height();
        // The first row brings the space above the list along.
        const int top = index == 0 ? 0 : m_before + index * pitch();
        int value = bar->value();
        if (top < value) value = top;
        if (top + m_rowHeight > value + h) value = top + m_rowHeight - h;
        bar->setValue(std::clamp(value, bar->minimum(), bar->maximum()));
        place();
        return m_window->row(m_window->keys().at(index));
    }
    // The rows, after the view moved.
    void place() {
        m_window->setWidth(m_area->viewport()->width());
        m_window->place(m_area->verticalScrollBar()->value() - m_before,
                        m_area->viewport()->height());
    }

    int pitch() const { return m_rowHeight + m_spacing; }
    // The height of everything the area scrolls: the space before the list and its rows (none
    // for an empty list).
    int contentHeight() const {
        const int n = count();
        return n > 0 ? m_before + n * pitch() - m_spacing : 0;
    }
    int count() const { return m_window->count(); }
    const QList<Item>& items() const { return m_window->items(); }
    // The item of `key`, when listed.
    const Item* item(const QString& key) const {
        const int i = m_window->indexOf(key);
        return i < 0 ? nullptr : &m_window->items().at(i);
    }
    // The row showing `key`, when it is in the window.
    Row* row(const QString& key) const { return m_window->row(key); }
    // Row widgets alive: in the window or in the pool.
    int rowWidgets() const { return int(m_window->builtKeys().size() + m_spare.size()); }

    // The first and last index of the items that meet the view (last < first when none do).
    std::pair<int, int> indexesInView() const {
        const int n = count();
        const int top = m_area->verticalScrollBar()->value() - m_before;
        const int h = m_area->viewport()->height();
        if (n == 0 || h <= 0) return {0, -1};
        const int first = std::clamp(floorDiv(top, pitch()), 0, n - 1);
        const int last = std::clamp(floorDiv(top + h - 1, pitch()), 0, n - 1);
        return {first, last};
    }
    // The rows that meet the view, top to bottom.
    QList<Row*> visibleRows() const {
        QList<Row*> out;
        const int h = m_area->viewport()->height();
        for (const QString& key : m_window->builtKeys()) {
            Row* r = m_window->row(key);
            const QRect g = r->geometry();
            if (g.bottom() >= 0 && g.top() < h) out.append(r);
        }
        return out;
    }
    // The keys of those rows.
    QStringList visibleKeys() const {
        QStringList out;
        const int h = m_area->viewport()->height();
        for (const QString& key : m_window->builtKeys()) {
            const QRect g = m_window->row(key)->geometry();
            if (g.bottom() >= 0 && g.top() < h) out.append(key);
        }
        return out;
    }

private:
    static int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

    Row* takeRow() {
        if (!m_spare.isEmpty()) return m_spare.takeLast();
        Row* row = m_make(m_area->viewport());
        m_walk->watch(row);
        return row;
    }

    void putBack(Row* row) {
        const QWidget* focused = QApplication::focusWidget();
        if (focused && (focused == row || row->isAncestorOf(focused))) m_area->setFocus();
        row->hide();
        if (m_park) m_park(row);
        m_spare.append(row);
    }

    QAbstractScrollArea* m_area;
    std::function<Row*(QWidget*)> m_make;
    std::function<void(Row*)> m_park;
    int m_rowHeight;
    int m_spacing;
    int m_before;
    std::unique_ptr<KeyedWindow<Item, Row>> m_window;
    RowFocusWalk* m_walk = nullptr;
    QList<Row*> m_spare;
};

}  // namespace vorlane
