#pragma once

#include "app/shell/SidebarHistoryEntry.h"
#include "ui/widgets/KeyedColumn.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorlane {

class HistoryTile;

// The history rows of the current destination, one HistoryTile per entry keyed "history-" + id,
// reused in place across updates. With a reorder callback the rows whose entries can be
// reordered drag by their icon; a move calls onReorder(old, new), new counted before the row is
// taken out.
class HistoryPanel : public QWidget {
    Q_OBJECT

public:
    struct Callbacks {
        std::function<void(QString)> onSelect;
        std::function<void(QString, QString)> onRename;  // null: no rename entry
        std::function<void(QString)> onDelete;
        std::function<void(QString)> onTogglePinned;
        std::function<void(QString)> onExport;
        std::function<void(int, int)> onReorder;  // null: no dragging
    };

    explicit HistoryPanel(QWidget* parent = nullptr);

    void setEntries(const QList<SidebarHistoryEntry>& entries, Callbacks callbacks);

    HistoryTile* row(const QString& id) const { return m_rows.row(id); }
    // The ids shown, in order.
    QStringList ids() const { return m_rows.keys(); }
    bool reorderable() const { return static_cast<bool>(m_callbacks.onReorder); }
    ReorderableColumn* column() const { return m_column; }

private:
    // What one row shows: its entry, its drag index and the menu entries offered.
    struct Line {
        SidebarHistoryEntry entry;
        std::optional<int> reorderIndex;
        bool offersPin = false;
        bool offersExport = false;
        bool offersRename = false;
        bool operator==(const Line&) const = default;
    };

    HistoryTile* makeRow(const SidebarHistoryEntry& entry);

    ReorderableColumn* m_column;
    Callbacks m_callbacks;
    KeyedColumn<Line, HistoryTile> m_rows;
};

}  // namespace vorlane
