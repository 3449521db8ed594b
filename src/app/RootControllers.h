#pragma once

#include <qcoro/qcorotask.h>

#include <vector>

namespace vorlane {

class ChatController;

// The feature controllers as the application root drives them: first loads after a sign-in,
// clearing on a sign-out, disposal at exit. Each operation covers every controller in the
// root's order.
class RootControllers {
public:
    virtual ~RootControllers() = default;

    virtual ChatController& chat() = 0;
    // The advisor roster; loaded alone, before everything else.
    virtual QCoro::Task<> loadAdvisors() = 0;
    // Starts the other first loads without waiting between them, in this order: conversations,
    // image and video histories, music history, slides, projects, downloads. The caller awaits
    // them all.
    virtual std::vector<QCoro::Task<>> startFirstLoads() = 0;
    // Chat, then generation, memory, music, slides, projects and downloads.
    virtual void clearRemoteState() = 0;
    // In the same order; called once.
    virtual void dispose() = 0;
};

}  // namespace vorlane
