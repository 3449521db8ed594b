/*
 * Maps one JSON object to an advisor record; the avatar passes through the caller's resolver, and
 * one that resolves to empty becomes nullopt.
 */
#include "core/network/dto/AgentDto.h"

namespace vorlane {

AgentDto AgentDto::fromJson(const boost::json::object& o, const dto::MediaResolver& resolveMedia) {
    AgentDto a;
    a.id = dto::text(o, "id");
    a.code = dto::text(o, "code");
    a.name = dto::text(o, "name");
    a.avatar = dto::optMediaUrl(o, "avatar", resolveMedia);
    a.emoji = dto::optText(o, "emoji");
    a.content = dto::optText(o, "content");
    return a;
}

}  // namespace vorlane
