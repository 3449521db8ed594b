#include "features/music/application/MusicController.h"

#include "core/async/Spawn.h"
#include "features/music/domain/MusicRepository.h"

namespace vorlane {

MusicController::MusicController(std::shared_ptr<MusicRepository> repository, QObject* parent)
    : QObject(parent), m_repository(std::move(repository)) {
    Q_ASSERT(m_repository);
}

MusicController::~MusicController() = default;

QCoro::Task<> MusicController::loadHistory() {
    if (m_state.loadingHistory) co_return;
    const std::shared_ptr<MusicRepository> repository = m_repository;
    std::optional<QCoro::Task<QList<MusicHistoryDto>>> request = repository->history();
    // No history is kept: the list stays as it is.
    if (!request) co_return;
    const auto guard = m_session.guard();
    m_state.loadingHistory = true;
    m_state.errorMessage.reset();
    Q_EMIT changed();
    bool failed = false;
    QList<MusicHistoryDto> history;
    try {
        history = co_await std::move(*request);
    } catch (...) {
        failed = true;
    }
    // Signed out meanwhile: the answer belongs to the previous session.
    if (!guard) co_return;
    if (failed) {
        m_state.errorMessage = QStringLiteral("音乐历史加载失败");
    } else {
        m_state.history = std::move(history);
    }
    m_state.loadingHistory = false;
    if (!failed) Q_EMIT historyReset();
    Q_EMIT changed();
}

const MusicHistoryDto* MusicController::findHistory(const QString& taskId) const {
    for (const auto& entry : m_state.history) {
        if (entry.taskId == taskId) return &entry;
    }
    return nullptr;
}

void MusicController::showEditor() {
    m_state.selectedTaskId.reset();
    m_state.tracks.clear();
    m_state.errorMessage.reset();
    Q_EMIT changed();
}

void MusicController::selectHistory(const QString& taskId) {
    const MusicHistoryDto* entry = findHistory(taskId);
    if (!entry) return;
    m_state.selectedTaskId = taskId;
    m_state.tracks = entry->resources;
    m_state.errorMessage.reset();
    Q_EMIT changed();
    // A failed refresh stays silent; the entry's own tracks remain.
    spawn(loadHistoryDetails(taskId), [](std::exception_ptr) {});
}

QCoro::Task<> MusicController::loadHistoryDetails(QString taskId) {
    const auto guard = m_session.guard();
    const std::shared_ptr<MusicRepository> repository = m_repository;
    QList<MusicTrackDto> tracks = co_await repository->taskTracks(taskId);
    if (!guard) co_return;
    // Another task chosen meanwhile keeps its own tracks.
    if (m_state.selectedTaskId != taskId || tracks.isEmpty()) co_return;
    m_state.tracks = std::move(tracks);
    Q_EMIT changed();
}

QCoro::Task<> MusicController::deleteHistory(QString taskId) {
    const MusicHistoryDto* entry = findHistory(taskId);
    if (!entry) co_return;
    const QString recordId = entry->id;
    if (!recordId.isEmpty()) {
        const auto guard = m_session.guard();
        const std::shared_ptr<MusicRepository> repository = m_repository;
        bool failed = false;
        try {
            co_await repository->removeHistory(recordId);
        } catch (...) {
            failed = true;
        }
        if (!guard) co_return;
        if (failed) {
            m_state.errorMessage = QStringLiteral("音乐记录删除失败");
            Q_EMIT changed();
            co_return;
        }
    }
    m_state.history.removeIf([&taskId](const MusicHistoryDto& h) { return h.taskId == taskId; });
    if (m_state.selectedTaskId == taskId) {
        m_state.selectedTaskId.reset();
        m_state.tracks.clear();
        m_state.errorMessage.reset();
    }
    Q_EMIT historyReset();
    Q_EMIT changed();
}

void MusicController::clearRemoteState() {
    // A history that is no user's stays.
    if (!m_repository->holdsUserData()) return;
    m_session.end();
    m_state = SessionState();
    Q_EMIT historyReset();
    Q_EMIT changed();
}

void MusicController::dispose() {
    m_session.end();
    disconnect();
}

}  // namespace vorlane
