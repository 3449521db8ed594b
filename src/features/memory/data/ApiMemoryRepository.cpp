/*
 * Turns repository calls into calls of the memory service. Plain commands hand the service's task
 * straight on, while list() joins two requests into one answer and update() wraps the memory that
 * comes back.
 */
#include "features/memory/data/ApiMemoryRepository.h"

#include "core/network/MemoryApi.h"

#include <exception>

namespace vorlane {

namespace {

// Waits for a task and keeps its error instead of raising it, so that two requests sent
// together are both awaited before either failure is raised.
template <class T>
QCoro::Task<std::pair<std::optional<T>, std::exception_ptr>> settle(QCoro::Task<T> task) {
    // Exactly one half of the pair is filled, so a caller must look at the error before it reads
    // the value. T cannot be void, because std::optional needs a type with values.
    try {
        co_return std::pair(std::optional<T>(co_await std::move(task)), std::exception_ptr());
    } catch (...) {
        co_return std::pair(std::optional<T>(), std::current_exception());
    }
}

}  // namespace

ApiMemoryRepository::ApiMemoryRepository(MemoryApi* memoryApi) : m_memoryApi(memoryApi) {
    Q_ASSERT(m_memoryApi);
}

QCoro::Task<MemoryListing> ApiMemoryRepository::list(std::optional<QString> query,
                                                     MemorySortOrder order) {
    // Both requests leave at once; QCoro tasks start eagerly.
    auto entries = settle(m_memoryApi->list(std::move(query), memorySortOrderApiValue(order)));
    auto settings = settle(m_memoryApi->settings());
    auto [list, listError] = co_await std::move(entries);
    auto [switches, settingsError] = co_await std::move(settings);
    // When both requests fail, the list's error is the one raised. Only past these two checks are
    // `list` and `switches` known to hold values.
    if (listError) std::rethrow_exception(listError);
    if (settingsError) std::rethrow_exception(settingsError);
    MemoryListing listing;
    listing.all = std::move(*list);
    // No filtering happens here: whatever the service answers to the query becomes both lists.
    listing.shown = listing.all;
    listing.settings = *switches;
    co_return listing;
}

QCoro::Task<> ApiMemoryRepository::saveSettings(MemorySettingsDto settings) {
    return m_memoryApi->updateSettings(settings.memoryEnabled, settings.historyEnabled);
}

QCoro::Task<MemoryCorrection> ApiMemoryRepository::update(QString id, QString content) {
    MemoryEntryDto entry = co_await m_memoryApi->update(std::move(id), std::move(content));
    co_return MemoryCorrection{std::move(entry), std::nullopt};
}

QCoro::Task<> ApiMemoryRepository::remove(QString id) { return m_memoryApi->remove(std::move(id)); }

QCoro::Task<> ApiMemoryRepository::resolveConflict(QString id, bool accept) {
    return m_memoryApi->resolveConflict(std::move(id), accept);
}

QCoro::Task<> ApiMemoryRepository::clear() { return m_memoryApi->clear(); }

}  // namespace vorlane
