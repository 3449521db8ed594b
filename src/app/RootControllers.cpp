/*
 * Runs first loads, clearing and one-time disposal over the list a derived class supplies, in that
 * list's order.
 */
#include "app/RootControllers.h"

#include "core/async/SessionController.h"

namespace vorlane {

std::vector<QCoro::Task<>> RootControllers::startFirstLoads() {
    std::vector<QCoro::Task<>> loads;
    for (SessionController* controller : sessionControllers()) {
        loads.push_back(controller->firstLoad());
    }
    return loads;
}

void RootControllers::clearRemoteState() {
    for (SessionController* controller : sessionControllers()) controller->clearRemoteState();
}

void RootControllers::dispose() {
    if (m_disposed) return;
    // Set before the loop, so a nested call returns at once.
    m_disposed = true;
    for (SessionController* controller : sessionControllers()) controller->dispose();
}

}  // namespace vorlane
