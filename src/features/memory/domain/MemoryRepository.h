#pragma once

#include "core/network/dto/MemoryEntryDto.h"
#include "core/network/dto/MemorySettingsDto.h"
#include "features/memory/domain/MemorySortOrder.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vorlane {

// One answer to a memory list request.
struct MemoryListing {
    // What the controller keeps as the last list the server sent.
    QList<MemoryEntryDto> all;
    // The memories that match the search, in the server's order.
    QList<MemoryEntryDto> shown;
    // The two switches; none when this form keeps no switches.
    std::optional<MemorySettingsDto> settings;
};

// The memory list's road to the backend. Errors reach the caller.
class MemoryRepository {
public:
    virtual ~MemoryRepository() = default;

    // True for the demonstration: the memories are built in and there is no signed-in user's
    // list to forget.
    virtual bool isLocal() const = 0;
    // The memories a fresh list shows, newest first.
    virtual QList<MemoryEntryDto> initialEntries() const = 0;

    // The memories matching `query` (sent as given; none lists all) in `order`, with the
    // switches, both asked for at once.
    virtual QCoro::Task<MemoryListing> list(std::optional<QString> query,
                                            MemorySortOrder order) = 0;
    // Saves both switches.
    virtual QCoro::Task<> saveSettings(MemorySettingsDto settings) = 0;
    // Corrects the text of memory `id`; answers the corrected memory.
    virtual QCoro::Task<MemoryEntryDto> update(QString id, QString content) = 0;
    virtual QCoro::Task<> remove(QString id) = 0;
    // Takes the conflicting memory `id` (accept) or keeps the former one.
    virtual QCoro::Task<> resolveConflict(QString id, bool accept) = 0;
    // Deletes every memory of the user.
    virtual QCoro::Task<> clear() = 0;
};

}  // namespace vorlane
