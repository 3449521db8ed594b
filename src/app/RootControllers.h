#pragma once

#include <qcoro/qcorotask.h>

#include <vector>

namespace vorlane {

class ChatController;
class DownloadController;
class GenerationController;
class MemoryController;
class MusicController;
class PptController;
class ProjectController;
class SessionController;

// The controllers the main window reads and calls.
struct PageControllers {
    ChatController* chat = nullptr;
    GenerationController* generation = nullptr;
    MemoryController* memory = nullptr;
    MusicController* music = nullptr;
    PptController* ppt = nullptr;
    ProjectController* projects = nullptr;
    DownloadController* downloads = nullptr;
};

// The feature controllers as the application root drives them: the advisors first and alone,
// then one list of controllers for the first loads after a sign-in, clearing on a sign-out and
// disposal at exit.
class RootControllers {
public:
    virtual ~RootControllers() = default;

    virtual ChatController& chat() = 0;
    // Every feature controller, for the main window.
    virtual PageControllers pageControllers() = 0;
    // The advisor roster; loaded alone, before the first loads.
    virtual QCoro::Task<> loadAdvisors() = 0;
    // Every controller in the root's order: chat, generation, memory, music, slides, projects,
    // downloads. First loads start, and clearing and disposal run, in this order.
    virtual const std::vector<SessionController*>& sessionControllers() const = 0;

    // Starts every first load without waiting between them; the caller awaits them all.
    std::vector<QCoro::Task<>> startFirstLoads();
    void clearRemoteState();
    // Once; later calls do nothing.
    void dispose();

private:
    bool m_disposed = false;
};

}  // namespace vorlane
