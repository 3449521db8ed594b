#pragma once

#include "features/memory/domain/MemoryRepository.h"

namespace vorlane {

class MemoryApi;

// The backend form, over the memory service; the list starts empty.
class ApiMemoryRepository final : public MemoryRepository {
public:
    // `memoryApi` must outlive the repository.
    explicit ApiMemoryRepository(MemoryApi* memoryApi) : m_memoryApi(memoryApi) {}

    bool isLocal() const override { return false; }
    QList<MemoryEntryDto> initialEntries() const override { return {}; }

private:
    // Kept for the memory operations of the memory page.
    MemoryApi* m_memoryApi;
};

}  // namespace vorlane
