#pragma once

#include "features/employees/domain/GenerationRepository.h"

namespace vorlane {

class CompletionApi;
class MaterialApi;

// The backend form: the material log and the completion service's media addresses.
class ApiGenerationRepository final : public GenerationRepository {
public:
    // Both services must outlive the repository.
    ApiGenerationRepository(CompletionApi* completions, MaterialApi* materials);

    bool isLocal() const override { return false; }
    QList<GenerationJob> initialJobs(GenerationKind) const override { return {}; }
    QCoro::Task<std::optional<boost::json::array>> historyRecords(GenerationKind kind) override;
    QString resolveMediaUrl(const QString& url) const override;

private:
    CompletionApi* m_completions;
    MaterialApi* m_materials;
};

}  // namespace vorlane
