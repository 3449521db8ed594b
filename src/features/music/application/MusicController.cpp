#include "features/music/application/MusicController.h"

#include "core/network/MusicApi.h"

#include <QPointer>
#include <QTimer>

namespace vorlane {

MusicController::MusicController(MusicApi* music, ChatApi* chat, CompletionApi* completions,
                                 QObject* parent)
    : QObject(parent), m_music(music), m_chat(chat), m_completions(completions) {}

MusicController::~MusicController() { stopPollTimer(); }

void MusicController::stopPollTimer() {
    if (!m_pollTimer) return;
    m_pollTimer->stop();
    m_pollTimer->deleteLater();
    m_pollTimer = nullptr;
}

QCoro::Task<> MusicController::loadHistory() {
    if (!m_music || m_loadingHistory) co_return;
    QPointer<MusicController> self(this);
    MusicApi* music = m_music;
    m_loadingHistory = true;
    m_errorMessage.reset();
    Q_EMIT changed();
    const quint64 generation = m_remoteGeneration;
    try {
        QList<MusicHistoryDto> history = co_await music->page();
        // Signed out meanwhile: the list belongs to the previous session.
        if (!self || generation != m_remoteGeneration) co_return;
        m_history = std::move(history);
    } catch (...) {
        if (!self || generation != m_remoteGeneration) co_return;
        m_errorMessage = QStringLiteral("音乐历史加载失败");
    }
    m_loadingHistory = false;
    Q_EMIT changed();
}

void MusicController::clearRemoteState() {
    if (!m_music) return;
    stopPollTimer();
    m_history.clear();
    m_tracks.clear();
    m_pollingTaskId.reset();
    m_selectedTaskId.reset();
    m_loadingHistory = false;
    m_generating = false;
    m_pollAttempts = 0;
    m_errorMessage.reset();
    ++m_remoteGeneration;
    Q_EMIT changed();
}

void MusicController::dispose() {
    stopPollTimer();
    ++m_remoteGeneration;
    disconnect();
}

}  // namespace vorlane
