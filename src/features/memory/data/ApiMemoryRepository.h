#pragma once

#include "features/memory/domain/MemoryRepository.h"

namespace vorlane {

class MemoryApi;

// The backend form, over the memory service; the list starts empty.
class ApiMemoryRepository final : public MemoryRepository {
public:
    // `memoryApi` must outlive the repository.
    explicit ApiMemoryRepository(MemoryApi* memoryApi);

    bool holdsUserData() const override { return true; }
    QList<MemoryEntryDto> initialEntries() const override { return {}; }

    QCoro::Task<MemoryListing> list(std::optional<QString> query, MemorySortOrder order) override;
    QCoro::Task<> saveSettings(MemorySettingsDto settings) override;
    // Answers the server's memory; the list keeps its members.
    QCoro::Task<MemoryCorrection> update(QString id, QString content) override;
    QCoro::Task<> remove(QString id) override;
    QCoro::Task<> resolveConflict(QString id, bool accept) override;
    QCoro::Task<> clear() override;

private:
    MemoryApi* m_memoryApi;
};

}  // namespace vorlane
