#pragma once

#include <QString>

#include <optional>

namespace vorlane {

// One row of the sidebar's history list; read-only once built. The row's key is "history-" + id.
class SidebarHistoryEntry {
public:
    SidebarHistoryEntry(QString id, QString title, bool selected, bool pinned, bool canPin,
                        bool canExport, bool canReorder);

    // A conversation row: pin and drag need the server's id; a pinned row is not dragged.
    static SidebarHistoryEntry forConversation(const QString& id, const QString& title, bool open,
                                               bool pinned, const std::optional<QString>& serverId);
    // An image or video job.
    static SidebarHistoryEntry forGenerationJob(const QString& id, const QString& title,
                                                bool active);
    // A music task, titled by its prompt or "音乐创作".
    static SidebarHistoryEntry forMusicTask(const QString& id, const QString& prompt,
                                            bool selected);

    const QString& id() const { return m_id; }
    const QString& title() const { return m_title; }
    bool selected() const { return m_selected; }
    bool pinned() const { return m_pinned; }
    bool canPin() const { return m_canPin; }
    bool canExport() const { return m_canExport; }
    bool canReorder() const { return m_canReorder; }
    QString key() const { return QStringLiteral("history-") + m_id; }

    bool operator==(const SidebarHistoryEntry&) const = default;

private:
    QString m_id;
    QString m_title;
    bool m_selected;
    bool m_pinned;
    bool m_canPin;
    bool m_canExport;
    bool m_canReorder;
};

}  // namespace vorlane
