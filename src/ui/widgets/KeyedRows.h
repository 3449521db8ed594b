#pragma once

#include <QBoxLayout>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace vorlane {

// The keyed core of every keyed list: one row per key, created for a new key, updated only when
// its item changed (by ==), removed when its key is gone, and the keys in the items' order. Where
// the rows go is the placement's business (a box, a flow, a reorderable column, a window of a long
// list); it reads keys() and row() after each reconcile.
template <class Item, class Row>
class KeyedReconcile {
public:
    struct Hooks {
        std::function<Row*(const Item&)> create;
        // Called after create and whenever the row's item changed.
        std::function<void(Row*, const Item&)> update;
        // A row whose key is gone; by default it is hidden and deleted later (it may be the
        // widget whose event is running). A placement may keep it for reuse instead.
        std::function<void(Row*)> remove;
    };

    explicit KeyedReconcile(Hooks hooks) : m_hooks(std::move(hooks)) {}

    // `keys` and `items` run in parallel. A key given twice keeps its first row; the later items
    // with it are skipped (see keyedApart for lists that show every one).
    void reconcile(const QStringList& keys, const QList<Item>& items) {
        QSet<QString> seen;
        seen.reserve(keys.size());
        QStringList order;
        QList<qsizetype> at;
        order.reserve(keys.size());
        at.reserve(keys.size());
        for (qsizetype i = 0; i < keys.size() && i < items.size(); ++i) {
            if (seen.contains(keys.at(i))) continue;
            seen.insert(keys.at(i));
            order.append(keys.at(i));
            at.append(i);
        }
        // The gone rows first, so that a placement that keeps them can hand them out again.
        for (auto it = m_rows.begin(); it != m_rows.end();) {
            if (seen.contains(it.key())) {
                ++it;
                continue;
            }
            Row* row = it->row;
            it = m_rows.erase(it);
            if (m_hooks.remove)
                m_hooks.remove(row);
            else
                dropRow(row);
        }
        for (qsizetype n = 0; n < order.size(); ++n) {
            const Item& item = items.at(at.at(n));
            auto it = m_rows.find(order.at(n));
            if (it == m_rows.end()) {
                Row* row = m_hooks.create(item);
                m_rows.insert(order.at(n), Entry{row, item});
                if (m_hooks.update) m_hooks.update(row, item);
            } else if (!(it->item == item)) {
                it->item = item;
                if (m_hooks.update) m_hooks.update(it->row, item);
            }
        }
        m_order = std::move(order);
    }

    // The same, each item keyed by `key`.
    void reconcile(const QList<Item>& items, const std::function<QString(const Item&)>& key) {
        reconcile(keysOf(items, key), items);
    }

    // The row of `key`, updated when its item changed; the order stays. False (nothing done)
    // when the key has no row.
    bool setItem(const QString& key, const Item& item) {
        const auto it = m_rows.find(key);
        if (it == m_rows.end()) return false;
        if (!(it->item == item)) {
            it->item = item;
            if (m_hooks.update) m_hooks.update(it->row, item);
        }
        return true;
    }

    Row* row(const QString& key) const {
        const auto it = m_rows.constFind(key);
        return it == m_rows.cend() ? nullptr : it->row;
    }
    bool contains(const QString& key) const { return m_rows.contains(key); }
    // The keys in the items' order.
    const QStringList& keys() const { return m_order; }
    // The rows in the items' order.
    QList<Row*> rows() const {
        QList<Row*> out;
        out.reserve(m_order.size());
        for (const QString& key : m_order) out.append(row(key));
        return out;
    }
    int count() const { return int(m_order.size()); }

    static QStringList keysOf(const QList<Item>& items,
                              const std::function<QString(const Item&)>& key) {
        QStringList keys;
        keys.reserve(items.size());
        for (const Item& item : items) keys.append(key(item));
        return keys;
    }
    // What becomes of a gone row unless a placement keeps it: hidden and deleted later (it may
    // be the widget whose event is running).
    static void dropRow(QWidget* row) {
        row->hide();
        row->deleteLater();
    }

    // The keys with every repeat keyed apart: the second "a" becomes "a#1", the third "a#2".
    static QStringList keyedApart(const QStringList& keys) {
        QStringList out;
        out.reserve(keys.size());
        QHash<QString, int> seen;
        for (const QString& key : keys) {
            const int n = seen[key]++;
            out.append(n == 0 ? key : key + u'#' + QString::number(n));
        }
        return out;
    }

private:
    // An item need not have a default value.
    struct Entry {
        Row* row = nullptr;
        Item item;
    };
    Hooks m_hooks;
    QHash<QString, Entry> m_rows;
    QStringList m_order;
};

// Keeps one child widget per key in a box layout, from `firstIndex` on: the keyed core places its
// rows in the items' order. A row keeps its focus, hover and typed text across every setItems.
template <class Item, class Row>
class KeyedRows {
public:
    struct Hooks {
        std::function<QString(const Item&)> key;
        // A new row; the helper puts it into the layout.
        std::function<Row*(const Item&)> create;
        // Called after create and whenever the row's item changed.
        std::function<void(Row*, const Item&)> update;
    };

    KeyedRows(QBoxLayout* layout, Hooks hooks, int firstIndex = 0)
        : m_layout(layout),
          m_key(std::move(hooks.key)),
          m_firstIndex(firstIndex),
          m_core({std::move(hooks.create), std::move(hooks.update), [this](Row* row) {
                      m_layout->removeWidget(row);
                      KeyedReconcile<Item, Row>::dropRow(row);
                  }}) {}

    void setItems(const QList<Item>& items) {
        m_core.reconcile(items, m_key);
        const QStringList& order = m_core.keys();
        for (int i = 0; i < order.size(); ++i) {
            Row* row = m_core.row(order.at(i));
            // A row in its place is the widget at its index (a look-up, not a search).
            QLayoutItem* at = m_layout->itemAt(m_firstIndex + i);
            if (!at || at->widget() != row) {
                m_layout->removeWidget(row);
                m_layout->insertWidget(m_firstIndex + i, row);
            }
        }
    }

    // The row of one item whose key has a row, updated when its item changed; the order stays.
    // False (nothing done) when the key has no row.
    bool setItem(const Item& item) { return m_core.setItem(m_key(item), item); }

    Row* row(const QString& key) const { return m_core.row(key); }
    // The keys in the layout's order.
    QStringList keys() const { return m_core.keys(); }
    int count() const { return m_core.count(); }

private:
    QBoxLayout* m_layout;
    std::function<QString(const Item&)> m_key;
    int m_firstIndex;
    KeyedReconcile<Item, Row> m_core;
};

}  // namespace vorlane
