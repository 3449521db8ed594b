#pragma once

#include "features/employees/domain/GenerationRepository.h"

namespace vorlane {

// The demonstration form: seven built-in jobs that belong to no user, runs played in the client
// (queued for 700 ms, then an eighth of the way every 260 ms), no history on a server and a
// library kept in the client. Sends nothing.
class DemoGenerationRepository final : public GenerationRepository {
public:
    bool holdsUserData() const override { return false; }
    QList<GenerationJob> initialJobs(GenerationKind kind) const override;
    // None: no history is kept.
    QCoro::Task<std::optional<QList<GenerationHistoryRecord>>> historyRecords(
        GenerationKind kind) override;
    // None: the jobs are the client's only.
    std::optional<QCoro::Task<>> deleteRecord(QString) override { return std::nullopt; }
    // A finished picture shows the built-in coffee picture.
    std::unique_ptr<GenerationRun> run(GenerationKind kind, GenerationRequest request,
                                       Report report) override;
    // The prompt with a fixed ending, after 700 ms.
    QCoro::Task<QString> polish(GenerationKind kind, QString prompt) override;
    // A fixed text; none for an empty recording.
    QCoro::Task<QString> transcribeAudio(QByteArray bytes) override;
    std::optional<QCoro::Task<QList<StorageFileDto>>> storageFiles(
        std::optional<QString>) override {
        return std::nullopt;
    }
    // Keeps the file in the client as "local-storage-" and a number, without its bytes.
    QCoro::Task<std::optional<StorageFileDto>> addStorageFile(QByteArray bytes, QString fileName,
                                                              QString fileType,
                                                              SessionScope::Guard session) override;
    // Nothing to delete on a server.
    QCoro::Task<> deleteStorageFile(QString) override { co_return; }

private:
    // Numbers the files kept in the client.
    quint64 m_storedFiles = 0;
};

}  // namespace vorlane
