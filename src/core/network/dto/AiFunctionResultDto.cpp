/*
 * Maps a JSON object to two texts; a missing or null member becomes empty.
 */
#include "core/network/dto/AiFunctionResultDto.h"

#include "core/network/dto/DtoFields.h"

namespace vorlane {

AiFunctionResultDto AiFunctionResultDto::fromJson(const boost::json::object& o) {
    return AiFunctionResultDto{dto::text(o, "message"), dto::text(o, "path")};
}

}  // namespace vorlane
