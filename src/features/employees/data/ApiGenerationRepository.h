#pragma once

#include "features/employees/domain/GenerationRepository.h"

namespace vorlane {

class CompletionApi;
class MaterialApi;

// The backend form: the completion service and the material log.
class ApiGenerationRepository final : public GenerationRepository {
public:
    // Both services must outlive the repository.
    ApiGenerationRepository(CompletionApi* completions, MaterialApi* materials);

    bool isLocal() const override { return false; }
    QList<GenerationJob> initialJobs(GenerationKind) const override { return {}; }
    QCoro::Task<std::optional<boost::json::array>> historyRecords(GenerationKind kind) override;
    QString resolveMediaUrl(const QString& url) const override;
    bool deletesRecords() const override { return true; }
    QCoro::Task<> deleteRecord(QString id) override;
    QCoro::Task<boost::json::value> create(GenerationKind kind, boost::json::object body) override;
    QCoro::Task<boost::json::object> status(GenerationKind kind, QString taskId) override;
    QCoro::Task<QString> polish(GenerationKind kind, QString prompt) override;

private:
    CompletionApi* m_completions;
    MaterialApi* m_materials;
};

}  // namespace vorlane
