/*
 * Maps a JSON object to the update record through lenient field readers: a missing member gives
 * false, 0 or an empty text rather than a failure.
 */
#include "core/network/dto/AppVersionDto.h"

#include "core/network/dto/DtoFields.h"

namespace vorlane {

AppVersionDto AppVersionDto::fromJson(const boost::json::object& o) {
    AppVersionDto v;
    v.hasUpdate = dto::flag(o, "hasUpdate");
    v.forceUpdate = dto::flag(o, "forceUpdate");
    v.versionName = dto::text(o, "versionName");
    v.versionCode = dto::integer(o, "versionCode");
    v.updateDesc = dto::text(o, "updateDesc");
    v.downloadUrl = dto::text(o, "downloadUrl");
    v.fileSize = dto::integer(o, "fileSize");
    v.md5 = dto::text(o, "md5");
    return v;
}

}  // namespace vorlane
