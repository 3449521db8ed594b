#pragma once

#include "core/network/dto/MemoryEntryDto.h"

#include <QList>

namespace vorlane {

// The memory list's road to the backend. Errors reach the caller.
class MemoryRepository {
public:
    virtual ~MemoryRepository() = default;

    // True for the demonstration: the memories are built in and there is no signed-in user's
    // list to forget.
    virtual bool isLocal() const = 0;
    // The memories a fresh list shows, newest first.
    virtual QList<MemoryEntryDto> initialEntries() const = 0;
};

}  // namespace vorlane
