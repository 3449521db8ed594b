/*
 * Builds the sidebar's history rows as plain values. Each factory translates its own kind of item
 * into the same set of flags, so a finished row says what it allows and not what it was made from.
 */
#include "app/shell/SidebarHistoryEntry.h"

#include <utility>

namespace vorlane {

SidebarHistoryEntry::SidebarHistoryEntry(QString id, QString title, bool selected, bool pinned,
                                         bool canPin, bool canExport, bool canReorder)
    : m_id(std::move(id)),
      m_title(std::move(title)),
      m_selected(selected),
      m_pinned(pinned),
      m_canPin(canPin),
      m_canExport(canExport),
      m_canReorder(canReorder) {}

SidebarHistoryEntry SidebarHistoryEntry::forConversation(const QString& id, const QString& title,
                                                         bool open, bool pinned,
                                                         const std::optional<QString>& serverId) {
    // A missing and an empty server id count alike: such a row can be neither pinned nor dragged,
    // yet it can still be exported.
    const bool onServer = serverId && !serverId->isEmpty();
    return {id, title, open, pinned, onServer, true, !pinned && onServer};
}

SidebarHistoryEntry SidebarHistoryEntry::forGenerationJob(const QString& id, const QString& title,
                                                          bool active) {
    // The four false values are pinned, canPin, canExport and canReorder, in that order.
    return {id, title, active, false, false, false, false};
}

SidebarHistoryEntry SidebarHistoryEntry::forMusicTask(const QString& id, const QString& prompt,
                                                      bool selected) {
    return {
        id,   prompt.isEmpty() ? QStringLiteral("音乐创作") : prompt, selected, false, false, false,
        false};
}

}  // namespace vorlane
