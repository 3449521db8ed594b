#pragma once

#include "features/employees/domain/GenerationRepository.h"

namespace vorlane {

// The demonstration form: seven built-in jobs and no history on a server. Sends nothing.
class DemoGenerationRepository final : public GenerationRepository {
public:
    bool isLocal() const override { return true; }
    QList<GenerationJob> initialJobs(GenerationKind kind) const override;
    QCoro::Task<std::optional<boost::json::array>> historyRecords(GenerationKind kind) override;
    QString resolveMediaUrl(const QString& url) const override { return url; }
};

}  // namespace vorlane
