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

// Keeps one child widget per key in a box layout, from `firstIndex` on: rows are created for new
// keys, moved into the items' order, updated only when their item changed (by ==) and removed
// when their key is gone. A row keeps its focus, hover and typed text across every setItems.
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
        : m_layout(layout), m_hooks(std::move(hooks)), m_firstIndex(firstIndex) {}

    void setItems(const QList<Item>& items) {
        QSet<QString> seen;
        QStringList order;
        for (const Item& item : items) {
            const QString key = m_hooks.key(item);
            if (seen.contains(key)) continue;  // a repeated key keeps its first row
            seen.insert(key);
            order.append(key);
            auto it = m_rows.find(key);
            if (it == m_rows.end()) {
                Row* row = m_hooks.create(item);
                m_rows.insert(key, Entry{row, item});
                if (m_hooks.update) m_hooks.update(row, item);
            } else if (!(it->item == item)) {
                it->item = item;
                if (m_hooks.update) m_hooks.update(it->row, item);
            }
        }
        for (auto it = m_rows.begin(); it != m_rows.end();) {
            if (seen.contains(it.key())) {
                ++it;
                continue;
            }
            Row* row = it->row;
            m_layout->removeWidget(row);
            row->hide();
            row->deleteLater();  // it may be the widget whose event is running
            it = m_rows.erase(it);
        }
        for (int i = 0; i < order.size(); ++i) {
            Row* row = m_rows.value(order.at(i)).row;
            // A row in its place is the widget at its index (a look-up, not a search).
            QLayoutItem* at = m_layout->itemAt(m_firstIndex + i);
            if (!at || at->widget() != row) {
                m_layout->removeWidget(row);
                m_layout->insertWidget(m_firstIndex + i, row);
            }
        }
        m_order = order;
    }

    // The row of one item whose key has a row, updated when its item changed; the order stays.
    // False (nothing done) when the key has no row.
    bool setItem(const Item& item) {
        const auto it = m_rows.find(m_hooks.key(item));
        if (it == m_rows.end()) return false;
        if (!(it->item == item)) {
            it->item = item;
            if (m_hooks.update) m_hooks.update(it->row, item);
        }
        return true;
    }

    Row* row(const QString& key) const { return m_rows.value(key).row; }
    // The keys in the layout's order.
    QStringList keys() const { return m_order; }
    int count() const { return int(m_order.size()); }

private:
    struct Entry {
        Row* row = nullptr;
        Item item{};
    };
    QBoxLayout* m_layout;
    Hooks m_hooks;
    int m_firstIndex;
    QHash<QString, Entry> m_rows;
    QStringList m_order;
};

}  // namespace vorlane
