/*
 * Keeps the sample memories in one list and works on it directly, without waiting in any call. The
 * changes last as long as the object does. list() and update() give out copies, from which the
 * controller builds what it shows.
 */
#include "features/memory/data/DemoMemoryRepository.h"

#include "core/errors/VorlaneError.h"
#include "core/text/Text.h"

namespace vorlane {

namespace {

MemoryEntryDto sample(const char* id, const char* content, const char* category, qint64 importance,
                      qint64 hitCount, const char* createTime) {
    MemoryEntryDto entry;
    entry.id = QString::fromUtf8(id);
    entry.content = QString::fromUtf8(content);
    entry.category = QString::fromUtf8(category);
    entry.source = QStringLiteral("conversation");
    entry.importance = importance;
    entry.hitCount = hitCount;
    entry.memoryStatus = QStringLiteral("ACTIVE");
    entry.createTime = QString::fromUtf8(createTime);
    return entry;
}

}  // namespace

// The samples stand newest first, because initialEntries() hands out this list as it is.
DemoMemoryRepository::DemoMemoryRepository()
    : m_entries{
          sample("mock-memory-1", "用户希望内容表达专业、直接，重点清晰", "偏好", 8, 3,
                 "2026-07-23 10:20:00"),
          sample("mock-memory-2", "用户经营一家餐饮门店，关注门店获客与成交", "职业", 7, 2,
                 "2026-07-21 14:30:00"),
          sample("mock-memory-3", "用户常用短视频进行个人品牌推广", "目标", 6, 1,
                 "2026-07-19 09:15:00"),
          sample("mock-memory-4", "用户关注企业增长、自动化与流程优化", "兴趣", 6, 1,
                 "2026-07-17 18:45:00"),
      } {}

QCoro::Task<MemoryListing> DemoMemoryRepository::list(std::optional<QString> query,
                                                      MemorySortOrder) {
    // Content and category are lowered just like the needle, so case plays no part. The query 职业
    // finds only the second sample, through its category.
    const QString needle = text::trim(query.value_or(QString())).toLower();
    MemoryListing listing;
    listing.all = m_entries;
    for (const auto& entry : std::as_const(m_entries)) {
        if (needle.isEmpty() || entry.content.toLower().contains(needle) ||
            entry.category.toLower().contains(needle)) {
            listing.shown.append(entry);
        }
    }
    // `settings` stays empty, so the controller leaves its switches as they are.
    co_return listing;
}

// Succeeds at once, so the switch the controller has already flipped stands.
QCoro::Task<> DemoMemoryRepository::saveSettings(MemorySettingsDto) { co_return; }

QCoro::Task<MemoryCorrection> DemoMemoryRepository::update(QString id, QString content) {
    for (auto& entry : m_entries) {
        if (entry.id != id) continue;
        entry.content = content;
        entry.source = QStringLiteral("user_correction");
        entry.memoryStatus = QStringLiteral("ACTIVE");
        entry.conflictWithId.reset();
        // The whole set goes back even under a search: with one of four memories shown before, the
        // ids differ and the controller resets the list.
        co_return MemoryCorrection{entry, m_entries};
    }
    // Only update() refuses an unknown id; remove() and resolveConflict() finish quietly without a
    // match.
    throw StateException(QStringLiteral("No memory with id ") + id);
}

QCoro::Task<> DemoMemoryRepository::remove(QString id) {
    m_entries.removeIf([&id](const MemoryEntryDto& e) { return e.id == id; });
    co_return;
}

QCoro::Task<> DemoMemoryRepository::resolveConflict(QString id, bool accept) {
    if (!accept) {
        m_entries.removeIf([&id](const MemoryEntryDto& e) { return e.id == id; });
        co_return;
    }
    for (auto& entry : m_entries) {
        if (entry.id != id) continue;
        entry.memoryStatus = QStringLiteral("ACTIVE");
        entry.conflictWithId.reset();
    }
    co_return;
}

QCoro::Task<> DemoMemoryRepository::clear() {
    m_entries.clear();
    co_return;
}

}  // namespace vorlane
