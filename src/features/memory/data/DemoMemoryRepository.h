#pragma once

#include "features/memory/domain/MemoryRepository.h"

namespace vorlane {

// The demonstration form: four sample memories, changed in memory for the run; no switches.
// Sends nothing.
class DemoMemoryRepository final : public MemoryRepository {
public:
    DemoMemoryRepository();

    bool holdsUserData() const override { return false; }
    QList<MemoryEntryDto> initialEntries() const override { return m_entries; }

    // The whole set as `all`; `shown` holds those whose content or category contains the
    // trimmed query in any letter case (all of them for a blank one). The order is left to the
    // caller.
    QCoro::Task<MemoryListing> list(std::optional<QString> query, MemorySortOrder order) override;
    QCoro::Task<> saveSettings(MemorySettingsDto settings) override;
    // The corrected memory keeps its id, category, weights and dates and counts as the user's
    // own, settled correction; the page shows the whole set again, whatever the search was.
    QCoro::Task<MemoryCorrection> update(QString id, QString content) override;
    QCoro::Task<> remove(QString id) override;
    // Accepting settles the memory; dismissing drops it.
    QCoro::Task<> resolveConflict(QString id, bool accept) override;
    QCoro::Task<> clear() override;

private:
    QList<MemoryEntryDto> m_entries;
};

}  // namespace vorlane
