#include "features/projects/domain/ProjectSessionItem.h"

#include "core/network/dto/DtoFields.h"
#include "core/text/Text.h"

namespace vorlane {

ProjectSessionItem ProjectSessionItem::fromJson(const boost::json::object& o) {
    ProjectSessionItem item;
    item.id = dto::text(o, "id");
    item.conversationId = dto::text(o, "conversationId");
    item.assistantType = dto::text(o, "assistantType");
    item.title = text::trim(dto::text(o, "customName"));
    if (item.title.isEmpty()) item.title = text::trim(dto::text(o, "sessionName"));
    if (item.title.isEmpty()) item.title = QStringLiteral("未命名会话");
    item.pinned = dto::integer(o, "pinTime") > 0;
    return item;
}

}  // namespace vorlane
