#pragma once

#include "core/network/dto/MemoryEntryDto.h"
#include "features/memory/domain/MemorySortOrder.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace vorlane {

class MemoryApi;

// What the assistant remembers about the user, and the memory and history switches. Without a
// memory service it holds four sample memories. Emits changed() after every change.
class MemoryController : public QObject {
    Q_OBJECT

public:
    // `memoryApi` may be null (no backend); it must outlive the controller.
    explicit MemoryController(MemoryApi* memoryApi, QObject* parent = nullptr);

    // The memories shown, in display order.
    QList<MemoryEntryDto> entries() const { return m_entries; }
    // The last list the server sent (without a service: the whole sample set).
    QList<MemoryEntryDto> allEntries() const { return m_allEntries; }
    bool memoryEnabled() const { return m_memoryEnabled; }
    bool historyEnabled() const { return m_historyEnabled; }
    MemorySortOrder sortOrder() const { return m_sortOrder; }
    bool loading() const { return m_loading; }
    bool savingSettings() const { return m_savingSettings; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }

    // Forgets everything of the signed-in user; nothing without a memory service.
    void clearRemoteState();

Q_SIGNALS:
    void changed();

private:
    MemoryApi* m_memoryApi = nullptr;
    QList<MemoryEntryDto> m_entries;
    QList<MemoryEntryDto> m_allEntries;
    bool m_memoryEnabled = true;
    bool m_historyEnabled = true;
    MemorySortOrder m_sortOrder = MemorySortOrder::newest;
    bool m_loading = false;
    bool m_savingSettings = false;
    std::optional<QString> m_errorMessage;
};

}  // namespace vorlane
