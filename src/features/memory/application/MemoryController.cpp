/*
 * Holds the memory list and the two switches in one state value and changes them around repository
 * requests. An operation takes a session guard, awaits its request and touches the state again
 * only while the guard holds. Three counters settle races: the load generation lets the newest
 * load win, the list revision makes a load ask again after the list was changed, and the switch
 * count keeps older switch values out. A change of the list is announced by entriesReset() or
 * entryChanged() first and by changed() after it, with the new state already in place.
 */
#include "features/memory/application/MemoryController.h"

#include "core/async/Spawn.h"
#include "core/network/dto/DtoFields.h"
#include "core/text/Text.h"
#include "features/memory/domain/MemoryRepository.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace vorlane {

namespace {

QStringList idsOf(const QList<MemoryEntryDto>& entries) {
    QStringList out;
    out.reserve(entries.size());
    for (const auto& e : entries) out << e.id;
    return out;
}

// An id that is not in the list changes nothing, as when a search hides the corrected memory.
void replaceAll(QList<MemoryEntryDto>& entries, const QString& id, const MemoryEntryDto& with) {
    for (auto& e : entries) {
        if (e.id == id) e = with;
    }
}

}  // namespace

MemoryController::MemoryController(std::shared_ptr<MemoryRepository> repository, QObject* parent)
    : QObject(parent), m_repository(std::move(repository)), m_state(initialState()) {
    Q_ASSERT(m_repository);
}

MemoryController::~MemoryController() = default;

// The entries are taken unsorted, so the repository must hand them over newest first to match the
// default order.
MemoryController::SessionState MemoryController::initialState() const {
    SessionState state;
    state.allEntries = m_repository->initialEntries();
    state.entries = state.allEntries;
    return state;
}

// Sorts pairs of time and index instead of the memories, then moves each memory out once by its
// index. With the times 300, none and 200, newest gives the indexes 0, 2, 1 and oldest gives 1, 2,
// 0.
QList<MemoryEntryDto> MemoryController::sorted(QList<MemoryEntryDto> entries,
                                               MemorySortOrder order) {
    // Each time is read once; a memory without one counts as the earliest.
    constexpr qint64 kNoTime = std::numeric_limits<qint64>::min();
    std::vector<std::pair<qint64, qsizetype>> keys;
    keys.reserve(std::size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto& createTime = entries.at(i).createTime;
        const auto time = createTime ? dto::parseDate(*createTime) : std::nullopt;
        keys.emplace_back(time ? time->toMSecsSinceEpoch() : kNoTime, i);
    }
    const bool newestFirst = order == MemorySortOrder::newest;
    // Both directions compare strictly and the sort is stable, so memories of equal time keep the
    // order they came in, whichever order is asked for.
    std::stable_sort(keys.begin(), keys.end(), [newestFirst](const auto& a, const auto& b) {
        return newestFirst ? a.first > b.first : a.first < b.first;
    });
    QList<MemoryEntryDto> out;
    out.reserve(entries.size());
    for (const auto& key : keys) out.append(std::move(entries[key.second]));
    return out;
}

void MemoryController::fail(std::exception_ptr error) {
    m_state.errorMessage = failureMessage(error, QStringLiteral("记忆操作失败"));
    Q_EMIT changed();
}

// Repeats the request until no correction, deletion or clearing fell between asking and answering,
// then applies the last answer or error in one go.
QCoro::Task<> MemoryController::load(std::optional<QString> query, bool clearExisting) {
    const auto guard = m_session.guard();
    // This copy keeps the repository alive in the coroutine frame while the request runs.
    const std::shared_ptr<MemoryRepository> repository = m_repository;
    const quint64 generation = ++m_loadGeneration;
    // A switch changed after this request left is newer than what it answers.
    const quint64 switchChanges = m_switchChanges;
    m_state.loading = true;
    m_state.errorMessage.reset();
    // entriesReset() goes out only when there was something to empty; allEntries stays as it is
    // until the answer comes.
    const bool emptied = clearExisting && !m_state.entries.isEmpty();
    if (clearExisting) m_state.entries.clear();
    if (emptied) Q_EMIT entriesReset();
    Q_EMIT changed();

    std::optional<MemoryListing> listing;
    std::exception_ptr error;
    quint64 asked = 0;
    do {
        // Marked before each request, so that a change during the wait is noticed. An error of an
        // outdated round is dropped as well.
        asked = m_state.revision.mark();
        listing.reset();
        error = nullptr;
        try {
            listing = co_await repository->list(query, m_state.sortOrder);
        } catch (...) {
            error = std::current_exception();
        }
        // Signed out meanwhile, or a newer load will answer for the list shown.
        if (!guard || generation != m_loadGeneration) co_return;
        // Asked before a memory was corrected, deleted or cleared: the answer would undo that.
    } while (m_state.revision.changedSince(asked));
    if (error) {
        m_state.errorMessage = failureMessage(error, QStringLiteral("记忆操作失败"));
    } else {
        m_state.allEntries = std::move(listing->all);
        m_state.entries = sorted(std::move(listing->shown), m_state.sortOrder);
        // For example, a load that left at count 4 finds 5 after a switch was flipped and takes
        // only the lists. A listing without settings leaves the switches alone too.
        if (listing->settings && switchChanges == m_switchChanges) {
            m_state.memoryEnabled = listing->settings->memoryEnabled;
            m_state.historyEnabled = listing->settings->historyEnabled;
        }
    }
    m_state.loading = false;
    if (!error) Q_EMIT entriesReset();
    Q_EMIT changed();
}

QCoro::Task<> MemoryController::toggleSort(std::optional<QString> query) {
    m_state.sortOrder = m_state.sortOrder == MemorySortOrder::newest ? MemorySortOrder::oldest
                                                                     : MemorySortOrder::newest;
    Q_EMIT changed();
    co_await load(std::move(query));
}

QCoro::Task<> MemoryController::setMemoryEnabled(bool value) {
    return setSwitch(Switch::memory, value);
}

QCoro::Task<> MemoryController::setHistoryEnabled(bool value) {
    return setSwitch(Switch::history, value);
}

QCoro::Task<> MemoryController::setSwitch(Switch which, bool value) {
    const auto field = [this, which]() -> bool& {
        return which == Switch::memory ? m_state.memoryEnabled : m_state.historyEnabled;
    };
    // While one save runs no second one may start, so `previous` is still the right value to put
    // back after a failure.
    if (m_state.savingSettings || field() == value) co_return;
    const auto guard = m_session.guard();
    const std::shared_ptr<MemoryRepository> repository = m_repository;
    const bool previous = field();
    field() = value;
    ++m_switchChanges;
    m_state.savingSettings = true;
    m_state.errorMessage.reset();
    Q_EMIT changed();

    std::exception_ptr error;
    try {
        // Both flags go out together. With both on, switching memory off sends false and true, and
        // a failure restores only the memory flag.
        co_await repository->saveSettings(
            MemorySettingsDto{m_state.memoryEnabled, m_state.historyEnabled});
    } catch (...) {
        error = std::current_exception();
    }
    if (!guard) co_return;
    if (error) {
        field() = previous;
        m_state.errorMessage = failureMessage(error, QStringLiteral("记忆操作失败"));
    }
    m_state.savingSettings = false;
    Q_EMIT changed();
}

QCoro::Task<> MemoryController::update(QString id, QString content) {
    const QString corrected = text::trim(content);
    if (corrected.isEmpty()) co_return;
    const auto guard = m_session.guard();
    const std::shared_ptr<MemoryRepository> repository = m_repository;
    std::optional<MemoryCorrection> answer;
    std::exception_ptr error;
    try {
        answer = co_await repository->update(id, corrected);
    } catch (...) {
        error = std::current_exception();
    }
    if (!guard) co_return;
    if (error) {
        fail(error);
        co_return;
    }
    const MemoryEntryDto& entry = answer->entry;
    // The list is kept sorted: while the corrected memory keeps its id and its time, every memory
    // keeps its place and the sort can be skipped.
    bool samePlace = entry.id == id && !answer->shown;
    for (const MemoryEntryDto& e : std::as_const(m_state.entries)) {
        if (e.id == id && e.createTime != entry.createTime) samePlace = false;
    }
    // Taken before the lists change; the ids are compared only when the place was not certain.
    const QStringList before = samePlace ? QStringList() : idsOf(m_state.entries);
    m_state.revision.bump();
    replaceAll(m_state.allEntries, id, entry);
    if (answer->shown) {
        m_state.entries = sorted(std::move(*answer->shown), m_state.sortOrder);
    } else {
        // The search result keeps its members, whatever their new text.
        replaceAll(m_state.entries, id, entry);
        if (!samePlace) m_state.entries = sorted(std::move(m_state.entries), m_state.sortOrder);
    }
    m_state.errorMessage.reset();
    // A corrected time may leave the order as it was, for example when it moves from 10:00 to
    // 10:05 between neighbours at 09:00 and 11:00. The ids then match and entryChanged() is
    // enough.
    if (samePlace || (entry.id == id && idsOf(m_state.entries) == before)) {
        Q_EMIT entryChanged(id);
    } else {
        Q_EMIT entriesReset();
    }
    Q_EMIT changed();
}

// One change sent to the repository: true once it succeeded while the session still holds; a
// failure becomes the error text.
QCoro::Task<bool> MemoryController::send(QCoro::Task<> request) {
    const auto guard = m_session.guard();
    std::exception_ptr error;
    try {
        co_await std::move(request);
    } catch (...) {
        error = std::current_exception();
    }
    if (!guard) co_return false;
    if (error) {
        fail(error);
        co_return false;
    }
    // Cleared without a signal: the caller emits changed() once it has applied its own change.
    m_state.errorMessage.reset();
    co_return true;
}

QCoro::Task<> MemoryController::remove(QString id) {
    const std::shared_ptr<MemoryRepository> repository = m_repository;
    if (!co_await send(repository->remove(id))) co_return;
    const auto matches = [&id](const MemoryEntryDto& e) { return e.id == id; };
    m_state.entries.removeIf(matches);
    m_state.allEntries.removeIf(matches);
    // Makes a load in flight ask again, since its answer may still hold the removed memory.
    m_state.revision.bump();
    Q_EMIT entriesReset();
    Q_EMIT changed();
}

QCoro::Task<> MemoryController::resolveConflict(QString id, bool accept) {
    const std::shared_ptr<MemoryRepository> repository = m_repository;
    // The revision is not bumped here: the load below takes a new generation, which outdates the
    // loads before it.
    if (!co_await send(repository->resolveConflict(id, accept))) co_return;
    // The whole list again, whatever the page's search field holds.
    co_await load();
}

QCoro::Task<> MemoryController::clear() {
    const std::shared_ptr<MemoryRepository> repository = m_repository;
    if (!co_await send(repository->clear())) co_return;
    m_state.entries.clear();
    m_state.allEntries.clear();
    m_state.revision.bump();
    Q_EMIT entriesReset();
    Q_EMIT changed();
}

void MemoryController::clearRemoteState() {
    // Memories that are no user's stay.
    if (!m_repository->holdsUserData()) return;
    m_session.end();
    // The fresh state also sets loading and savingSettings back to false, which the abandoned
    // operations no longer do. The load and switch counters live outside it and keep counting
    // across sessions.
    m_state = initialState();
    Q_EMIT entriesReset();
    Q_EMIT changed();
}

void MemoryController::dispose() {
    // Without arguments, disconnect() cuts every connection made to this object's signals; the
    // state itself stays as it was.
    m_session.end();
    disconnect();
}

}  // namespace vorlane
