#pragma once

// Temporary: the root's interface over feature controllers that do not implement
// SessionController themselves yet. Delete this file (and FeatureControllers' m_adapters) once
// they do, and list the controllers themselves.

#include "core/async/SessionController.h"
#include "features/chat/application/ChatController.h"
#include "features/downloads/application/DownloadController.h"
#include "features/employees/application/GenerationController.h"
#include "features/memory/application/MemoryController.h"
#include "features/music/application/MusicController.h"
#include "features/ppt/application/PptController.h"
#include "features/projects/application/ProjectController.h"

#include <QObject>

#include <memory>
#include <vector>

namespace vorlane {

// Forwards the root's calls to one controller's own operations.
template <class C>
class SessionAdapter final : public SessionController {
public:
    explicit SessionAdapter(C& controller) : m_controller(controller) {}

    QCoro::Task<> firstLoad() override;
    void clearRemoteState() override { m_controller.clearRemoteState(); }
    void dispose() override { m_controller.dispose(); }

private:
    C& m_controller;
};

template <>
inline QCoro::Task<> SessionAdapter<ChatController>::firstLoad() {
    return m_controller.loadSessions();
}
template <>
inline QCoro::Task<> SessionAdapter<GenerationController>::firstLoad() {
    return m_controller.loadHistories();
}
template <>
inline QCoro::Task<> SessionAdapter<MemoryController>::firstLoad() {
    return SessionController::firstLoad();
}
template <>
inline QCoro::Task<> SessionAdapter<MusicController>::firstLoad() {
    return m_controller.loadHistory();
}
template <>
inline QCoro::Task<> SessionAdapter<PptController>::firstLoad() {
    return m_controller.load();
}
template <>
inline QCoro::Task<> SessionAdapter<ProjectController>::firstLoad() {
    return m_controller.load();
}
template <>
inline QCoro::Task<> SessionAdapter<DownloadController>::firstLoad() {
    return m_controller.load(false);
}

// The memory and project controllers have nothing to stop: their listeners are released.
template <>
inline void SessionAdapter<MemoryController>::dispose() {
    QObject::disconnect(&m_controller, &MemoryController::changed, nullptr, nullptr);
}
template <>
inline void SessionAdapter<ProjectController>::dispose() {
    QObject::disconnect(&m_controller, &ProjectController::changed, nullptr, nullptr);
}

// Owns the adapters of the root's list.
class SessionAdapters {
public:
    template <class C>
    SessionController* of(C& controller) {
        m_adapters.push_back(std::make_unique<SessionAdapter<C>>(controller));
        return m_adapters.back().get();
    }

private:
    std::vector<std::unique_ptr<SessionController>> m_adapters;
};

}  // namespace vorlane
