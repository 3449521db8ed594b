/*
 * Keeps the jobs of the image and video studios and the shared file library in one state object,
 * and changes it as repository answers and run updates come in. Coroutines that write an answer
 * into that state take a session guard before they await and test it afterwards, because a
 * sign-out replaces the state as a whole. Load numbers settle which of several overlapping loads
 * counts, and list revisions tell a load that its answer predates a deletion. A started run
 * reports back through apply, which finds its job by id. Signals go out once the lists and ids are
 * written.
 */
#include "features/employees/application/GenerationController.h"

#include "core/text/Text.h"
#include "features/employees/domain/GenerationAnswers.h"
#include "features/employees/domain/GenerationRepository.h"

namespace vorlane {

namespace {

// The order matters: loadHistories awaits one kind before it asks for the next, so images load
// ahead of videos.
constexpr GenerationKind kKinds[] = {GenerationKind::image, GenerationKind::video};

QString historyTitle(const QString& text) {
    // Counted in UTF-16 units. A text of exactly 18 stays whole, one of 20 plain letters becomes
    // its first 18 and the ellipsis, and one whose 18th unit opens a surrogate pair keeps 17.
    constexpr qsizetype limit = 18;
    if (text.size() <= limit) return text;
    // Never cut a surrogate pair in half.
    const qsizetype cut = text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit;
    return text.left(cut) + QStringLiteral("…");
}

// Fixed texts for the state. What the caught exception itself says is not recorded with them.
const QString kDeleteFailed = QStringLiteral("生成记录删除失败");
const QString kStorageLoadFailed = QStringLiteral("素材加载失败，请重试");
const QString kStorageUploadFailed = QStringLiteral("素材上传失败，请重试");
const QString kStorageDeleteFailed = QStringLiteral("素材删除失败，请重试");

// An update without a phase equals neither value, so one that only carries progress does not end
// the job.
bool ends(const GenerationUpdate& update) {
    return update.phase == GenerationPhase::completed || update.phase == GenerationPhase::failed;
}

}  // namespace

// initialState() already calls the repository, which works because m_repository is declared before
// m_state. Declaring them the other way round would call through a pointer not yet set.
GenerationController::GenerationController(std::shared_ptr<GenerationRepository> repository,
                                           QObject* parent)
    : QObject(parent), m_repository(std::move(repository)), m_state(initialState()) {
    Q_ASSERT(m_repository);
}

GenerationController::~GenerationController() = default;

GenerationController::SessionState GenerationController::initialState() const {
    SessionState state;
    for (GenerationKind kind : kKinds) {
        // The kind's numeric value is the index into a two-element array, so the enumerators must
        // stay 0 and 1.
        state.kinds[size_t(kind)].jobs = m_repository->initialJobs(kind);
    }
    return state;
}

GenerationJob GenerationController::jobFromRecord(GenerationKind kind,
                                                  const GenerationHistoryRecord& record) {
    GenerationJob job;
    job.kind = kind;
    // The record's own id comes first because deleteJob hands the job id to deleteRecord. A record
    // with id 42 and a task id becomes job "42"; the task id serves as job id only when the first
    // is missing.
    if (record.id) {
        job.id = *record.id;
    } else if (record.taskId) {
        job.id = *record.taskId;
    } else {
        // This id is new on each load, so a selection of such a job does not survive a reload of
        // the history.
        job.id = QStringLiteral("remote-%1").arg(++m_sequence);
    }
    // A session name is taken in full; only a title made from the prompt is shortened.
    if (record.sessionName) {
        job.title = *record.sessionName;
    } else {
        job.title =
            historyTitle(record.prompt.isEmpty() ? QStringLiteral("未命名任务") : record.prompt);
    }
    job.prompt = record.prompt;
    job.phase = record.phase();
    job.progress = record.progress();
    // Ratio and quality are not read from the record; a job from the history gets these fixed
    // values.
    job.ratio = QStringLiteral("1:1");
    job.quality = kind == GenerationKind::image ? QStringLiteral("1K") : QStringLiteral("普清480p");
    job.mediaUrl = record.mediaUrl;
    job.taskId = record.taskId;
    return job;
}

QCoro::Task<> GenerationController::loadHistories() {
    const auto guard = m_session.guard();
    // The local pointer keeps the repository alive across the awaits, whatever becomes of the
    // controller's own pointer.
    const std::shared_ptr<GenerationRepository> repository = m_repository;
    for (GenerationKind kind : kKinds) {
        std::optional<QList<GenerationHistoryRecord>> records;
        bool failed = false;
        // The number is taken once per kind, outside the loop: asking again after a deletion is
        // still the same load.
        const quint64 load = ++of(kind).historyLoads;
        quint64 asked = 0;
        // Asked again while a job was deleted before the answer came: it would list the job again.
        do {
            // Marked before the request goes out, so a deletion at any moment of the wait counts
            // as a change. A mark taken after the answer would miss it.
            asked = of(kind).revision.mark();
            records.reset();
            failed = false;
            try {
                records = co_await repository->historyRecords(kind);
            } catch (...) {
                failed = true;
            }
            // Signed out meanwhile: the answer belongs to the previous session.
            if (!guard) co_return;
        } while (load == of(kind).historyLoads && of(kind).revision.changedSince(asked));
        // A later load has asked for this kind: its answer counts.
        if (load != of(kind).historyLoads) continue;
        // A failure is swallowed: the kind keeps its list, nothing is shown, the other kind
        // still loads.
        if (failed || !records) continue;
        QList<GenerationJob> jobs;
        jobs.reserve(records->size());
        for (const auto& record : *records) jobs.append(jobFromRecord(kind, record));
        // The ids of the active and foreground jobs are left alone. If the new list lacks the
        // active one, activeJobFor finds nothing and the page falls back to its editor.
        of(kind).jobs = std::move(jobs);
        // Has to follow the assignment, since it looks the jobs up in the new list. A run
        // "generation-3" whose id is not among the records is stopped here.
        dropRunsWithoutJob(kind);
        Q_EMIT jobsReset(kind);
        Q_EMIT changed();
        // A listener of the two signals may have ended the session, and the next turn must not
        // load for it.
        if (!guard) co_return;
    }
}

// The pointer leads into the kind's list and holds only until that list changes; copy the job to
// keep it longer.
const GenerationJob* GenerationController::find(GenerationKind kind, const QString& id) const {
    for (const auto& job : of(kind).jobs) {
        if (job.id == id) return &job;
    }
    return nullptr;
}

template <class Change>
void GenerationController::replace(GenerationKind kind, const QString& id, Change change) {
    auto& jobs = of(kind).jobs;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        if (jobs.at(i).id != id) continue;
        // The change works on a copy that is then moved back. Nothing of the list is touched after
        // the signals, whose listeners may alter it. An unknown id changes nothing and emits
        // nothing.
        GenerationJob job = jobs.at(i);
        change(job);
        jobs[i] = std::move(job);
        Q_EMIT jobChanged(kind, id);
        Q_EMIT changed();
        return;
    }
}

// The active id may name a job that has left the list, so the id alone does not prove that there
// is something to show.
std::optional<GenerationJob> GenerationController::activeJobFor(GenerationKind kind) const {
    const auto& active = of(kind).activeJobId;
    if (!active) return std::nullopt;
    if (const GenerationJob* job = find(kind, *active)) return *job;
    return std::nullopt;
}

bool GenerationController::isForegroundGenerating(GenerationKind kind) const {
    const auto job = activeJobFor(kind);
    // An empty foreground id compares unequal to any job id, so this test also covers having no
    // foreground job.
    if (!job || job->id != of(kind).foregroundJobId) return false;
    return job->phase == GenerationPhase::queued || job->phase == GenerationPhase::generating;
}

GenerationController::PageForm GenerationController::pageFormFor(GenerationKind kind) const {
    if (!activeJobFor(kind)) return PageForm::editor;
    if (isForegroundGenerating(kind)) return PageForm::editorWithProgress;
    return PageForm::result;
}

void GenerationController::selectJob(GenerationKind kind, const QString& id) {
    if (!find(kind, id)) return;
    KindState& state = of(kind);
    // After start() both ids name the new job. Selecting that same job therefore passes this test,
    // and the page turns from editor with progress to result while the run goes on.
    if (state.activeJobId == id && !state.foregroundJobId) return;
    state.foregroundJobId.reset();
    state.activeJobId = id;
    Q_EMIT pageChanged(kind);
    Q_EMIT changed();
}

void GenerationController::showEditor(GenerationKind kind) {
    KindState& state = of(kind);
    if (!state.activeJobId) return;
    state.activeJobId.reset();
    state.foregroundJobId.reset();
    Q_EMIT pageChanged(kind);
    Q_EMIT changed();
}

void GenerationController::renameJob(GenerationKind kind, const QString& id, const QString& title) {
    const QString trimmed = text::trim(title);
    if (trimmed.isEmpty()) return;
    // The title lives in this list only, so the next history load that succeeds replaces it with
    // the record's.
    replace(kind, id, [&](GenerationJob& job) { job.title = trimmed; });
}

QCoro::Task<> GenerationController::deleteJob(GenerationKind kind, QString id) {
    const auto guard = m_session.guard();
    const std::shared_ptr<GenerationRepository> repository = m_repository;
    m_state.errorMessage.reset();
    // No request means the repository has no record to delete for this id, and the job is removed
    // here without waiting.
    if (std::optional<QCoro::Task<>> request = repository->deleteRecord(id)) {
        bool failed = false;
        try {
            co_await std::move(*request);
        } catch (...) {
            failed = true;
        }
        if (!guard) co_return;
        if (failed) {
            m_state.errorMessage = kDeleteFailed;
            Q_EMIT changed();
            co_return;
        }
    }
    // Erasing the entry destroys the run, which stops it. It comes before the lookup in the list,
    // so a run goes even if its job is no longer listed.
    m_state.runs.erase(id);
    KindState& state = of(kind);
    if (state.jobs.removeIf([&](const GenerationJob& job) { return job.id == id; }) == 0) {
        co_return;
    }
    // Makes a loadHistories still waiting for its answer ask again instead of listing the job once
    // more.
    state.revision.bump();
    if (state.activeJobId == id) state.activeJobId.reset();
    if (state.foregroundJobId == id) state.foregroundJobId.reset();
    Q_EMIT jobsReset(kind);
    Q_EMIT changed();
}

void GenerationController::start(GenerationKind kind, GenerationRequest request) {
    const QString id = QStringLiteral("generation-%1").arg(++m_sequence);
    GenerationJob job;
    job.id = id;
    job.kind = kind;
    // The request is moved into the run further down, so what the job needs from it is copied
    // first.
    job.title = historyTitle(request.prompt);
    job.prompt = request.prompt;
    job.ratio = request.ratio;
    job.quality = request.quality;
    job.durationSeconds = request.durationSeconds;
    job.generateAudio = request.generateAudio;
    KindState& state = of(kind);
    // The job must be listed before run() is called: a run may report at once, as runRemote does
    // before its first await, and apply drops updates for a job it cannot find.
    state.jobs.prepend(std::move(job));
    state.activeJobId = id;
    state.foregroundJobId = id;
    Q_EMIT jobsReset(kind);
    Q_EMIT changed();
    // Held with the session, so that deleting the job or signing out stops its run.
    m_state.runs[id] = Run{
        kind, m_repository->run(
                  kind, std::move(request),
                  [this, kind, id](const GenerationUpdate& update) { apply(kind, id, update); })};
}

void GenerationController::apply(GenerationKind kind, const QString& id,
                                 const GenerationUpdate& update) {
    // A job deleted or cleared meanwhile: the run ends without effect.
    if (!find(kind, id)) return;
    // The page leaves the progress of its foreground job, which need not be this one.
    const bool leaves = ends(update) && of(kind).foregroundJobId &&
                        (update.leavesAnyForeground || of(kind).foregroundJobId == id);
    // Cleared before replace() emits, so a listener of jobChanged already reads the result form.
    // With A and B started in turn, B is in the foreground; if A ends with leavesAnyForeground,
    // the page leaves B's progress and shows B as a result.
    if (leaves) of(kind).foregroundJobId.reset();
    replace(kind, id, [&update](GenerationJob& job) {
        // Fields absent from the update keep the job's value; a failure sent without progress
        // leaves the last figure standing.
        if (update.phase) job.phase = *update.phase;
        if (update.progress) job.progress = *update.progress;
        if (update.taskId) job.taskId = update.taskId;
        if (update.mediaUrl) job.mediaUrl = update.mediaUrl;
        if (update.mediaAsset) job.mediaAsset = update.mediaAsset;
    });
    if (leaves) Q_EMIT pageChanged(kind);
}

void GenerationController::dropRunsWithoutJob(GenerationKind kind) {
    std::erase_if(m_state.runs, [this, kind](const auto& entry) {
        // Both kinds share one map. Without the kind test the other studio's runs would be stopped
        // too, as their ids are not in this kind's list.
        return entry.second.kind == kind && !find(kind, entry.first);
    });
}

QCoro::Task<QString> GenerationController::polish(GenerationKind kind, QString prompt) {
    const std::shared_ptr<GenerationRepository> repository = m_repository;
    co_return co_await repository->polish(kind, std::move(prompt));
}

QCoro::Task<QString> GenerationController::transcribeAudio(QByteArray bytes) {
    const std::shared_ptr<GenerationRepository> repository = m_repository;
    co_return co_await repository->transcribeAudio(std::move(bytes));
}

QCoro::Task<> GenerationController::loadStorageFiles(std::optional<QString> fileType) {
    const auto guard = m_session.guard();
    const std::shared_ptr<GenerationRepository> repository = m_repository;
    std::optional<QCoro::Task<QList<StorageFileDto>>> request = repository->storageFiles(fileType);
    if (!request) {
        // A library kept in the client is all there is.
        m_state.storageError.reset();
        Q_EMIT changed();
        co_return;
    }
    // Starts at zero again in a new session, so an old number could match a new one. That is why
    // the guard is tested ahead of it below.
    const quint64 load = ++m_state.storageLoads;
    m_state.loadingStorage = true;
    m_state.storageError.reset();
    Q_EMIT changed();
    std::optional<QList<StorageFileDto>> files;
    while (request) {
        const quint64 asked = m_state.storageRevision.mark();
        // An exception leaves this empty, and that is how a failure is told from an empty library.
        // The files listed before are then kept.
        files.reset();
        try {
            files = co_await std::move(*request);
        } catch (...) {
        }
        // Signed out, or a later load has started: that one answers.
        if (!guard || load != m_state.storageLoads) co_return;
        // An empty request ends the loop; it is filled again only if a deletion came in between.
        request.reset();
        // Asked before a file was deleted: the answer would list it again.
        if (m_state.storageRevision.changedSince(asked))
            request = repository->storageFiles(fileType);
    }
    if (files) {
        m_state.storageFiles = std::move(*files);
    } else {
        m_state.storageError = kStorageLoadFailed;
    }
    m_state.loadingStorage = false;
    Q_EMIT changed();
}

QCoro::Task<> GenerationController::uploadStorageFile(QByteArray bytes, QString fileName,
                                                      QString fileType) {
    const auto guard = m_session.guard();
    const std::shared_ptr<GenerationRepository> repository = m_repository;
    m_state.storageError.reset();
    std::optional<StorageFileDto> kept;
    std::exception_ptr error;
    try {
        // The guard goes along because the repository may have several steps to take and must be
        // able to stop between them.
        kept = co_await repository->addStorageFile(std::move(bytes), std::move(fileName),
                                                   std::move(fileType), guard);
    } catch (...) {
        error = std::current_exception();
    }
    // After a sign-out nothing is recorded or reported.
    if (!guard) co_return;
    if (error) {
        m_state.storageError = kStorageUploadFailed;
        Q_EMIT changed();
        // The caller still gets the original exception, but only in a live session: after a
        // sign-out the coroutine ends normally even if the upload failed.
        std::rethrow_exception(error);
    }
    if (kept) {
        m_state.storageFiles.prepend(std::move(*kept));
        Q_EMIT changed();
        co_return;
    }
    // Without a file type the whole library is asked for, whatever the type of the upload.
    co_await loadStorageFiles();
}

QCoro::Task<> GenerationController::deleteStorageFile(QString id) {
    const auto guard = m_session.guard();
    const std::shared_ptr<GenerationRepository> repository = m_repository;
    m_state.storageError.reset();
    std::exception_ptr error;
    try {
        co_await repository->deleteStorageFile(id);
    } catch (...) {
        error = std::current_exception();
    }
    if (!guard) co_return;
    if (error) {
        m_state.storageError = kStorageDeleteFailed;
        Q_EMIT changed();
        std::rethrow_exception(error);
    }
    m_state.storageFiles.removeIf([&](const StorageFileDto& file) { return file.id == id; });
    // Bumped even if the file was not in the list, because a load under way may still bring it.
    m_state.storageRevision.bump();
    Q_EMIT changed();
}

void GenerationController::clearRemoteState() {
    // Jobs that are no user's stay.
    if (!m_repository->holdsUserData()) return;
    // The session ends before the state is replaced, so that waiting coroutines find their guard
    // expired and do not write into the next user's state. Replacing the state also destroys the
    // runs.
    m_session.end();
    m_state = initialState();
    for (GenerationKind kind : kKinds) Q_EMIT jobsReset(kind);
    Q_EMIT changed();
}

void GenerationController::dispose() {
    m_session.end();
    // Only the runs go; jobs and files stay readable, unlike in clearRemoteState.
    m_state.runs.clear();
    disconnect();
}

}  // namespace vorlane
