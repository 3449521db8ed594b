/*
 * Turns a list of history entries into keyed rows in a reorderable column and routes what the user
 * does on a row back to the panel's callbacks. setEntries() stores the callbacks first, then
 * builds one line per distinct id and hands the lines to the keyed column, which uses the
 * functions given in the constructor to make, fill and describe rows. The row actions hold an id
 * and a guarded panel pointer instead of a callback, so a reused row needs no rewiring when the
 * callbacks change.
 */
#include "app/shell/sidebar/HistoryPanel.h"

#include "app/shell/sidebar/HistoryTile.h"
#include "ui/widgets/ReorderableColumn.h"

#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

#include <utility>

namespace vorlane {

HistoryPanel::HistoryPanel(QWidget* parent)
    : QWidget(parent),
      m_column(new ReorderableColumn(this)),
      m_rows(m_column, {[](const Line& line) { return line.entry.id(); },
                        [this](const Line& line) { return makeRow(line.entry); },
                        [](HistoryTile* tile, const Line& line) {
                            tile->setEntry(line.entry, line.reorderIndex);
                            tile->setOffers(line.offersPin, line.offersExport, line.offersRename);
                        },
                        [](HistoryTile* tile) {
                            using Handle = KeyedColumn<Line, HistoryTile>::Handle;
                            // A row without a drag index yields an empty handle, so it offers the
                            // column nothing to drag by.
                            const std::optional<int> index = tile->reorderIndex();
                            return index ? Handle{tile->handle(), *index} : Handle{};
                        },
                        [](HistoryTile* tile) { tile->endSteps(); }}) {
    setObjectName(QStringLiteral("sidebar-history-panel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_column);
    const QPointer<HistoryPanel> self(this);
    m_column->setOnReorder([self](int oldIndex, int newIndex) {
        if (!self || !self->m_callbacks.onReorder) return;
        // The copy keeps the callable alive while it runs, even if it leads to setEntries()
        // replacing m_callbacks or to the panel being deleted.
        auto action = self->m_callbacks.onReorder;
        action(oldIndex, newIndex);
    });
}

HistoryTile* HistoryPanel::makeRow(const SidebarHistoryEntry& entry) {
    auto* tile = new HistoryTile(entry, m_column);
    // Every action reads the panel's callbacks of the moment and carries the id.
    const QPointer<HistoryPanel> self(this);
    // Captured by value: the id is also the row's key, so it stays right however often the entry
    // behind the row is updated.
    const QString id = entry.id();
    HistoryTile::Actions actions;
    actions.onTap = [self, id] {
        if (self && self->m_callbacks.onSelect) {
            auto action = self->m_callbacks.onSelect;
            action(id);
        }
    };
    actions.onRename = [self, id](const QString& title) {
        if (self && self->m_callbacks.onRename) {
            auto action = self->m_callbacks.onRename;
            action(id, title);
        }
    };
    actions.onDelete = [self, id] {
        if (self && self->m_callbacks.onDelete) {
            auto action = self->m_callbacks.onDelete;
            action(id);
        }
    };
    actions.onTogglePin = [self, id] {
        if (self && self->m_callbacks.onTogglePinned) {
            auto action = self->m_callbacks.onTogglePinned;
            action(id);
        }
    };
    actions.onExport = [self, id] {
        if (self && self->m_callbacks.onExport) {
            auto action = self->m_callbacks.onExport;
            action(id);
        }
    };
    tile->setActions(std::move(actions));
    return tile;
}

void HistoryPanel::setEntries(const QList<SidebarHistoryEntry>& entries, Callbacks callbacks) {
    m_callbacks = std::move(callbacks);
    const bool reorder = static_cast<bool>(m_callbacks.onReorder);
    QList<Line> lines;
    QSet<QString> seen;
    lines.reserve(entries.size());
    for (const SidebarHistoryEntry& entry : entries) {
        if (seen.contains(entry.id())) continue;  // a repeated id keeps its first row
        seen.insert(entry.id());
        // Counts the lines kept so far, not the input position: ids a, a, b give b index 1. An
        // entry that cannot be reordered still takes up a number, so the indices match the rows'
        // places in the column.
        const int index = int(lines.size());
        // Pin and export only where the entry allows them; rename only with its callback.
        lines.append(Line{
            entry, reorder && entry.canReorder() ? std::optional<int>(index) : std::nullopt,
            entry.canPin() && m_callbacks.onTogglePinned, entry.canExport() && m_callbacks.onExport,
            static_cast<bool>(m_callbacks.onRename)});
    }
    m_rows.setItems(lines);
}

}  // namespace vorlane
