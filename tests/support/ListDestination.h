#pragma once

#include "app/destinations/ChatDestination.h"
#include "app/destinations/StudioDestinations.h"
#include "app/shell/Destination.h"
#include "ui/widgets/WorkspaceHeader.h"

#include <memory>
#include <utility>

namespace vorlane::test {

// A destination whose history rows and text are given by hand; its operations do nothing, and its
// page is a header with its label. Conversations are renamed, dragged and exported; music tasks
// are not renamed.
class ListDestination final : public Destination {
public:
    explicit ListDestination(AppDestination id = AppDestination::chat, DestinationTile tile = {})
        : Destination(id, std::move(tile)) {}

    void setEntries(QList<SidebarHistoryEntry> entries) {
        m_entries = std::move(entries);
        refresh();
    }
    // A setting of `text` (none: its reset).
    void setMessage(const std::optional<QString>& text) {
        if (text)
            m_message = *text;
        else
            m_message.reset();
        refresh();
    }
    bool renamesHistory() const override { return id() != AppDestination::musicEmployee; }
    bool reordersHistory() const override { return id() == AppDestination::chat; }
    bool exportsHistory() const override { return id() == AppDestination::chat; }
    WorkspacePage* createPage(const PageShell& shell) override {
        auto* page = new WorkspacePage(shell.toggleSidebar, shell.sidebarOpen);
        page->setObjectName(QStringLiteral("list-destination-page"));
        page->header()->setTitle(label());
        page->setShell(shell.sidebarOpen, shell.casting);
        return page;
    }

protected:
    QList<SidebarHistoryEntry> readEntries() const override { return m_entries; }
    DestinationText readMessage() const override { return m_message; }

private:
    QList<SidebarHistoryEntry> m_entries;
    SetText m_message;
};

// The program's seven destinations as list destinations with their real tiles, for a sidebar
// without controllers.
inline std::unique_ptr<Destinations> listDestinations() {
    auto all = std::make_unique<Destinations>();
    const auto add = [&](AppDestination id, DestinationTile tile) {
        all->add(std::make_unique<ListDestination>(id, std::move(tile)));
    };
    add(AppDestination::chat, ChatDestination::sidebarTile());
    add(AppDestination::imageEmployee, GenerationDestination::sidebarTile(GenerationKind::image));
    add(AppDestination::videoEmployee, GenerationDestination::sidebarTile(GenerationKind::video));
    add(AppDestination::musicEmployee, MusicDestination::sidebarTile());
    add(AppDestination::pptEmployee, PptDestination::sidebarTile());
    add(AppDestination::downloadManager, DownloadsDestination::sidebarTile());
    add(AppDestination::projectDocument, ProjectsDestination::sidebarTile());
    return all;
}

}  // namespace vorlane::test
