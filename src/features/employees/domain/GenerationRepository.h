#pragma once

#include "core/async/SessionScope.h"
#include "core/network/dto/StorageFileDto.h"
#include "features/employees/domain/GenerationHistoryRecord.h"
#include "features/employees/domain/GenerationJob.h"
#include "features/employees/domain/GenerationRequest.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <boost/json.hpp>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

// What a run reports about its job: the fields that changed.
struct GenerationUpdate {
    std::optional<GenerationPhase> phase{};
    std::optional<double> progress{};
    std::optional<QString> taskId{};
    std::optional<QString> mediaUrl{};
    std::optional<QString> mediaAsset{};
    // The end of a run returns the page from its progress when the page follows the run's job;
    // with this set, whichever job the page follows.
    bool leavesAnyForeground = false;
};

// How the ids of library files kept in the client begin.
inline constexpr char kClientStorageFilePrefix[] = "local-storage-";

// One job's run. Destroying it stops the run: nothing is reported afterwards.
class GenerationRun {
public:
    virtual ~GenerationRun() = default;
};

// The generation studios' road to the completion service, the material log and the reference
// library. Errors reach the caller.
class GenerationRepository {
public:
    using Report = std::function<void(const GenerationUpdate&)>;

    virtual ~GenerationRepository() = default;

    // True when the jobs and the library are the signed-in user's, so that a sign-out forgets
    // them.
    virtual bool holdsUserData() const = 0;
    // The jobs a studio starts with, first row on top.
    virtual QList<GenerationJob> initialJobs(GenerationKind kind) const = 0;
    // The records of the first page of the kind's history, in the server's order (elements that
    // are not records skipped); none when there are none to show (they are not a list, or no
    // history is kept).
    virtual QCoro::Task<std::optional<QList<GenerationHistoryRecord>>> historyRecords(
        GenerationKind kind) = 0;
    // The request that deletes the job `id` from the material log; none when the log has no
    // such record (the job is the client's only).
    virtual std::optional<QCoro::Task<>> deleteRecord(QString id) = 0;

    // Runs a job of `request`: `report` receives each change of the job, the last one with the
    // phase completed or failed. Reports may come before this returns.
    virtual std::unique_ptr<GenerationRun> run(GenerationKind kind, GenerationRequest request,
                                               Report report) = 0;
    // The prompt polished for the kind.
    virtual QCoro::Task<QString> polish(GenerationKind kind, QString prompt) = 0;
    // The text of a WAV recording.
    virtual QCoro::Task<QString> transcribeAudio(QByteArray bytes) = 0;

    // The request for the library's files of a type (none: all); none when the library is kept
    // in the client only.
    virtual std::optional<QCoro::Task<QList<StorageFileDto>>> storageFiles(
        std::optional<QString> fileType) = 0;
    // Adds a file to the library: uploads and registers it, answering none (the library is to be
    // loaded again), or keeps it in the client, answering the entry to show. Nothing is
    // registered once `session` has failed.
    virtual QCoro::Task<std::optional<StorageFileDto>> addStorageFile(
        QByteArray bytes, QString fileName, QString fileType, SessionScope::Guard session) = 0;
    // Deletes a library file; one kept in the client has nothing to delete on a server.
    virtual QCoro::Task<> deleteStorageFile(QString id) = 0;
};

}  // namespace vorlane
