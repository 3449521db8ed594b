#pragma once

#include "core/async/SessionController.h"
#include "core/async/SessionScope.h"
#include "core/network/dto/MemoryEntryDto.h"
#include "features/memory/domain/MemorySortOrder.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace vorlane {

class MemoryApi;
class MemoryRepository;

// What the assistant remembers about the user, and the memory and history switches. Without a
// memory service it holds the demonstration repository's four sample memories. Emits changed()
// after every change, and entriesReset() when the list was replaced.
class MemoryController : public QObject, public SessionController {
    Q_OBJECT

public:
    // `memoryApi` may be null (no backend); it must outlive the controller.
    explicit MemoryController(MemoryApi* memoryApi, QObject* parent = nullptr);
    ~MemoryController() override;

    // The memories shown, in display order.
    QList<MemoryEntryDto> entries() const { return m_state.entries; }
    // The last list the server sent (in demonstration mode: the whole sample set).
    QList<MemoryEntryDto> allEntries() const { return m_state.allEntries; }
    bool memoryEnabled() const { return m_state.memoryEnabled; }
    bool historyEnabled() const { return m_state.historyEnabled; }
    MemorySortOrder sortOrder() const { return m_state.sortOrder; }
    bool loading() const { return m_state.loading; }
    bool savingSettings() const { return m_state.savingSettings; }
    std::optional<QString> errorMessage() const { return m_state.errorMessage; }

    // SessionController: no first load (the memory page loads when it opens).
    // Forgets everything of the signed-in user; nothing in demonstration mode.
    void clearRemoteState() override;
    // Abandons the work in flight and drops every listener.
    void dispose() override;

Q_SIGNALS:
    void changed();
    // The list was replaced as a whole.
    void entriesReset();

private:
    // Everything of one signed-in user; replaced as a whole at sign-out.
    struct SessionState {
        QList<MemoryEntryDto> entries;
        QList<MemoryEntryDto> allEntries;
        bool memoryEnabled = true;
        bool historyEnabled = true;
        MemorySortOrder sortOrder = MemorySortOrder::newest;
        bool loading = false;
        bool savingSettings = false;
        std::optional<QString> errorMessage;
    };

    SessionState initialState() const;

    std::shared_ptr<MemoryRepository> m_repository;
    SessionState m_state;
    SessionScope m_session;
};

}  // namespace vorlane
