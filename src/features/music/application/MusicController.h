#pragma once

#include "core/async/ListRevision.h"
#include "core/async/SessionController.h"
#include "core/async/SessionScope.h"
#include "core/async/TimerSource.h"
#include "core/network/dto/MusicHistoryDto.h"
#include "core/network/dto/MusicSongRequest.h"
#include "core/network/dto/MusicTrackDto.h"
#include "core/text/SetText.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

class MusicRepository;

// The music studio: the user's history of music tasks, the tracks the page shows and the task
// being polled, over the repository it is given (the demonstration's keeps no history and
// submits nothing). Emits changed() after every change, and historyReset() when the history list
// was replaced; failures become texts in errorMessage().
//
// Polling: one request in flight at a time, every 5 s from the timer source; a tick that finds
// the last one unanswered only counts, so the time-out comes at the 241st tick whatever the
// server does. Every start or stop of polling, sign-out and disposal opens a new polling epoch,
// and an answer of an earlier epoch applies nothing. A poll answer replaces the tracks only while
// its task is the selected one; its stop, reload and texts apply in any case.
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
    // A task is polled, or an extension or a separation waits for its task id (that task is
    // polled next): no other song, extension or separation is sent meanwhile.
    bool busy() const { return m_state.generating || m_state.submittingDerived; }
    int pollAttempts() const { return m_state.pollAttempts; }
    // A poll request of the current polling has not answered yet.
    bool pollInFlight() const { return m_pollInFlight; }
    std::optional<QString> errorMessage() const { return m_state.errorMessage; }
    // The error text with the serial of its setting.
    const SetText& errorText() const { return m_state.errorMessage; }

    // Replaces the history with the backend's first page; an answer that arrives after a
    // deletion made meanwhile is asked for again. A call during a load is dropped.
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

    // Submits a song (its prompt, title, style and pre-polish prompt trimmed) and polls it.
    // Refused with a text while busy, for a blank prompt or when nothing can be submitted; a
    // failed submission, or an answer that is no well-formed task id (dto::isWellFormedId), shows
    // the composer again with "音乐生成提交失败". Never fails.
    QCoro::Task<> generate(MusicSongRequest request);
    // Derived tasks of a track: the new task id, or "" when refused or failed (an answer that is
    // no well-formed task id fails too; the reason in errorMessage, or none for a silent refusal:
    // while busy, or when the repository submits nothing). An extension or separation is then
    // selected and polled; a music video's id is only returned. Never fail.
    QCoro::Task<QString> extendTrack(MusicTrackDto track, std::optional<qint64> continueAt,
                                     bool defaultParamFlag, QString prompt,
                                     std::optional<QString> style = std::nullopt,
                                     std::optional<QString> title = std::nullopt);
    QCoro::Task<QString> separateTrack(MusicTrackDto track, bool splitStem);
    QCoro::Task<QString> generateVideo(MusicTrackDto track);
    // The polished prompt ("" for a blank one, without a request); failures reach the caller.
    QCoro::Task<QString> polish(QString text);
    // The text spoken in `bytes` ("" for no bytes); failures reach the caller.
    QCoro::Task<QString> transcribeAudio(QByteArray bytes);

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
        // An extension or separation waits for its task id.
        bool submittingDerived = false;
        int pollAttempts = 0;
        SetText errorMessage;
        // Moved by each deletion from the history.
        ListRevision historyRevision;
    };

    const MusicHistoryDto* findHistory(const QString& taskId) const;
    QCoro::Task<> loadHistoryDetails(QString taskId);
    void startPolling();
    void stopPolling();
    void poll();
    QCoro::Task<> pollOnce(quint64 epoch, QString taskId);
    bool hasSourceIds(const MusicTrackDto& track);
    void beginDerivedTask(const QString& taskId);
    QCoro::Task<QString> submitDerived(std::optional<QCoro::Task<QString>> request,
                                       QString failureText, QString missingText, bool polls);

    std::shared_ptr<MusicRepository> m_repository;
    SessionState m_state;
    SessionScope m_session;
    Timer m_pollTimer;
    quint64 m_pollEpoch = 0;
    bool m_pollInFlight = false;
};

}  // namespace vorlane
