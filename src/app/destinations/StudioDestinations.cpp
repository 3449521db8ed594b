/*
 * Connects the generation, music, presentation, download and project controllers to the sidebar
 * and to their workspaces. Each constructor here subscribes refresh() to its controller's changed
 * signal and then reads once, so rows and messages follow the controller and no copy is edited
 * here. User actions go the other way, straight to the controller, with spawn() for those that are
 * coroutines. The controllers are held by reference and must outlive the destinations. Pages are
 * created without a parent and handed to the caller as raw pointers.
 */
#include "app/destinations/StudioDestinations.h"

#include "core/async/Spawn.h"
#include "features/chat/application/ChatController.h"
#include "features/downloads/application/DownloadController.h"
#include "features/downloads/presentation/DownloadWorkspace.h"
#include "features/employees/application/GenerationController.h"
#include "features/employees/presentation/GenerationWorkspace.h"
#include "features/music/application/MusicController.h"
#include "features/music/presentation/MusicWorkspace.h"
#include "features/ppt/application/PptController.h"
#include "features/ppt/presentation/PptWorkspace.h"
#include "features/projects/application/ProjectController.h"
#include "features/projects/presentation/ProjectWorkspace.h"

#include <QPointer>

namespace vorlane {

// One class serves both kinds. The two instances made for the window listen to the same
// controller, so a change to an image job refreshes the video destination too. The kind is passed
// to sidebarTile() as an argument because the base is built before m_kind is set.
GenerationDestination::GenerationDestination(GenerationController& controller, GenerationKind kind,
                                             DownloadController* downloads)
    : Destination(kind == GenerationKind::image ? AppDestination::imageEmployee
                                                : AppDestination::videoEmployee,
                  sidebarTile(kind)),
      m_controller(controller),
      m_kind(kind),
      m_downloads(downloads) {
    connect(&controller, &GenerationController::changed, this, &GenerationDestination::refresh);
    // Called from the body, when the members that the readers use are set; the base constructor
    // could not reach these overrides.
    refresh();
}

// Static, so that it can run before the object exists. A kind other than image gets the video
// picture, key and number.
DestinationTile GenerationDestination::sidebarTile(GenerationKind kind) {
    const bool image = kind == GenerationKind::image;
    return {DestinationTile::Group::employees,
            image ? QStringLiteral("assets/images/original/g_image.png")
                  : QStringLiteral("assets/images/original/g_video.png"),
            GenerationWorkspace::title(kind),
            image ? QStringLiteral("employee-tile-image") : QStringLiteral("employee-tile-video"),
            image ? 1 : 2};
}

// The active job is looked up per kind, so an image job never marks a video row. Without an active
// job no row is marked, even if a job's id is empty.
QList<SidebarHistoryEntry> GenerationDestination::readEntries() const {
    QList<SidebarHistoryEntry> entries;
    const std::optional<QString> active = m_controller.activeJobIdFor(m_kind);
    for (const GenerationJob& job : m_controller.jobsFor(m_kind))
        entries << SidebarHistoryEntry::forGenerationJob(job.id, job.title,
                                                         active && *active == job.id);
    return entries;
}

DestinationText GenerationDestination::readMessage() const { return m_controller.errorText(); }

// The kind goes with each call because the shared controller keeps its jobs by kind.
void GenerationDestination::selectHistory(const QString& id) { m_controller.selectJob(m_kind, id); }

void GenerationDestination::renameHistory(const QString& id, const QString& title) {
    m_controller.renameJob(m_kind, id, title);
}

// Returns before the deletion is done. The row stays until the controller reports a change and the
// entries are read again.
void GenerationDestination::deleteHistory(const QString& id) {
    spawn(m_controller.deleteJob(m_kind, id));
}

void GenerationDestination::enter() { m_controller.showEditor(m_kind); }

WorkspacePage* GenerationDestination::createPage(const PageShell& shell) {
    // The download controller is optional here: without one the workspace gets a null download
    // service.
    auto* page = new GenerationWorkspace(m_kind, &m_controller,
                                         m_downloads ? &m_downloads->downloadService() : nullptr,
                                         shell.toggleSidebar, shell.sidebarOpen);
    // The constructor is not given the casting state, so it is set before the page is handed over.
    page->setShell(shell.sidebarOpen, shell.casting);
    return page;
}

// Takes the download service itself, not the download controller. The reference is kept for the
// pages made later, so the service must live as long as this destination.
MusicDestination::MusicDestination(MusicController& controller, FileDownloadService& downloads)
    : Destination(AppDestination::musicEmployee, sidebarTile()),
      m_controller(controller),
      m_downloads(downloads) {
    connect(&controller, &MusicController::changed, this, &MusicDestination::refresh);
    refresh();
}

DestinationTile MusicDestination::sidebarTile() {
    return {DestinationTile::Group::employees, QStringLiteral("assets/images/original/g_music.png"),
            MusicWorkspace::title(), QStringLiteral("employee-tile-music"), 3};
}

// A task's prompt serves as its row's text. The selection is compared only when there is one, so
// an empty selection marks nothing.
QList<SidebarHistoryEntry> MusicDestination::readEntries() const {
    QList<SidebarHistoryEntry> entries;
    const std::optional<QString> selected = m_controller.selectedTaskId();
    for (const MusicHistoryDto& task : m_controller.history())
        entries << SidebarHistoryEntry::forMusicTask(task.taskId, task.prompt,
                                                     selected && *selected == task.taskId);
    return entries;
}

DestinationText MusicDestination::readMessage() const { return m_controller.errorText(); }

void MusicDestination::selectHistory(const QString& id) { m_controller.selectHistory(id); }

// The id is only borrowed for this call, while the deletion may go on after it returns.
void MusicDestination::deleteHistory(const QString& id) { spawn(m_controller.deleteHistory(id)); }

void MusicDestination::enter() { m_controller.showEditor(); }

WorkspacePage* MusicDestination::createPage(const PageShell& shell) {
    auto* page =
        new MusicWorkspace(&m_controller, &m_downloads, shell.toggleSidebar, shell.sidebarOpen);
    page->setShell(shell.sidebarOpen, shell.casting);
    return page;
}

// Keeps the whole download controller but asks it for its service only when a page is created.
PptDestination::PptDestination(PptController& controller, DownloadController& downloads)
    : Destination(AppDestination::pptEmployee, sidebarTile()),
      m_controller(controller),
      m_downloads(downloads) {
    connect(&controller, &PptController::changed, this, &PptDestination::refresh);
    refresh();
}

DestinationTile PptDestination::sidebarTile() {
    return {DestinationTile::Group::employees, QStringLiteral("assets/images/original/g_ppt.png"),
            PptWorkspace::title(), QStringLiteral("employee-tile-ppt"), 4};
}

DestinationText PptDestination::readMessage() const { return m_controller.errorText(); }

void PptDestination::enter() { m_controller.showEditor(); }

// The page gets pointers to the controller and the service, not ownership, so both must outlive
// it.
WorkspacePage* PptDestination::createPage(const PageShell& shell) {
    auto* page = new PptWorkspace(&m_controller, &m_downloads.downloadService(),
                                  shell.toggleSidebar, shell.sidebarOpen);
    page->setShell(shell.sidebarOpen, shell.casting);
    return page;
}

// The download controller is this page's own subject here, whereas the other destinations use it
// for its file service.
DownloadsDestination::DownloadsDestination(DownloadController& controller)
    : Destination(AppDestination::downloadManager, sidebarTile()), m_controller(controller) {
    connect(&controller, &DownloadController::changed, this, &DownloadsDestination::refresh);
    refresh();
}

DestinationTile DownloadsDestination::sidebarTile() {
    return {DestinationTile::Group::alone, QStringLiteral("assets/images/original/download.png"),
            DownloadWorkspace::title(), QStringLiteral("sidebar-downloads"), 5};
}

DestinationText DownloadsDestination::readMessage() const { return m_controller.errorText(); }

// Every entry starts a new load without waiting for it, so the page can show the rows already held
// until the controller reports a change.
void DownloadsDestination::enter() { spawn(m_controller.load()); }

WorkspacePage* DownloadsDestination::createPage(const PageShell& shell) {
    auto* page = new DownloadWorkspace(&m_controller, shell.toggleSidebar, shell.sidebarOpen);
    page->setShell(shell.sidebarOpen, shell.casting);
    return page;
}

// Listens to the projects only. The chat controller is kept for opening a project's conversation
// from the page, and its changes do not refresh this destination.
ProjectsDestination::ProjectsDestination(ProjectController& controller, ChatController& chat)
    : Destination(AppDestination::projectDocument, sidebarTile()),
      m_controller(controller),
      m_chat(chat) {
    connect(&controller, &ProjectController::changed, this, &ProjectsDestination::refresh);
    refresh();
}

DestinationTile ProjectsDestination::sidebarTile() {
    return {DestinationTile::Group::projects,
            QStringLiteral("assets/images/original/ic_folder2.png"), ProjectWorkspace::title(),
            QStringLiteral("project-panel"), 6};
}

DestinationText ProjectsDestination::readMessage() const { return m_controller.errorText(); }

WorkspacePage* ProjectsDestination::createPage(const PageShell& shell) {
    // The callback is stored in the page and may run after the chat controller is gone, in which
    // case choosing a conversation does nothing. It captures the guarded pointer by value and not
    // this destination, so it does not depend on the destination's lifetime.
    const QPointer<ChatController> chat(&m_chat);
    auto* page = new ProjectWorkspace(
        &m_controller, shell.toggleSidebar, shell.sidebarOpen, [chat](ProjectSessionItem item) {
            // The conversation is opened by its assistant type and id together with the title, all
            // taken from the item, so it need not be among the chat destination's rows.
            if (chat)
                chat->transcript().openProjectHistory(item.assistantType, item.conversationId,
                                                      item.title);
        });
    page->setShell(shell.sidebarOpen, shell.casting);
    return page;
}

}  // namespace vorlane
