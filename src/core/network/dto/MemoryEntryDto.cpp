/*
 * Copies one JSON object member by member into a memory entry through the shared field rules, so
 * no missing or odd member makes the reading fail.
 */
#include "core/network/dto/MemoryEntryDto.h"

#include "core/network/dto/DtoFields.h"

namespace vorlane {

MemoryEntryDto MemoryEntryDto::fromJson(const boost::json::object& o) {
    MemoryEntryDto m;
    m.id = dto::text(o, "id");
    m.content = dto::text(o, "content");
    m.category = dto::text(o, "category");
    m.source = dto::text(o, "source");
    m.importance = dto::integer(o, "importance");
    m.hitCount = dto::integer(o, "hitCount");
    // An empty text sent by the backend is kept; only a missing or null member becomes ACTIVE.
    m.memoryStatus = dto::optText(o, "memoryStatus").value_or(QStringLiteral("ACTIVE"));
    m.conflictWithId = dto::optText(o, "conflictWithId");
    m.expiresAt = dto::optText(o, "expiresAt");
    m.createTime = dto::optText(o, "createTime");
    return m;
}

}  // namespace vorlane
