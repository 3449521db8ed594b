#pragma once

#include "core/async/ListRevision.h"
#include "core/async/SessionController.h"
#include "core/async/SessionScope.h"
#include "core/network/dto/MemoryEntryDto.h"
#include "features/memory/domain/MemorySortOrder.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

class MemoryRepository;

// What the assistant remembers about the user, and the memory and history switches, over the
// repository it is given (the demonstration's holds four sample memories). Emits changed()
// after every change, entriesReset() when the list was replaced and entryChanged(id) when one
// corrected memory kept its place. No operation raises: a failure becomes the error's text in
// errorMessage(). After a sign-out, late answers of any operation apply nothing.
class MemoryController : public QObject, public SessionController {
    Q_OBJECT

public:
    explicit MemoryController(std::shared_ptr<MemoryRepository> repository,
                              QObject* parent = nullptr);
    ~MemoryController() override;

    // The memories shown, in display order.
    QList<MemoryEntryDto> entries() const { return m_state.entries; }
    // The last list the repository sent (the demonstration's: the whole sample set).
    QList<MemoryEntryDto> allEntries() const { return m_state.allEntries; }
    bool memoryEnabled() const { return m_state.memoryEnabled; }
    bool historyEnabled() const { return m_state.historyEnabled; }
    MemorySortOrder sortOrder() const { return m_state.sortOrder; }
    bool loading() const { return m_state.loading; }
    bool savingSettings() const { return m_state.savingSettings; }
    std::optional<QString> errorMessage() const { return m_state.errorMessage; }

    // Loads the memories matching `query` (sent untrimmed; none lists all) in the current order,
    // with both switches. `clearExisting` empties the list first. A load overtaken by a newer
    // one applies nothing; `loading` ends with the newest. An answer that arrives after a
    // correction, deletion or clearing is asked again. A failure keeps the lists and the
    // switches.
    QCoro::Task<> load(std::optional<QString> query = std::nullopt, bool clearExisting = false);
    // Flips the order and reloads with `query`; the list shown stays meanwhile.
    QCoro::Task<> toggleSort(std::optional<QString> query = std::nullopt);
    // Each switch shows its new value at once and is put back when the server refuses it. Both
    // are locked while one is saved: a change then, or to the value it has, does nothing.
    QCoro::Task<> setMemoryEnabled(bool value);
    QCoro::Task<> setHistoryEnabled(bool value);
    // Corrects the text of memory `id` once the server has taken it; a blank text does
    // nothing. The list keeps its members (also under a search) and is sorted again.
    QCoro::Task<> update(QString id, QString content);
    QCoro::Task<> remove(QString id);
    // Settles a conflict (accept: the new memory is taken; else the former one stays), then
    // reloads the whole list without a search.
    QCoro::Task<> resolveConflict(QString id, bool accept);
    // Deletes every memory of the user, whatever the search shows.
    QCoro::Task<> clear();

    // The memories in display order: by creation time, newest or oldest first; memories
    // without a readable time count as the earliest.
    static QList<MemoryEntryDto> sorted(QList<MemoryEntryDto> entries, MemorySortOrder order);

    // SessionController: no first load (the memory page loads when it opens).
    // Forgets everything of the signed-in user; nothing when the memories are no user's.
    void clearRemoteState() override;
    // Abandons the work in flight and drops every listener.
    void dispose() override;

Q_SIGNALS:
    void changed();
    // The list was replaced as a whole.
    void entriesReset();
    // The memory `id` was corrected in place; the order did not change.
    void entryChanged(const QString& id);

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
        // Moved by each correction, deletion and clearing: a list asked for before would undo it.
        ListRevision revision;
    };

    enum class Switch { memory, history };

    SessionState initialState() const;
    QCoro::Task<> setSwitch(Switch which, bool value);
    void fail(std::exception_ptr error);
    QCoro::Task<bool> send(QCoro::Task<> request);

    std::shared_ptr<MemoryRepository> m_repository;
    SessionState m_state;
    // Counts the loads started; only the newest applies its answer.
    quint64 m_loadGeneration = 0;
    // Counts the switch changes started; a load taken before one keeps its switch values out.
    quint64 m_switchChanges = 0;
    SessionScope m_session;
};

}  // namespace vorlane
