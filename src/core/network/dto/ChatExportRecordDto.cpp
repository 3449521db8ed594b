/*
 * Maps a JSON object to one export record. Absent numbers become 0 and absent texts empty, while
 * the two times are nullopt when absent or unreadable, so a bad date doesn't cost the record.
 */
#include "core/network/dto/ChatExportRecordDto.h"

#include "core/network/dto/DtoFields.h"

namespace vorlane {

ChatExportRecordDto ChatExportRecordDto::fromJson(const boost::json::object& o) {
    ChatExportRecordDto r;
    r.id = dto::text(o, "id");
    r.sessionName = dto::text(o, "sessionName");
    r.fileName = dto::text(o, "fileName");
    r.fileUrl = dto::text(o, "fileUrl");
    r.fileSize = dto::integer(o, "fileSize");
    r.status = dto::text(o, "status");
    r.errorMessage = dto::text(o, "errorMessage");
    r.pinTime = dto::integer(o, "pinTime");
    r.completedTime = dto::date(o, "completedTime");
    r.createTime = dto::date(o, "createTime");
    return r;
}

}  // namespace vorlane
