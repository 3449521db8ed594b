#pragma once

#include "features/employees/domain/GenerationRepository.h"

namespace vorlane {

class BackendServices;

// The backend form: the completion service, the material log, uploads, speech and the storage
// library. Runs are created on the backend and their state is polled every 2 s, at most 60
// times; a status request that fails for a passing reason (no connection, a reset, a time-out,
// 429 or 5xx) only spends its turn. A task id that is not well-formed (dto::isWellFormedId)
// counts as none.
class ApiGenerationRepository final : public GenerationRepository {
public:
    // `services` must outlive the repository.
    explicit ApiGenerationRepository(BackendServices& services) : m_services(services) {}

    bool holdsUserData() const override { return true; }
    QList<GenerationJob> initialJobs(GenerationKind) const override { return {}; }
    QCoro::Task<std::optional<QList<GenerationHistoryRecord>>> historyRecords(
        GenerationKind kind) override;
    // Only numbered ids are records of the log.
    std::optional<QCoro::Task<>> deleteRecord(QString id) override;
    std::unique_ptr<GenerationRun> run(GenerationKind kind, GenerationRequest request,
                                       Report report) override;
    QCoro::Task<QString> polish(GenerationKind kind, QString prompt) override;
    QCoro::Task<QString> transcribeAudio(QByteArray bytes) override;
    std::optional<QCoro::Task<QList<StorageFileDto>>> storageFiles(
        std::optional<QString> fileType) override;
    QCoro::Task<std::optional<StorageFileDto>> addStorageFile(QByteArray bytes, QString fileName,
                                                              QString fileType,
                                                              SessionScope::Guard session) override;
    QCoro::Task<> deleteStorageFile(QString id) override;

private:
    BackendServices& m_services;
};

}  // namespace vorlane
