#pragma once

#include "app/shell/Destination.h"

namespace vorlane {

class ChatController;
class DownloadController;

// The conversations: their rows (open, pinned, dragged by the server's order), the chat
// workspace, and exports through the download list.
class ChatDestination final : public Destination {
    Q_OBJECT

public:
    ChatDestination(ChatController& chat, DownloadController& downloads);
    // The advisor panel's heading.
    static DestinationTile sidebarTile();

    bool renamesHistory() const override { return true; }
    bool reordersHistory() const override { return true; }
    bool exportsHistory() const override { return true; }
    void selectHistory(const QString& id) override;
    void renameHistory(const QString& id, const QString& title) override;
    void deleteHistory(const QString& id) override;
    void togglePinned(const QString& id) override;
    void reorderHistory(int from, int to) override;
    QCoro::Task<> exportHistory(QString id, QWidget* window) override;
    bool speaksEverywhere() const override { return true; }
    // A notice shows once: it does not come back when an error before it clears.
    void messageShown() override;

    WorkspacePage* createPage(const PageShell& shell) override;

protected:
    QList<SidebarHistoryEntry> readEntries() const override;
    DestinationText readMessage() const override;

private:
    ChatController& m_chat;
    DownloadController& m_downloads;
    // The notice as last read, and whether the window showed it.
    mutable std::optional<QString> m_notice;
    bool m_noticeShown = false;
};

}  // namespace vorlane
