/*
 * Creates the seven feature controllers and drives them as one list. The constructor decides once,
 * by whether it gets a services pointer, between backend and demonstration repositories; the chat
 * repository comes ready from the caller. The members own the controllers, while the list holds
 * plain pointers to them. First loads, clearing and dispose() take the list from the virtual
 * sessionControllers(), so a derived class can supply its own; the destructor uses the member
 * list.
 */
#include "app/AppControllers.h"

#include "core/async/SessionController.h"
#include "core/files/FileDownloadService.h"
#include "core/network/BackendServices.h"
#include "features/chat/application/ChatController.h"
#include "features/downloads/application/DownloadController.h"
#include "features/downloads/data/ApiDownloadRepository.h"
#include "features/downloads/data/DemoDownloadRepository.h"
#include "features/employees/application/GenerationController.h"
#include "features/employees/data/ApiGenerationRepository.h"
#include "features/employees/data/DemoGenerationRepository.h"
#include "features/memory/application/MemoryController.h"
#include "features/memory/data/ApiMemoryRepository.h"
#include "features/memory/data/DemoMemoryRepository.h"
#include "features/music/application/MusicController.h"
#include "features/music/data/ApiMusicRepository.h"
#include "features/music/data/DemoMusicRepository.h"
#include "features/ppt/application/PptController.h"
#include "features/ppt/data/ApiPptRepository.h"
#include "features/ppt/data/DemoPptRepository.h"
#include "features/projects/application/ProjectController.h"
#include "features/projects/data/ApiProjectRepository.h"
#include "features/projects/data/DemoProjectRepository.h"
#include "ui/files/SystemFilePlatform.h"

namespace vorlane {

namespace {

// Each feature's repository: the backend form over the services, else the demonstration form.
// The controllers never learn which one they have.
struct Repositories {
    std::shared_ptr<GenerationRepository> generation;
    std::shared_ptr<MemoryRepository> memory;
    std::shared_ptr<MusicRepository> music;
    std::shared_ptr<PptRepository> ppt;
    std::shared_ptr<ProjectRepository> projects;
    std::shared_ptr<DownloadRepository> downloads;
};

// The services are lent by reference and by address without passing ownership, so they have to
// outlive the repositories' use of them.
Repositories backendRepositories(BackendServices& s) {
    // The braces fill the struct in the order of its fields, so a field added there needs its
    // entry at the same place here and in the demonstration form.
    return {std::make_shared<ApiGenerationRepository>(s),
            std::make_shared<ApiMemoryRepository>(&s.memory()),
            std::make_shared<ApiMusicRepository>(&s.music(), &s.completions(), &s.chat()),
            std::make_shared<ApiPptRepository>(&s.ppt(), &s.files(), &s.chat()),
            std::make_shared<ApiProjectRepository>(&s.folders()),
            std::make_shared<ApiDownloadRepository>(&s.materials(), &s.chatExports())};
}

Repositories demonstrationRepositories() {
    return {
        std::make_shared<DemoGenerationRepository>(), std::make_shared<DemoMemoryRepository>(),
        std::make_shared<DemoMusicRepository>(),      std::make_shared<DemoPptRepository>(),
        std::make_shared<DemoProjectRepository>(),    std::make_shared<DemoDownloadRepository>()};
}

}  // namespace

AppControllers::AppControllers(BackendServices* s, std::shared_ptr<ChatRepository> repository) {
    Repositories r = s ? backendRepositories(*s) : demonstrationRepositories();
    m_chat = std::make_unique<ChatController>(std::move(repository));
    m_generation = std::make_unique<GenerationController>(std::move(r.generation));
    m_memory = std::make_unique<MemoryController>(std::move(r.memory));
    m_music = std::make_unique<MusicController>(std::move(r.music));
    m_ppt = std::make_unique<PptController>(std::move(r.ppt));
    m_projects = std::make_unique<ProjectController>(std::move(r.projects));
    // Without services the download service gets a null client, but the system's file platform
    // serves both cases.
    auto downloadService = std::make_unique<FileDownloadService>(
        s ? &s->client() : nullptr, std::make_shared<SystemFilePlatform>());
    m_downloads =
        std::make_unique<DownloadController>(std::move(r.downloads), std::move(downloadService));
    // The root's one list, in its order.
    m_sessionControllers = {m_chat.get(), m_generation.get(), m_memory.get(),   m_music.get(),
                            m_ppt.get(),  m_projects.get(),   m_downloads.get()};
}

// Reached without dispose(), this still disposes the controllers, while the members that own them
// are alive. It reads the member list directly, because a virtual call in a destructor no longer
// reaches a derived class.
AppControllers::~AppControllers() {
    if (m_disposed) return;
    m_disposed = true;
    for (SessionController* controller : m_sessionControllers) controller->dispose();
}

QCoro::Task<> AppControllers::loadAdvisors() { return m_chat->shell().loadAdvisors(); }

// A QCoro task runs from the call up to its first suspension, so the loop by itself starts the
// loads, and the returned tasks stand in the order of the list.
std::vector<QCoro::Task<>> AppControllers::startFirstLoads() {
    std::vector<QCoro::Task<>> loads;
    for (SessionController* controller : sessionControllers()) {
        loads.push_back(controller->firstLoad());
    }
    return loads;
}

// Keeps no flag, unlike dispose(), so it can run again at each sign-out.
void AppControllers::clearRemoteState() {
    for (SessionController* controller : sessionControllers()) controller->clearRemoteState();
}

void AppControllers::dispose() {
    if (m_disposed) return;
    // Set before the loop, so a nested call returns at once and the destructor later skips its own
    // pass.
    m_disposed = true;
    for (SessionController* controller : sessionControllers()) controller->dispose();
}

}  // namespace vorlane
