#include "app/AppControllers.h"

#include "core/async/SessionController.h"
#include "core/files/FileDownloadService.h"
#include "core/network/BackendServices.h"
#include "features/chat/application/ChatController.h"
#include "features/downloads/application/DownloadController.h"
#include "features/employees/application/GenerationController.h"
#include "features/memory/application/MemoryController.h"
#include "features/music/application/MusicController.h"
#include "features/ppt/application/PptController.h"
#include "features/projects/application/ProjectController.h"
#include "ui/files/SystemFilePlatform.h"

namespace vorlane {

AppControllers::AppControllers(BackendServices* s, std::shared_ptr<ChatRepository> repository) {
    const auto p = [s](auto get) { return s ? &(s->*get)() : nullptr; };
    m_chat = std::make_unique<ChatController>(std::move(repository), p(&BackendServices::agents),
                                              p(&BackendServices::sessions));
    m_generation = std::make_unique<GenerationController>(
        p(&BackendServices::chat), p(&BackendServices::completions), p(&BackendServices::files),
        p(&BackendServices::materials), p(&BackendServices::storage));
    m_memory = std::make_unique<MemoryController>(p(&BackendServices::memory));
    m_music = std::make_unique<MusicController>(
        p(&BackendServices::music), p(&BackendServices::chat), p(&BackendServices::completions));
    m_ppt = std::make_unique<PptController>(p(&BackendServices::ppt), p(&BackendServices::chat),
                                            p(&BackendServices::files));
    m_projects = std::make_unique<ProjectController>(p(&BackendServices::folders));
    auto downloadService = std::make_unique<FileDownloadService>(
        s ? &s->client() : nullptr, std::make_shared<SystemFilePlatform>());
    m_downloads = std::make_unique<DownloadController>(p(&BackendServices::materials),
                                                       p(&BackendServices::chatExports),
                                                       std::move(downloadService));
    // The root's one list, in its order.
    m_sessionControllers = {m_chat.get(), m_generation.get(), m_memory.get(),   m_music.get(),
                            m_ppt.get(),  m_projects.get(),   m_downloads.get()};
}

AppControllers::~AppControllers() {
    if (m_disposed) return;
    m_disposed = true;
    for (SessionController* controller : m_sessionControllers) controller->dispose();
}

QCoro::Task<> AppControllers::loadAdvisors() { return m_chat->loadAdvisors(); }

std::vector<QCoro::Task<>> AppControllers::startFirstLoads() {
    std::vector<QCoro::Task<>> loads;
    for (SessionController* controller : sessionControllers()) {
        loads.push_back(controller->firstLoad());
    }
    return loads;
}

void AppControllers::clearRemoteState() {
    for (SessionController* controller : sessionControllers()) controller->clearRemoteState();
}

void AppControllers::dispose() {
    if (m_disposed) return;
    m_disposed = true;
    for (SessionController* controller : sessionControllers()) controller->dispose();
}

}  // namespace vorlane
