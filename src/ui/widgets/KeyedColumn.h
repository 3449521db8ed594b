#pragma once

#include "ui/widgets/KeyedRows.h"
#include "ui/widgets/ReorderableColumn.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace vorlane {

// The keyed core placed in a ReorderableColumn: one row per key, handed to the column in the
// items' order, with each row's drag handle and index set anew after every setItems (a row that
// moved keeps its widget and gets its new index; a row without a handle is fixed). A row keeps
// its focus, hover, open menu and a drag in progress across every setItems.
template <class Item, class Row>
class KeyedColumn {
public:
    struct Handle {
        QWidget* widget = nullptr;  // null: the row does not drag
        int index = -1;
    };
    struct Hooks {
        std::function<QString(const Item&)> key;
        std::function<Row*(const Item&)> create;
        // Called after create and whenever the row's item changed.
        std::function<void(Row*, const Item&)> update;
        // The row's handle as its last update left it.
        std::function<Handle(Row*)> handle;
        // Optional: called for a row whose key is gone, before it is hidden and deleted later.
        std::function<void(Row*)> gone;
    };

    KeyedColumn(ReorderableColumn* column, Hooks hooks)
        : m_column(column),
          m_key(std::move(hooks.key)),
          m_handle(std::move(hooks.handle)),
          m_core({std::move(hooks.create), std::move(hooks.update),
                  [gone = std::move(hooks.gone)](Row* row) {
                      if (gone) gone(row);
                      KeyedReconcile<Item, Row>::dropRow(row);
                  }}) {}

    void setItems(const QList<Item>& items) {
        m_core.reconcile(items, m_key);
        const QList<Row*> ordered = m_core.rows();
        QList<QWidget*> rows;
        rows.reserve(ordered.size());
        for (Row* row : ordered) rows.append(row);
        // The column drops the gone rows (and their handles) and shows the new ones.
        if (rows != m_column->rows()) m_column->setRows(rows);
        for (Row* row : ordered) {
            const Handle handle = m_handle ? m_handle(row) : Handle{};
            m_column->setHandle(row, handle.widget, handle.widget ? handle.index : -1);
        }
    }

    Row* row(const QString& key) const { return m_core.row(key); }
    // The keys in the column's order.
    const QStringList& keys() const { return m_core.keys(); }
    int count() const { return m_core.count(); }

private:
    ReorderableColumn* m_column;
    std::function<QString(const Item&)> m_key;
    std::function<Handle(Row*)> m_handle;
    KeyedReconcile<Item, Row> m_core;
};

}  // namespace vorlane
