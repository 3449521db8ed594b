/*
 * Turns one JSON record of a session search into the item that the cards show and the move
 * dialog's flow passes on.
 */
#include "features/projects/domain/ProjectSessionItem.h"

#include "core/network/dto/DtoFields.h"

namespace vorlane {

ProjectSessionItem ProjectSessionItem::fromJson(const boost::json::object& o) {
    ProjectSessionItem item;
    item.id = dto::text(o, "id");
    item.conversationId = dto::text(o, "conversationId");
    item.assistantType = dto::text(o, "assistantType");
    item.title = dto::sessionTitle(o, QStringLiteral("未命名会话"));
    // The pin time is reduced to a flag: any value above 0 means pinned, 0 or less means not.
    item.pinned = dto::integer(o, "pinTime") > 0;
    return item;
}

}  // namespace vorlane
