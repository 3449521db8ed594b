#include "features/memory/data/DemoMemoryRepository.h"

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

QList<MemoryEntryDto> DemoMemoryRepository::initialEntries() const {
    return {
        sample("mock-memory-1", "用户希望内容表达专业、直接，重点清晰", "偏好", 8, 3,
               "2026-07-23 10:20:00"),
        sample("mock-memory-2", "用户经营一家餐饮门店，关注门店获客与成交", "职业", 7, 2,
               "2026-07-21 14:30:00"),
        sample("mock-memory-3", "用户常用短视频进行个人品牌推广", "目标", 6, 1,
               "2026-07-19 09:15:00"),
        sample("mock-memory-4", "用户关注企业增长、自动化与流程优化", "兴趣", 6, 1,
               "2026-07-17 18:45:00"),
    };
}

}  // namespace vorlane
