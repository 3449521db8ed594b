#pragma once

#include "ui/widgets/KeyedRows.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace vorlane {

// A window of a long keyed list, on the keyed core: rows exist only for the items within the view
// and a margin above and below it (one view's height unless set), are reused by key while they
// stay in the window, and are placed one under the other, `spacing` apart, in the host's
// coordinates (or in the view's, for a host that is the viewport itself).
//
// Every item has a height at the current width: its row's own measure when it has a row, else
// the cached one (the last measure of its row at this width, or the estimate hook's), so the
// whole list's height is known before most rows were ever built. A cached height is dropped when
// the item for its key changes; built rows are measured again when asked (remeasureRows) or when
// their item changed, the others are not.
//
// Each pass keeps one item still on screen (the anchor: the first one reaching into the view):
// when heights above it change (an estimate replaced by a measure, older items arriving above),
// the view top moves with it; pinned to the end, the view keeps the end instead.
template <class Item, class Row>
class KeyedWindow {
public:
    struct Hooks {
        std::function<QString(const Item&)> key;
        // A new row, a child of the host.
        std::function<Row*(const Item&)> create;
        // Called after create and whenever the row's item changed.
        std::function<void(Row*, const Item&)> update;
        // A row that left the window; by default it is hidden and deleted later. A list that
        // keeps spare rows takes it back here and hands it out again from create.
        std::function<void(Row*)> remove;
        // A cheap height of an item that has no row, at `width`.
        std::function<int(const Item&, int width)> estimate;
        // The height of a built row at `width`; by default its height for width (or its size
        // hint) within its minimum and maximum.
        std::function<int(Row*, int width)> measure;
        // A row kept even outside the window (it holds the focus, say).
        std::function<bool(Row*)> keep;
    };

    KeyedWindow(Hooks hooks, int spacing)
        : m_hooks(std::move(hooks)),
          m_spacing(spacing),
          m_core({m_hooks.create, m_hooks.update, [this](Row* row) { dropRow(row); }}) {}

    // Replaces the list. Rows of items still in the window keep their widget after place(). The
    // window keeps a list of its own: holding the caller's would make the caller's next change
    // to one item copy the whole list.
    void setItems(const QList<Item>& items) {
        QStringList keys = KeyedReconcile<Item, Row>::keyedApart(
            KeyedReconcile<Item, Row>::keysOf(items, m_hooks.key));
        QHash<QString, int> index;
        index.reserve(keys.size());
        for (int i = 0; i < keys.size(); ++i) index.insert(keys.at(i), i);
        // A changed item loses its cached height; a gone key its cache entry.
        for (int i = 0; i < keys.size(); ++i) {
            const auto old = m_index.constFind(keys.at(i));
            if (old != m_index.cend() && !(m_items.at(*old) == items.at(i))) forget(keys.at(i));
        }
        for (auto it = m_cache.begin(); it != m_cache.end();) {
            if (index.contains(it.key()))
                ++it;
            else
                it = m_cache.erase(it);
        }
        QList<Item> own;
        own.reserve(items.size());
        for (const Item& item : items) own.append(item);
        m_items = std::move(own);
        m_keys = std::move(keys);
        m_index = std::move(index);
        m_heights.assign(size_t(m_items.size()), 0);
        m_known = false;
    }

    // One item changed in place: its row (when it has one) is updated and measured again at the
    // next place(). False when its key is not in the list.
    bool setItem(const Item& item) {
        const QString key = m_hooks.key(item);
        const auto it = m_index.constFind(key);
        if (it == m_index.cend()) return false;
        if (m_items.at(*it) == item) return true;
        m_items[*it] = item;
        forget(key);
        m_core.setItem(key, item);
        return true;
    }

    // The width rows are laid out at; a new one drops every cached height.
    void setWidth(int width) {
        if (width == m_width) return;
        m_width = width;
        m_known = false;
    }
    int width() const { return m_width; }
    // The margin above and below the view; negative for one view's height.
    void setMargin(int margin) { m_margin = margin; }
    // The space the view scrolls past the list's end (a padding below it): where a view pinned
    // to the end stops.
    void setSpaceAfter(int space) { m_after = space; }
    // Rows placed relative to the view top (the host is the viewport) rather than the list top.
    void setRowsInViewCoordinates(bool inView) { m_inView = inView; }

    // The built rows' heights may have changed (a row asked for a new layout): they are measured
    // again at the next place().
    void remeasureRows() {
        for (const QString& key : m_core.keys()) m_dirty.insert(key);
    }

    // Brings the rows in line with a view of `viewHeight` at `viewTop` in the list's coordinates
    // (a view that moved), or, without one, at the top that keeps the last pass's anchor where it
    // was on screen (the content changed). Returns the view top that does: the caller scrolls
    // there.
    int place(std::optional<int> viewTop, int viewHeight, bool pinEnd = false) {
        m_viewHeight = std::max(0, viewHeight);
        if (viewTop) {
            ensureHeights();
            setAnchorAt(*viewTop);
        }
        int top = 0;
        for (int pass = 0; pass < 4; ++pass) {
            const bool changed = ensureHeights();
            top = anchoredTop(pinEnd);
            if (pass > 0 && !changed) break;
            const int margin = m_margin < 0 ? m_viewHeight : m_margin;
            const auto [first, last] = range(top - margin, top + m_viewHeight + margin);
            reconcileWindow(first, last);
            setAnchorAt(top);
        }
        // The rows made by the last pass, measured.
        if (ensureHeights()) top = anchoredTop(pinEnd);
        m_viewTop = top;
        for (const QString& key : m_core.keys()) {
            const int i = m_index.value(key, -1);
            Row* row = m_core.row(key);
            if (i < 0 || !row) continue;
            const int y = m_tops.at(size_t(i)) - (m_inView ? top : 0);
            const QRect geometry(0, y, m_width, m_heights.at(size_t(i)));
            if (row->geometry() != geometry) row->setGeometry(geometry);
            if (row->isHidden()) row->show();
        }
        setAnchorAt(top);
        return top;
    }

    // The list's height: the items' heights and the spacing between them.
    int totalHeight() {
        ensureHeights();
        return m_total;
    }
    int count() const { return int(m_items.size()); }
    const QList<Item>& items() const { return m_items; }
    // Every item's key, in order.
    const QStringList& keys() const { return m_keys; }
    // The keys that have a row, in order.
    QStringList builtKeys() const {
        QStringList out = m_core.keys();
        std::sort(out.begin(), out.end(), [this](const QString& a, const QString& b) {
            return m_index.value(a) < m_index.value(b);
        });
        return out;
    }
    Row* row(const QString& key) const { return m_core.row(key); }
    int indexOf(const QString& key) const { return m_index.value(key, -1); }
    // An item's top and height in the list's coordinates (as of the last pass).
    int topOf(int index) {
        ensureHeights();
        return index >= 0 && index < count() ? m_tops.at(size_t(index)) : 0;
    }
    int heightOf(int index) {
        ensureHeights();
        return index >= 0 && index < count() ? m_heights.at(size_t(index)) : 0;
    }
    int viewTop() const { return m_viewTop; }
    // The row widgets created since the window was made.
    int created() const { return m_created; }

    static int rowHeight(QWidget* row, int width) {
        int h = row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
        if (h < 0) h = row->sizeHint().height();
        return std::clamp(h, row->minimumHeight(), row->maximumHeight());
    }

private:
    struct Cached {
        int width = -1;
        int height = 0;
    };

    void forget(const QString& key) {
        m_cache.remove(key);
        m_dirty.insert(key);
    }

    void dropRow(Row* row) {
        if (m_hooks.remove)
            m_hooks.remove(row);
        else
            KeyedReconcile<Item, Row>::dropRow(row);
    }

    int measure(Row* row) {
        return m_hooks.measure ? m_hooks.measure(row, m_width) : rowHeight(row, m_width);
    }

    // Every item's height and top; true when a height changed since the last call. After the
    // list or the width changed every item is looked at; otherwise only the items marked (a
    // changed item, a new or remeasured row), and the tops from the first that changed on, so a
    // streamed chunk at the end of a long list costs what it changed.
    bool ensureHeights() {
        if (m_known && m_dirty.isEmpty()) return false;
        if (m_known) {
            const int n = count();
            int from = n;
            for (const QString& key : std::as_const(m_dirty)) {
                const int i = m_index.value(key, -1);
                if (i < 0) continue;
                Cached& c = m_cache[key];
                if (Row* row = m_core.row(key)) {
                    if (row->width() != m_width) row->resize(m_width, row->height());
                    c = Cached{m_width, measure(row)};
                } else if (c.width != m_width) {
                    c = Cached{m_width, m_hooks.estimate(m_items.at(i), m_width)};
                }
                if (m_heights.at(size_t(i)) != c.height) {
                    m_heights[size_t(i)] = c.height;
                    from = std::min(from, i);
                }
            }
            m_dirty.clear();
            if (from == n) return false;
            int y = from > 0
                        ? m_tops.at(size_t(from - 1)) + m_heights.at(size_t(from - 1)) + m_spacing
                        : 0;
            for (int i = from; i < n; ++i) {
                m_tops[size_t(i)] = y;
                y += m_heights.at(size_t(i)) + (i + 1 < n ? m_spacing : 0);
            }
            m_total = y;
            return true;
        }
        bool changed = false;
        const int n = count();
        m_tops.resize(size_t(n));
        int y = 0;
        for (int i = 0; i < n; ++i) {
            const QString& key = m_keys.at(i);
            int h = 0;
            Cached& c = m_cache[key];
            Row* row = m_core.row(key);
            if (row && (c.width != m_width || m_dirty.contains(key))) {
                if (row->width() != m_width) row->resize(m_width, row->height());
                c = Cached{m_width, measure(row)};
            } else if (c.width != m_width) {
                c = Cached{m_width, m_hooks.estimate(m_items.at(i), m_width)};
            }
            h = c.height;
            if (m_heights.at(size_t(i)) != h) {
                m_heights[size_t(i)] = h;
                changed = true;
            }
            m_tops[size_t(i)] = y;
            y += h + (i + 1 < n ? m_spacing : 0);
        }
        m_total = y;
        m_dirty.clear();
        m_known = true;
        return changed;
    }

    // The first and last index whose span meets [from, to).
    std::pair<int, int> range(int from, int to) const {
        const int n = count();
        if (n == 0) return {0, -1};
        // The first item whose bottom (with the spacing after it) passes `from`.
        auto first = std::upper_bound(m_tops.begin(), m_tops.end(), from);
        int f = int(first - m_tops.begin()) - 1;
        f = std::clamp(f, 0, n - 1);
        auto last = std::lower_bound(m_tops.begin(), m_tops.end(), to);
        int l = int(last - m_tops.begin()) - 1;
        l = std::clamp(l, f, n - 1);
        return {f, l};
    }

    void reconcileWindow(int first, int last) {
        QStringList keys;
        QList<Item> items;
        const int n = last >= first ? last - first + 1 : 0;
        keys.reserve(n);
        items.reserve(n);
        for (int i = first; i <= last; ++i) {
            keys.append(m_keys.at(i));
            items.append(m_items.at(i));
        }
        // Rows kept outside the window stay.
        if (m_hooks.keep) {
            for (const QString& key : m_core.keys()) {
                const int i = m_index.value(key, -1);
                if (i >= 0 && (i < first || i > last) && m_hooks.keep(m_core.row(key))) {
                    keys.append(key);
                    items.append(m_items.at(i));
                }
            }
        }
        const QSet<QString> before(m_core.keys().cbegin(), m_core.keys().cend());
        m_core.reconcile(keys, items);
        for (const QString& key : m_core.keys()) {
            if (before.contains(key)) continue;
            ++m_created;
            Row* row = m_core.row(key);
            const int i = m_index.value(key);
            row->setGeometry(0, m_tops.at(size_t(i)) - (m_inView ? m_viewTop : 0), m_width,
                             std::max(1, m_heights.at(size_t(i))));
            row->show();
            m_dirty.insert(key);
        }
    }

    void setAnchorAt(int viewTop) {
        const int n = count();
        if (n == 0) {
            m_anchorKey.clear();
            return;
        }
        const auto [first, last] = range(viewTop, viewTop + 1);
        Q_UNUSED(last);
        m_anchorKey = m_keys.at(first);
        m_anchorOffset = m_tops.at(size_t(first)) - viewTop;
    }

    // Not clamped: the view may start above the list (a padding) and its caller clamps.
    int anchoredTop(bool pinEnd) const {
        if (pinEnd) return m_total + m_after - m_viewHeight;
        const auto it = m_index.constFind(m_anchorKey);
        return it != m_index.cend() ? m_tops.at(size_t(*it)) - m_anchorOffset : m_viewTop;
    }

    Hooks m_hooks;
    int m_spacing;
    KeyedReconcile<Item, Row> m_core;
    QList<Item> m_items;
    QStringList m_keys;
    QHash<QString, int> m_index;
    QHash<QString, Cached> m_cache;
    QSet<QString> m_dirty;
    std::vector<int> m_heights;
    std::vector<int> m_tops;
    int m_total = 0;
    bool m_known = false;
    int m_width = 0;
    int m_margin = -1;
    bool m_inView = false;
    int m_after = 0;
    int m_viewHeight = 0;
    int m_viewTop = 0;
    QString m_anchorKey;
    int m_anchorOffset = 0;
    int m_created = 0;
};

}  // namespace vorlane
