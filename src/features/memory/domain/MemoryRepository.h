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

// The answer to a correction.
struct MemoryCorrection {
    // The corrected memory.
    MemoryEntryDto entry;
    // The memories the page shows afterwards when this form lists them anew; none keeps the
    // members of the list shown (also under a search).
    std::optional<QList<MemoryEntryDto>> shown;
};

// The memory list's road to the backend. Errors reach the caller.
class MemoryRepository {
public:
    virtual ~MemoryRepository() = default;

    // True when the memories are the signed-in user's, so that a sign-out forgets them; the
    // demonstration's samples belong to no user.
    virtual bool holdsUserData() const = 0;
    // The memories a fresh list shows, newest first.
    virtual QList<MemoryEntryDto> initialEntries() const = 0;

    // The memories matching `query` (sent as given; none lists all) in `order`, with the
    // switches, both asked for at once.
    virtual QCoro::Task<MemoryListing> list(std::optional<QString> query,
                                            MemorySortOrder order) = 0;
    // Saves both switches.
    virtual QCoro::Task<> saveSettings(MemorySettingsDto settings) = 0;
    // Corrects the text of memory `id`.
    virtual QCoro::Task<MemoryCorrection> update(QString id, QString content) = 0;
    virtual QCoro::Task<> remove(QString id) = 0;
    // Takes the conflicting memory `id` (accept) or keeps the former one.
    virtual QCoro::Task<> resolveConflict(QString id, bool accept) = 0;
    // Deletes every memory of the user.
    virtual QCoro::Task<> clear() = 0;
};

}  // namespace vorlane
