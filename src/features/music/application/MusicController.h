#pragma once

#include "core/network/dto/MusicHistoryDto.h"
#include "core/network/dto/MusicTrackDto.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class QTimer;

namespace vorlane {

class ChatApi;
class CompletionApi;
class MusicApi;

// The music studio: the user's history of music tasks, the tracks the page shows and the task
// being polled. Emits changed() after every change; failures become texts in errorMessage().
class MusicController : public QObject {
    Q_OBJECT

public:
    // Every service may be null (no backend); they must outlive the controller.
    MusicController(MusicApi* music, ChatApi* chat, CompletionApi* completions,
                    QObject* parent = nullptr);
    ~MusicController() override;

    QList<MusicHistoryDto> history() const { return m_history; }
    QList<MusicTrackDto> tracks() const { return m_tracks; }
    std::optional<QString> pollingTaskId() const { return m_pollingTaskId; }
    std::optional<QString> selectedTaskId() const { return m_selectedTaskId; }
    bool loadingHistory() const { return m_loadingHistory; }
    bool generating() const { return m_generating; }
    int pollAttempts() const { return m_pollAttempts; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }

    // Replaces the history with the backend's first page; a call during a load is dropped.
    // Never fails: a failure keeps the list and sets "音乐历史加载失败".
    QCoro::Task<> loadHistory();
    // Forgets everything of the signed-in user; nothing without a music service.
    void clearRemoteState();
    // Stops the polling and releases the listeners.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    void stopPollTimer();

    MusicApi* m_music = nullptr;
    ChatApi* m_chat = nullptr;
    CompletionApi* m_completions = nullptr;
    QList<MusicHistoryDto> m_history;
    QList<MusicTrackDto> m_tracks;
    QTimer* m_pollTimer = nullptr;
    std::optional<QString> m_pollingTaskId;
    std::optional<QString> m_selectedTaskId;
    bool m_loadingHistory = false;
    bool m_generating = false;
    int m_pollAttempts = 0;
    std::optional<QString> m_errorMessage;
    // Raised by clearRemoteState and dispose: answers of loads started before are dropped.
    quint64 m_remoteGeneration = 0;
};

}  // namespace vorlane
