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

GenerationDestination::GenerationDestination(GenerationController& controller, GenerationKind kind,
                                             DownloadController* downloads)
    : Destination(
          kind == GenerationKind::image ? AppDestination::imageEmployee
                                        : AppDestination::videoEmployee,
          kind == GenerationKind::image ? QStringLiteral("图片员工") : QStringLiteral("视频员工")),
      m_controller(controller),
      m_kind(kind),
      m_downloads(downloads) {
    connect(&controller, &GenerationController::changed, this, &GenerationDestination::refresh);
    refresh();
}

QList<SidebarHistoryEntry> GenerationDestination::readEntries() const {
    QList<SidebarHistoryEntry> entries;
    const std::optional<QString> active = m_controller.activeJobIdFor(m_kind);
    for (const GenerationJob& job : m_controller.jobsFor(m_kind))
        entries << SidebarHistoryEntry::forGenerationJob(job.id, job.title,
                                                         active && *active == job.id);
    return entries;
}

std::optional<QString> GenerationDestination::readMessage() const {
    return m_controller.errorMessage();
}

void GenerationDestination::selectHistory(const QString& id) { m_controller.selectJob(m_kind, id); }

void GenerationDestination::renameHistory(const QString& id, const QString& title) {
    m_controller.renameJob(m_kind, id, title);
}

void GenerationDestination::deleteHistory(const QString& id) {
    spawn(m_controller.deleteJob(m_kind, id));
}

void GenerationDestination::enter() { m_controller.showEditor(m_kind); }

QWidget* GenerationDestination::createPage(const PageShell& shell) {
    auto* page = new GenerationWorkspace(m_kind, &m_controller,
                                         m_downloads ? &m_downloads->downloadService() : nullptr,
                                         shell.toggleSidebar, shell.sidebarOpen);
    page->setShell(shell.sidebarOpen, shell.casting);
    return page;
}

void GenerationDestination::setPageShell(QWidget* page, const PageShell& shell) {
    if (auto* workspace = qobject_cast<GenerationWorkspace*>(page))
        workspace->setShell(shell.sidebarOpen, shell.casting);
}

MusicDestination::MusicDestination(MusicController& controller, FileDownloadService& downloads)
    : Destination(AppDestination::musicEmployee, QStringLiteral("音乐员工")),
      m_controller(controller),
      m_downloads(downloads) {
    connect(&controller, &MusicController::changed, this, &MusicDestination::refresh);
    refresh();
}

QList<SidebarHistoryEntry> MusicDestination::readEntries() const {
    QList<SidebarHistoryEntry> entries;
    const std::optional<QString> selected = m_controller.selectedTaskId();
    for (const MusicHistoryDto& task : m_controller.history())
        entries << SidebarHistoryEntry::forMusicTask(task.taskId, task.prompt,
                                                     selected && *selected == task.taskId);
    return entries;
}

std::optional<QString> MusicDestination::readMessage() const { return m_controller.errorMessage(); }

void MusicDestination::selectHistory(const QString& id) { m_controller.selectHistory(id); }

void MusicDestination::deleteHistory(const QString& id) { spawn(m_controller.deleteHistory(id)); }

void MusicDestination::enter() { m_controller.showEditor(); }

QWidget* MusicDestination::createPage(const PageShell& shell) {
    auto* page =
        new MusicWorkspace(&m_controller, &m_downloads, shell.toggleSidebar, shell.sidebarOpen);
    page->setShell(shell.sidebarOpen, shell.casting);
    return page;
}

void MusicDestination::setPageShell(QWidget* page, const PageShell& shell) {
    if (auto* workspace = qobject_cast<MusicWorkspace*>(page))
        workspace->setShell(shell.sidebarOpen, shell.casting);
}

PptDestination::PptDestination(PptController& controller, DownloadController& downloads)
    : Destination(AppDestination::pptEmployee, QStringLiteral("PPT员工")),
      m_controller(controller),
      m_downloads(downloads) {
    connect(&controller, &PptController::changed, this, &PptDestination::refresh);
    refresh();
}

std::optional<QString> PptDestination::readMessage() const { return m_controller.errorMessage(); }

void PptDestination::enter() { m_controller.showEditor(); }

QWidget* PptDestination::createPage(const PageShell& shell) {
    auto* page = new PptWorkspace(&m_controller, &m_downloads.downloadService(),
                                  shell.toggleSidebar, shell.sidebarOpen);
    page->setShell(shell.sidebarOpen, shell.casting);
    return page;
}

void PptDestination::setPageShell(QWidget* page, const PageShell& shell) {
    if (auto* workspace = qobject_cast<PptWorkspace*>(page))
        workspace->setShell(shell.sidebarOpen, shell.casting);
}

DownloadsDestination::DownloadsDestination(DownloadController& controller)
    : Destination(AppDestination::downloadManager, QStringLiteral("下载管理")),
      m_controller(controller) {
    connect(&controller, &DownloadController::changed, this, &DownloadsDestination::refresh);
    refresh();
}

std::optional<QString> DownloadsDestination::readMessage() const {
    return m_controller.errorMessage();
}

void DownloadsDestination::enter() { spawn(m_controller.load()); }

QWidget* DownloadsDestination::createPage(const PageShell& shell) {
    auto* page = new DownloadWorkspace(&m_controller, shell.toggleSidebar, shell.sidebarOpen);
    page->setShell(shell.sidebarOpen, shell.casting);
    return page;
}

void DownloadsDestination::setPageShell(QWidget* page, const PageShell& shell) {
    if (auto* workspace = qobject_cast<DownloadWorkspace*>(page))
        workspace->setShell(shell.sidebarOpen, shell.casting);
}

ProjectsDestination::ProjectsDestination(ProjectController& controller, ChatController& chat)
    : Destination(AppDestination::projectDocument, QStringLiteral("项目文档")),
      m_controller(controller),
      m_chat(chat) {
    connect(&controller, &ProjectController::changed, this, &ProjectsDestination::refresh);
    refresh();
}

std::optional<QString> ProjectsDestination::readMessage() const {
    return m_controller.errorMessage();
}

QWidget* ProjectsDestination::createPage(const PageShell& shell) {
    const QPointer<ChatController> chat(&m_chat);
    auto* page = new ProjectWorkspace(
        &m_controller, shell.toggleSidebar, shell.sidebarOpen, [chat](ProjectSessionItem item) {
            if (chat)
                chat->transcript().openProjectHistory(item.assistantType, item.conversationId,
                                                      item.title);
        });
    page->setShell(shell.sidebarOpen, shell.casting);
    return page;
}

void ProjectsDestination::setPageShell(QWidget* page, const PageShell& shell) {
    if (auto* workspace = qobject_cast<ProjectWorkspace*>(page))
        workspace->setShell(shell.sidebarOpen, shell.casting);
}

}  // namespace vorlane
