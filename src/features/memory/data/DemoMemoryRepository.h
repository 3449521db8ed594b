#pragma once

#include "features/memory/domain/MemoryRepository.h"

namespace vorlane {

// The demonstration form: four sample memories. Sends nothing.
class DemoMemoryRepository final : public MemoryRepository {
public:
    bool isLocal() const override { return true; }
    QList<MemoryEntryDto> initialEntries() const override;
};

}  // namespace vorlane
