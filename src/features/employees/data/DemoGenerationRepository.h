#pragma once

#include "features/employees/domain/GenerationRepository.h"

namespace vorlane {

class CompletionApi;
class MaterialApi;

// The demonstration form: seven built-in jobs, runs in the client and no history on a server.
// A completion service alone still polishes and resolves media addresses; a material log alone
// still deletes records. Both may be null.
class DemoGenerationRepository final : public GenerationRepository {
public:
    explicit DemoGenerationRepository(CompletionApi* completions = nullptr,
                                      MaterialApi* materials = nullptr)
        : m_completions(completions), m_materials(materials) {}

    bool isLocal() const override { return true; }
    QList<GenerationJob> initialJobs(GenerationKind kind) const override;
    QCoro::Task<std::optional<boost::json::array>> historyRecords(GenerationKind kind) override;
    QString resolveMediaUrl(const QString& url) const override;
    bool deletesRecords() const override { return m_materials != nullptr; }
    QCoro::Task<> deleteRecord(QString id) override;
    QCoro::Task<boost::json::value> create(GenerationKind kind, boost::json::object body) override;
    QCoro::Task<boost::json::object> status(GenerationKind kind, QString taskId) override;
    // Without a completion service: the prompt with a fixed ending, after 700 ms.
    QCoro::Task<QString> polish(GenerationKind kind, QString prompt) override;

private:
    CompletionApi* m_completions;
    MaterialApi* m_materials;
};

}  // namespace vorlane
