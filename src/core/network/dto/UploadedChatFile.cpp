/*
 * Writes an uploaded file as JSON, leaving "id" out altogether when there is none.
 */
#include "core/network/dto/UploadedChatFile.h"

#include "core/json/Json.h"

namespace vorlane {

boost::json::object UploadedChatFile::toJson() const {
    boost::json::object o;
    if (id) o["id"] = json::idValue(*id);
    o["name"] = json::fromQString(name);
    o["url"] = json::fromQString(url);
    return o;
}

}  // namespace vorlane
