#include "features/memory/application/MemoryController.h"

#include "features/memory/data/ApiMemoryRepository.h"
#include "features/memory/data/DemoMemoryRepository.h"

namespace vorlane {

namespace {

std::shared_ptr<MemoryRepository> makeRepository(MemoryApi* memoryApi) {
    if (memoryApi) return std::make_shared<ApiMemoryRepository>(memoryApi);
    return std::make_shared<DemoMemoryRepository>();
}

}  // namespace

MemoryController::MemoryController(MemoryApi* memoryApi, QObject* parent)
    : QObject(parent), m_repository(makeRepository(memoryApi)), m_state(initialState()) {}

MemoryController::~MemoryController() = default;

MemoryController::SessionState MemoryController::initialState() const {
    SessionState state;
    state.allEntries = m_repository->initialEntries();
    state.entries = state.allEntries;
    return state;
}

void MemoryController::clearRemoteState() {
    // The demonstration has no signed-in user's memories to forget.
    if (m_repository->isLocal()) return;
    m_session.end();
    m_state = initialState();
    Q_EMIT entriesReset();
    Q_EMIT changed();
}

void MemoryController::dispose() {
    m_session.end();
    disconnect();
}

}  // namespace vorlane
