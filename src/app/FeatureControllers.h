/*
 * Declares the concrete RootControllers, which owns the feature controllers, and a factory that
 * returns it behind that interface. The base class runs first loads, clearing and disposal over
 * the list given here. References and pointers handed out carry no ownership and are good only
 * while this object lives.
 */
#pragma once

#include "app/RootControllers.h"

#include <memory>
#include <vector>

namespace vorlane {

class BackendServices;
class ChatRepository;
class DownloadController;
class GenerationController;
class MemoryController;
class MusicController;
class PptController;
class ProjectController;

// The program's feature controllers, created once in the root's order over the backend
// services (null without a backend).
class FeatureControllers final : public RootControllers {
public:
    FeatureControllers(BackendServices* services, std::shared_ptr<ChatRepository> repository);
    // Has no body here because unique_ptr needs the complete controller types to delete them, and
    // this header only forward-declares them.
    ~FeatureControllers() override;

    ChatController& chat() override { return *m_chat; }
    PageControllers pageControllers() override {
        // Filled by position, so the order has to follow the fields of PageControllers.
        return {m_chat.get(), m_generation.get(), m_memory.get(),   m_music.get(),
                m_ppt.get(),  m_projects.get(),   m_downloads.get()};
    }
    GenerationController& generation() { return *m_generation; }
    MemoryController& memory() { return *m_memory; }
    MusicController& music() { return *m_music; }
    PptController& ppt() { return *m_ppt; }
    ProjectController& projects() { return *m_projects; }
    DownloadController& downloads() { return *m_downloads; }

    QCoro::Task<> loadAdvisors() override;
    const std::vector<SessionController*>& sessionControllers() const override {
        return m_sessionControllers;
    }

private:
    std::unique_ptr<ChatController> m_chat;
    std::unique_ptr<GenerationController> m_generation;
    std::unique_ptr<MemoryController> m_memory;
    std::unique_ptr<MusicController> m_music;
    std::unique_ptr<PptController> m_ppt;
    std::unique_ptr<ProjectController> m_projects;
    std::unique_ptr<DownloadController> m_downloads;
    // Plain pointers to the controllers owned above.
    std::vector<SessionController*> m_sessionControllers;
};

std::unique_ptr<RootControllers> makeFeatureControllers(BackendServices* services,
                                                        std::shared_ptr<ChatRepository> repository);

}  // namespace vorlane
