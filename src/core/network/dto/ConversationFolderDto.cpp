/*
 * Maps a JSON object to a folder and, by passing itself as the element reader, recursively to the
 * folders beneath it.
 */
#include "core/network/dto/ConversationFolderDto.h"

#include "core/network/dto/DtoFields.h"

namespace vorlane {

ConversationFolderDto ConversationFolderDto::fromJson(const boost::json::object& o) {
    ConversationFolderDto f;
    f.id = dto::text(o, "id");
    f.folderName = dto::text(o, "folderName");
    f.parentId = dto::text(o, "parentId");
    f.pinTime = dto::integer(o, "pinTime");
    f.sortOrder = dto::integer(o, "sortOrder");
    // A missing or non-array "children" leaves the list empty, which ends the recursion at the
    // leaves.
    if (const auto* children = o.if_contains("children")) {
        if (const auto* list = children->if_array()) {
            f.children =
                dto::objectsOf<ConversationFolderDto>(*list, &ConversationFolderDto::fromJson);
        }
    }
    return f;
}

}  // namespace vorlane
