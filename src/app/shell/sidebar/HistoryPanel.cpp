#include "app/shell/sidebar/HistoryPanel.h"

#include "app/shell/sidebar/HistoryTile.h"
#include "ui/widgets/ReorderableColumn.h"

#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

#include <utility>

namespace vorlane {

HistoryPanel::HistoryPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sidebar-history-panel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_column = new ReorderableColumn(this);
    layout->addWidget(m_column);
    const QPointer<HistoryPanel> self(this);
    m_column->setOnReorder([self](int oldIndex, int newIndex) {
        if (!self || !self->m_callbacks.onReorder) return;
        auto action = self->m_callbacks.onReorder;
        action(oldIndex, newIndex);
    });
}

HistoryTile* HistoryPanel::makeRow(const SidebarHistoryEntry& entry) {
    auto* tile = new HistoryTile(entry, m_column);
    // Every action reads the panel's callbacks of the moment and carries the id.
    const QPointer<HistoryPanel> self(this);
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
    QList<QWidget*> rows;
    QStringList order;
    QSet<QString> seen;
    rows.reserve(entries.size());
    for (const SidebarHistoryEntry& entry : entries) {
        if (seen.contains(entry.id())) continue;
        seen.insert(entry.id());
        HistoryTile* tile = m_rows.value(entry.id());
        if (!tile) {
            tile = makeRow(entry);
            m_rows.insert(entry.id(), tile);
        }
        const int index = int(rows.size());
        const std::optional<int> reorderIndex =
            reorder && entry.canReorder() ? std::optional<int>(index) : std::nullopt;
        tile->setEntry(entry, reorderIndex);
        // Pin and export only where the entry allows them; rename only with its callback.
        tile->setOffers(entry.canPin() && m_callbacks.onTogglePinned,
                        entry.canExport() && m_callbacks.onExport,
                        static_cast<bool>(m_callbacks.onRename));
        rows.append(tile);
        order.append(entry.id());
    }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (seen.contains(it.key())) {
            ++it;
            continue;
        }
        HistoryTile* tile = it.value();
        tile->endSteps();
        tile->hide();
        tile->deleteLater();  // it may be the widget whose event is running
        it = m_rows.erase(it);
    }
    m_column->setRows(rows);
    for (QWidget* row : rows) {
        auto* tile = static_cast<HistoryTile*>(row);
        if (tile->reorderIndex()) {
            m_column->setHandle(tile, tile->handle(), *tile->reorderIndex());
        } else {
            m_column->setHandle(tile, nullptr, -1);
        }
    }
    m_order = order;
}

}  // namespace vorlane
