/*
 * Submits music tasks through a repository, polls them on a timer and keeps the history and track
 * list that a page shows. A submission yields a task id; polling it ends when a track reports
 * failed or completed or when the attempts run out, and completion reloads the history. Coroutines
 * that write state after an await first check a session guard, and poll answers also compare an
 * epoch, so an answer that outlived its session or polling run changes nothing. State is settled
 * before the signals go out, since listeners read it back through the getters.
 */
#include "features/music/application/MusicController.h"

#include "core/async/Spawn.h"
#include "core/errors/VorlaneError.h"
#include "core/network/dto/DtoFields.h"
#include "core/text/Text.h"
#include "features/music/domain/MusicRepository.h"

#include <algorithm>

namespace vorlane {

using namespace std::chrono_literals;

namespace {

constexpr auto kPollInterval = 5000ms;
// The first poll runs at once, so call 241, the first one over the limit, comes after 240
// intervals of 5 s, which is 20 minutes.
constexpr int kMaxPolls = 240;

// Takes the test as a pointer to a const member function, so one helper serves both failed and
// completed; an empty list gives false.
bool anyTrack(const QList<MusicTrackDto>& tracks, bool (MusicTrackDto::*test)() const) {
    return std::any_of(tracks.begin(), tracks.end(),
                       [test](const MusicTrackDto& t) { return (t.*test)(); });
}

}  // namespace

MusicController::MusicController(std::shared_ptr<MusicRepository> repository, QObject* parent)
    : QObject(parent), m_repository(std::move(repository)) {
    Q_ASSERT(m_repository);
}

MusicController::~MusicController() = default;

QCoro::Task<> MusicController::loadHistory() {
    if (m_state.loadingHistory) co_return;
    // The coroutine holds its own reference, which keeps the repository alive while a request is
    // pending, whatever becomes of the controller's pointer.
    const std::shared_ptr<MusicRepository> repository = m_repository;
    std::optional<QCoro::Task<QList<MusicHistoryDto>>> request = repository->history();
    // No history is kept: the list stays as it is.
    if (!request) co_return;
    const auto guard = m_session.guard();
    // Set before the first await, so a second call made while this one waits returns at the top.
    m_state.loadingHistory = true;
    m_state.errorMessage.reset();
    Q_EMIT changed();
    bool failed = false;
    QList<MusicHistoryDto> history;
    while (request) {
        // The mark is taken again for each request. If a deletion bumps the revision while the
        // answer is under way, changedSince() is true and the loop asks once more; the failure
        // flag is reset too, so only the last request decides the outcome.
        const quint64 asked = m_state.historyRevision.mark();
        failed = false;
        try {
            history = co_await std::move(*request);
        } catch (...) {
            failed = true;
        }
        // Signed out meanwhile: the answer belongs to the previous session.
        if (!guard) co_return;
        request.reset();
        // Asked before a task was deleted: the answer would list it again.
        if (m_state.historyRevision.changedSince(asked)) request = repository->history();
    }
    if (failed) {
        m_state.errorMessage = QStringLiteral("音乐历史加载失败");
    } else {
        m_state.history = std::move(history);
    }
    m_state.loadingHistory = false;
    // The list and the loading flag are already final here, so a listener may read them or start
    // another load at once. A failed load kept the old list and therefore sends no reset.
    if (!failed) Q_EMIT historyReset();
    Q_EMIT changed();
}

// The pointer leads into m_state.history and holds only until that list changes. Callers must copy
// what they need before any await or removal.
const MusicHistoryDto* MusicController::findHistory(const QString& taskId) const {
    for (const auto& entry : m_state.history) {
        if (entry.taskId == taskId) return &entry;
    }
    return nullptr;
}

// Leaves pollingTaskId and the timer alone. With no task selected, later poll answers no longer
// fill the track list, but they can still end the polling.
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

// The id is taken by value because the coroutine outlives the reference its caller holds.
// Exceptions are not caught here; they end in the empty handler passed to spawn().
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
    // Copied now because a history load may replace the list during the await, which would leave
    // `entry` dangling.
    const QString recordId = entry->id;
    // An entry without a record id has nothing to delete on the backend and is only dropped from
    // the list.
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
    // Searches the list afresh by task id, as it may have changed during the await, and removes
    // duplicates of the task as well.
    m_state.history.removeIf([&taskId](const MusicHistoryDto& h) { return h.taskId == taskId; });
    // Tells a history load still in flight that its answer may list the deleted task, so
    // loadHistory() asks again.
    m_state.historyRevision.bump();
    if (m_state.selectedTaskId == taskId) {
        m_state.selectedTaskId.reset();
        m_state.tracks.clear();
        m_state.errorMessage.reset();
    }
    Q_EMIT historyReset();
    Q_EMIT changed();
}

QCoro::Task<> MusicController::generate(MusicSongRequest request) {
    const auto refuse = [this](const QString& text) {
        m_state.errorMessage = text;
        Q_EMIT changed();
    };
    if (busy()) co_return refuse(QStringLiteral("有任务正在生成中，请稍后再试"));
    request.prompt = text::trim(request.prompt);
    if (request.prompt.isEmpty()) co_return refuse(QStringLiteral("请输入歌词描述"));
    request.title = text::trim(request.title);
    request.style = text::trim(request.style);
    if (request.prePolishPrompt) request.prePolishPrompt = text::trim(*request.prePolishPrompt);
    const std::shared_ptr<MusicRepository> repository = m_repository;
    // The request starts here; its answer comes on a later turn, after the state below changed.
    std::optional<QCoro::Task<QString>> submission = repository->generate(std::move(request));
    if (!submission) co_return refuse(QStringLiteral("请先配置自有后端"));

    const auto guard = m_session.guard();
    // stopPolling() clears generating, so it has to run before the flag is set below. The flag
    // then covers the wait for the id too, and busy() refuses a second song in that time.
    stopPolling();
    m_state.generating = true;
    m_state.errorMessage.reset();
    m_state.tracks.clear();
    m_state.selectedTaskId.reset();
    m_state.pollAttempts = 0;
    Q_EMIT changed();
    QString taskId;
    bool failed = false;
    try {
        const QString answer = co_await std::move(*submission);
        taskId = text::trim(answer);
        // A page of text or JSON text is no task to poll.
        if (!dto::isWellFormedId(taskId)) {
            throw FormatException(QStringLiteral("Music response did not contain a task ID."));
        }
    } catch (...) {
        failed = true;
    }
    if (!guard) co_return;
    if (failed) {
        m_state.generating = false;
        m_state.errorMessage = QStringLiteral("音乐生成提交失败");
        Q_EMIT changed();
        co_return;
    }
    // Both ids are set before startPolling(), whose first poll runs at once and reads
    // pollingTaskId. Selecting the same task lets the answers fill the track list.
    m_state.pollingTaskId = taskId;
    m_state.selectedTaskId = taskId;
    startPolling();
}

void MusicController::startPolling() {
    m_pollTimer.cancel();
    // Answers of earlier polls now carry an old epoch. pollOnce() drops them before it clears
    // m_pollInFlight, so the flag must be reset here or the new run would wait for them.
    ++m_pollEpoch;
    m_pollInFlight = false;
    poll();
    // The first poll may already have stopped the polling (a time-out).
    if (!m_state.generating) return;
    m_pollTimer = TimerSource::current().periodic(kPollInterval, [this] { poll(); });
}

// Emits nothing: callers set their own text or flags first and then send changed() once. The
// polled id and the attempt count stay as they were.
void MusicController::stopPolling() {
    m_pollTimer.cancel();
    ++m_pollEpoch;
    m_pollInFlight = false;
    m_state.generating = false;
}

void MusicController::poll() {
    // Only a submitted task is polled.
    if (!m_state.pollingTaskId) return;
    ++m_state.pollAttempts;
    // Stands before the in-flight test, so a request that never returns cannot hold off the
    // time-out.
    if (m_state.pollAttempts > kMaxPolls) {
        stopPolling();
        m_state.errorMessage = QStringLiteral("生成超时，请稍后在历史记录中查看");
        Q_EMIT changed();
        return;
    }
    // One request at a time: this tick only counts.
    if (m_pollInFlight) return;
    // Set before the spawn because QCoro tasks start running at once: pollOnce() may have finished
    // and cleared the flag by the time spawn() returns. Set afterwards, it would stay true and
    // block the later ticks.
    m_pollInFlight = true;
    spawn(pollOnce(m_pollEpoch, *m_state.pollingTaskId), [](std::exception_ptr) {});
}

// Epoch and task id are passed by value, so they stay those of the moment of asking, and a restart
// during the await shows up as a different m_pollEpoch.
QCoro::Task<> MusicController::pollOnce(quint64 epoch, QString taskId) {
    const auto guard = m_session.guard();
    const std::shared_ptr<MusicRepository> repository = m_repository;
    QList<MusicTrackDto> tracks;
    bool failed = false;
    try {
        tracks = co_await repository->taskTracks(taskId);
    } catch (...) {
        failed = true;
    }
    // Signed out, stopped or started again meanwhile: the answer is stale.
    if (!guard || epoch != m_pollEpoch) co_return;
    m_pollInFlight = false;
    // A failed poll stays silent and counted; an empty one means no tracks yet.
    if (failed || tracks.isEmpty()) co_return;
    if (m_state.selectedTaskId == taskId) m_state.tracks = tracks;
    bool reload = false;
    // Failure is tested first: with one failed and one completed track, polling stops with the
    // failure text and the history is not reloaded. With neither, the timer goes on.
    if (anyTrack(tracks, &MusicTrackDto::failed)) {
        stopPolling();
        m_state.errorMessage = QStringLiteral("音乐生成失败");
    } else if (anyTrack(tracks, &MusicTrackDto::completed)) {
        stopPolling();
        reload = true;
    }
    Q_EMIT changed();
    if (reload) co_await loadHistory();
}

// More than a query: a missing id sets the error text and notifies. Callers that also test busy()
// call this first, so a track without ids gets its text even while a task runs, whereas the busy
// refusal stays silent.
bool MusicController::hasSourceIds(const MusicTrackDto& track) {
    if (!track.taskId.isEmpty() && !track.audioId.isEmpty()) return true;
    m_state.errorMessage = QStringLiteral("音乐详情尚未加载完成，请稍后再试");
    Q_EMIT changed();
    return false;
}

void MusicController::beginDerivedTask(const QString& taskId) {
    m_pollTimer.cancel();
    m_state.pollingTaskId = taskId;
    m_state.selectedTaskId = taskId;
    m_state.tracks.clear();
    // startPolling() sets up its timer only while generating is true, so the flag comes first. The
    // attempt count is reset here as well because startPolling() does not do it.
    m_state.generating = true;
    m_state.pollAttempts = 0;
    Q_EMIT changed();
    startPolling();
}

// Shared ending of the three derived tasks. `missingText` is only the message of an exception
// caught right here; the page gets `failureText`. With `polls` false the id is returned and
// neither busy() nor the selection is touched.
QCoro::Task<QString> MusicController::submitDerived(std::optional<QCoro::Task<QString>> request,
                                                    QString failureText, QString missingText,
                                                    bool polls) {
    // Nothing can be submitted: silently nothing.
    if (!request) co_return QString();
    // Busy until the derived task's id arrives: a song sent meanwhile would never be followed.
    if (polls) m_state.submittingDerived = true;
    m_state.errorMessage.reset();
    Q_EMIT changed();
    const auto guard = m_session.guard();
    QString taskId;
    bool failed = false;
    try {
        const QString answer = co_await std::move(*request);
        taskId = text::trim(answer);
        if (!dto::isWellFormedId(taskId)) throw FormatException(missingText);
    } catch (...) {
        failed = true;
    }
    // Sign-out replaced the whole state, so submittingDerived is not cleared here: it now belongs
    // to the next session.
    if (!guard) co_return QString();
    // On success beginDerivedTask() sets generating in the same turn, before it notifies, so
    // listeners see no gap in busy().
    if (polls) m_state.submittingDerived = false;
    if (failed) {
        m_state.errorMessage = failureText;
        Q_EMIT changed();
        co_return QString();
    }
    if (polls) beginDerivedTask(taskId);
    co_return taskId;
}

QCoro::Task<QString> MusicController::extendTrack(MusicTrackDto track,
                                                  std::optional<qint64> continueAt,
                                                  bool defaultParamFlag, QString prompt,
                                                  std::optional<QString> style,
                                                  std::optional<QString> title) {
    if (!hasSourceIds(track) || busy()) co_return QString();
    // Plain locals: GCC 12 mishandles temporaries of a conditional inside a co_await's operands.
    if (style) style = text::trim(*style);
    if (title) title = text::trim(*title);
    std::optional<QCoro::Task<QString>> request = m_repository->extend(
        track.audioId, continueAt, defaultParamFlag, text::trim(prompt), style, title);
    co_return co_await submitDerived(std::move(request), QStringLiteral("音乐延长提交失败"),
                                     QStringLiteral("Missing extend task"), true);
}

QCoro::Task<QString> MusicController::separateTrack(MusicTrackDto track, bool splitStem) {
    if (!hasSourceIds(track) || busy()) co_return QString();
    const QString type =
        splitStem ? QStringLiteral("split_stem") : QStringLiteral("separate_vocal");
    std::optional<QCoro::Task<QString>> request =
        m_repository->separate(track.audioId, track.taskId, type);
    co_return co_await submitDerived(std::move(request), QStringLiteral("音轨分离提交失败"),
                                     QStringLiteral("Missing split task"), true);
}

// There is no busy() test because a video is not polled and can be requested while a song is being
// generated.
QCoro::Task<QString> MusicController::generateVideo(MusicTrackDto track) {
    if (!hasSourceIds(track)) co_return QString();
    std::optional<QCoro::Task<QString>> request = m_repository->video(track.audioId, track.taskId);
    co_return co_await submitDerived(std::move(request), QStringLiteral("MV 生成提交失败"),
                                     QStringLiteral("Missing video task"), false);
}

// Needs no session guard: the result goes to the awaiting caller and no state is written.
QCoro::Task<QString> MusicController::polish(QString text) {
    const QString trimmed = text::trim(text);
    if (trimmed.isEmpty()) co_return QString();
    const std::shared_ptr<MusicRepository> repository = m_repository;
    co_return co_await repository->polish(trimmed);
}

QCoro::Task<QString> MusicController::transcribeAudio(QByteArray bytes) {
    if (bytes.isEmpty()) co_return QString();
    const std::shared_ptr<MusicRepository> repository = m_repository;
    co_return co_await repository->transcribeAudio(std::move(bytes));
}

void MusicController::clearRemoteState() {
    // A history that is no user's stays.
    if (!m_repository->holdsUserData()) return;
    // Ends the session first, so coroutines still waiting find their guard expired and leave the
    // fresh state alone. The poll timer, epoch and in-flight flag live outside SessionState and
    // are reset one by one.
    m_session.end();
    m_pollTimer.cancel();
    ++m_pollEpoch;
    m_pollInFlight = false;
    m_state = SessionState();
    Q_EMIT historyReset();
    Q_EMIT changed();
}

// Unlike clearRemoteState(), this keeps the state and emits nothing. The final disconnect()
// removes the connections made to this object's signals.
void MusicController::dispose() {
    m_session.end();
    m_pollTimer.cancel();
    ++m_pollEpoch;
    m_pollInFlight = false;
    disconnect();
}

}  // namespace vorlane
