#pragma once

#include "core/async/ListRevision.h"
#include "core/async/SessionController.h"
#include "core/async/SessionScope.h"
#include "core/network/dto/StorageFileDto.h"
#include "core/text/SetText.h"
#include "features/employees/domain/GenerationJob.h"
#include "features/employees/domain/GenerationRepository.h"
#include "features/employees/domain/GenerationRequest.h"

#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

// The image and video studios: each kind's job history, the job its page shows and the job its
// editor follows, over the repository it is given (the demonstration's has built-in jobs and
// plays its runs in the client). Emits changed() after every change, jobsReset(kind) when a
// kind's list was replaced, jobChanged(kind, id) when one job was, and pageChanged(kind) when the
// kind's page shows another job or its editor without its list changing.
class GenerationController : public QObject, public SessionController {
    Q_OBJECT

public:
    explicit GenerationController(std::shared_ptr<GenerationRepository> repository,
                                  QObject* parent = nullptr);
    ~GenerationController() override;

    QList<GenerationJob> jobsFor(GenerationKind kind) const { return of(kind).jobs; }
    std::optional<QString> activeJobIdFor(GenerationKind kind) const {
        return of(kind).activeJobId;
    }
    // The job the kind's page shows; none when the page shows its editor.
    std::optional<GenerationJob> activeJobFor(GenerationKind kind) const;
    // The page's editor follows its own run, still queued or generating.
    bool isForegroundGenerating(GenerationKind kind) const;
    // What the kind's page shows, from its ids.
    enum class PageForm { editor, editorWithProgress, result };
    PageForm pageFormFor(GenerationKind kind) const;
    std::optional<QString> errorMessage() const { return m_state.errorMessage; }
    // The error text with the serial of its setting.
    const SetText& errorText() const { return m_state.errorMessage; }
    QList<StorageFileDto> storageFiles() const { return m_state.storageFiles; }
    bool loadingStorage() const { return m_state.loadingStorage; }
    std::optional<QString> storageError() const { return m_state.storageError; }

    // Replaces the image history, then the video history, with the material log's first page;
    // of overlapping loads, the one that asked for a kind last applies its answer. A kind's
    // answer that arrives after a deletion made meanwhile is asked for again.
    // A kind whose load fails keeps its list and shows nothing; the other kind still loads.
    // Records that are not a list change nothing. Never fails.
    QCoro::Task<> loadHistories();

    // Shows a job's result: the active id becomes `id`, the foreground id none. An unknown id,
    // or the job already shown with no job in the foreground, changes nothing.
    void selectJob(GenerationKind kind, const QString& id);
    // The page shows its editor again; running jobs go on. Nothing without an active job.
    void showEditor(GenerationKind kind);
    // A local rename with the trimmed title; an empty one does nothing. Nothing is sent.
    void renameJob(GenerationKind kind, const QString& id, const QString& title);
    // Deletes the job's record in the material log first when the log has one (failure:
    // "生成记录删除失败", the job stays); other jobs are removed in the client only. Never fails.
    QCoro::Task<> deleteJob(GenerationKind kind, QString id);

    // Creates the job in front of the kind's list, makes it active and foreground, and has the
    // repository run it without being awaited.
    void start(GenerationKind kind, GenerationRequest request);
    // The polished prompt; failures reach the caller.
    QCoro::Task<QString> polish(GenerationKind kind, QString prompt);
    // The text of a WAV recording; failures reach the caller.
    QCoro::Task<QString> transcribeAudio(QByteArray bytes);

    // The library, all types. Never fails; only the load started last applies its answer, and an
    // answer that arrives after a deletion made meanwhile is asked for again.
    QCoro::Task<> loadStorageFiles(std::optional<QString> fileType = std::nullopt);
    // Uploads and registers a file, then reloads the library; a library kept in the client
    // shows the file at once. Fails after recording "素材上传失败，请重试".
    QCoro::Task<> uploadStorageFile(QByteArray bytes, QString fileName, QString fileType);
    // Fails after recording "素材删除失败，请重试"; the list is then unchanged.
    QCoro::Task<> deleteStorageFile(QString id);

    // SessionController: the first load is loadHistories.
    QCoro::Task<> firstLoad() override { return loadHistories(); }
    // Forgets everything of the signed-in user, its runs stopped; nothing when the jobs are no
    // user's.
    void clearRemoteState() override;
    // Stops every run, abandons the loads in flight and drops every listener.
    void dispose() override;

Q_SIGNALS:
    void changed();
    // The kind's list was replaced as a whole.
    void jobsReset(GenerationKind kind);
    // One job was replaced in place.
    void jobChanged(GenerationKind kind, const QString& id);
    // The kind's active or foreground job changed while its list stayed.
    void pageChanged(GenerationKind kind);

private:
    struct KindState {
        QList<GenerationJob> jobs;
        std::optional<QString> activeJobId;
        std::optional<QString> foregroundJobId;
        // Numbers the history loads; only the latest applies its answer.
        quint64 historyLoads = 0;
        // Moved by each deletion.
        ListRevision revision;
    };
    struct Run {
        GenerationKind kind = GenerationKind::image;
        std::unique_ptr<GenerationRun> run;
    };
    // Everything of one signed-in user; replaced as a whole at sign-out.
    struct SessionState {
        std::array<KindState, 2> kinds;
        // The runs started, by job id; each lives while its job is listed.
        std::map<QString, Run> runs;
        SetText errorMessage;
        QList<StorageFileDto> storageFiles;
        bool loadingStorage = false;
        std::optional<QString> storageError;
        // Numbers the library loads; only the latest applies its answer.
        quint64 storageLoads = 0;
        // Moved by each deletion from the library.
        ListRevision storageRevision;
    };

    const KindState& of(GenerationKind kind) const { return m_state.kinds[size_t(kind)]; }
    KindState& of(GenerationKind kind) { return m_state.kinds[size_t(kind)]; }
    SessionState initialState() const;
    GenerationJob jobFromRecord(GenerationKind kind, const GenerationHistoryRecord& record);
    const GenerationJob* find(GenerationKind kind, const QString& id) const;
    template <class Change>
    void replace(GenerationKind kind, const QString& id, Change change);
    void apply(GenerationKind kind, const QString& id, const GenerationUpdate& update);
    // Stops the runs of the kind whose job left its list.
    void dropRunsWithoutJob(GenerationKind kind);

    std::shared_ptr<GenerationRepository> m_repository;
    SessionState m_state;
    // Numbers the "generation-" and "remote-" ids; never reset.
    quint64 m_sequence = 0;
    SessionScope m_session;
};

}  // namespace vorlane
