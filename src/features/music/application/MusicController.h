#pragma once

#include "core/async/SessionController.h"
#include "core/async/SessionScope.h"
#include "core/network/dto/MusicHistoryDto.h"
#include "core/network/dto/MusicTrackDto.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

class MusicRepository;

// The music studio: the user's history of music tasks, the tracks the page shows and the task
// being polled, over the repository it is given (the demonstration's keeps no history). Emits
// changed() after every change, and historyReset() when the history list was replaced; failures
// become texts in errorMessage().
class MusicController : public QObject, public SessionController {
    Q_OBJECT

public:
    explicit MusicController(std::shared_ptr<MusicRepository> repository,
                             QObject* parent = nullptr);
    ~MusicController() override;

    QList<MusicHistoryDto> history() const { return m_state.history; }
    QList<MusicTrackDto> tracks() const { return m_state.tracks; }
    std::optional<QString> pollingTaskId() const { return m_state.pollingTaskId; }
    std::optional<QString> selectedTaskId() const { return m_state.selectedTaskId; }
    bool loadingHistory() const { return m_state.loadingHistory; }
    bool generating() const { return m_state.generating; }
    int pollAttempts() const { return m_state.pollAttempts; }
    std::optional<QString> errorMessage() const { return m_state.errorMessage; }

    // Replaces the history with the backend's first page; a call during a load is dropped.
    // Never fails: a failure keeps the list and sets "音乐历史加载失败". Nothing when the
    // repository keeps no history.
    QCoro::Task<> loadHistory();

    // Shows the composer: no task selected, no tracks, no message. A running poll goes on.
    void showEditor();
    // Shows the tracks of the history entry with `taskId` (nothing when there is none), then
    // refreshes them once from the backend while that task stays selected; a failed or empty
    // refresh shows nothing. A running poll goes on.
    void selectHistory(const QString& taskId);
    // Deletes the history entry with `taskId` (nothing, not even a notification, when there is
    // none): the backend record first when it has an id, then every entry of that task; the
    // selected task gives way to the composer. Never fails: a failed delete keeps the entry and
    // sets "音乐记录删除失败".
    QCoro::Task<> deleteHistory(QString taskId);

    // SessionController: the first load is loadHistory.
    QCoro::Task<> firstLoad() override { return loadHistory(); }
    // Forgets everything of the signed-in user; nothing when the history is no user's.
    void clearRemoteState() override;
    // Abandons the loads in flight and drops every listener.
    void dispose() override;

Q_SIGNALS:
    void changed();
    void historyReset();

private:
    // Everything of one signed-in user; replaced as a whole at sign-out.
    struct SessionState {
        QList<MusicHistoryDto> history;
        QList<MusicTrackDto> tracks;
        std::optional<QString> pollingTaskId;
        std::optional<QString> selectedTaskId;
        bool loadingHistory = false;
        bool generating = false;
        int pollAttempts = 0;
        std::optional<QString> errorMessage;
    };

    const MusicHistoryDto* findHistory(const QString& taskId) const;
    QCoro::Task<> loadHistoryDetails(QString taskId);

    std::shared_ptr<MusicRepository> m_repository;
    SessionState m_state;
    SessionScope m_session;
};

}  // namespace vorlane
