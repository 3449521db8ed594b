#pragma once

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace vorlane {

class BackendServices;
class ChatController;
class ChatRepository;
class DownloadController;
class GenerationController;
class MemoryController;
class MusicController;
class PptController;
class ProjectController;
class SessionController;

// The program's controllers, created once over the backend services (null without a backend)
// and the chat repository. The root drives them as one list: the advisors first and alone, then
// the first loads after a sign-in, clearing at a sign-out and disposal at exit. A new controller
// is added here and nowhere else.
class AppControllers {
public:
    AppControllers(BackendServices* services, std::shared_ptr<ChatRepository> repository);
    virtual ~AppControllers();
    AppControllers(const AppControllers&) = delete;
    AppControllers& operator=(const AppControllers&) = delete;

    ChatController& chat() const { return *m_chat; }
    GenerationController& generation() const { return *m_generation; }
    MemoryController& memory() const { return *m_memory; }
    MusicController& music() const { return *m_music; }
    PptController& ppt() const { return *m_ppt; }
    ProjectController& projects() const { return *m_projects; }
    DownloadController& downloads() const { return *m_downloads; }

    // The advisor roster; loaded alone, before the first loads.
    virtual QCoro::Task<> loadAdvisors();
    // Every controller in the root's order: chat, generation, memory, music, slides, projects,
    // downloads. First loads start, and clearing and disposal run, in this order.
    virtual const std::vector<SessionController*>& sessionControllers() const {
        return m_sessionControllers;
    }

    // Starts every first load without waiting between them; the caller awaits them all.
    std::vector<QCoro::Task<>> startFirstLoads();
    void clearRemoteState();
    // Once; later calls do nothing.
    void dispose();

private:
    std::unique_ptr<ChatController> m_chat;
    std::unique_ptr<GenerationController> m_generation;
    std::unique_ptr<MemoryController> m_memory;
    std::unique_ptr<MusicController> m_music;
    std::unique_ptr<PptController> m_ppt;
    std::unique_ptr<ProjectController> m_projects;
    std::unique_ptr<DownloadController> m_downloads;
    std::vector<SessionController*> m_sessionControllers;
    bool m_disposed = false;
};

}  // namespace vorlane
