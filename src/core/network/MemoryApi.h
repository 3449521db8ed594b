#pragma once

#include "core/network/dto/MemoryEntryDto.h"
#include "core/network/dto/MemorySettingsDto.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>
#include <optional>

namespace vorlane {

class ApiClient;

// What the assistant remembers about the user, and the memory and history switches.
class MemoryApi {
public:
    explicit MemoryApi(ApiClient& client) : m_client(client) {}

    // Optionally filtered by `content` and ordered by the sort key `orderBy`.
    QCoro::Task<QList<MemoryEntryDto>> list(std::optional<QString> content = std::nullopt,
                                            std::optional<QString> orderBy = std::nullopt);
    QCoro::Task<MemorySettingsDto> settings();
    QCoro::Task<> updateSettings(bool memoryEnabled, bool historyEnabled);
    QCoro::Task<MemoryEntryDto> update(QString id, QString content);
    QCoro::Task<> remove(QString id);
    // Accepts or dismisses a conflicting memory.
    QCoro::Task<> resolveConflict(QString id, bool accept);
    // Deletes every memory of the user.
    QCoro::Task<> clear();

private:
    ApiClient& m_client;
};

}  // namespace vorlane
