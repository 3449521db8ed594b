/*
 * Maps a JSON object to an attachment record and tells pictures from other files by the type text.
 */
#include "core/network/dto/ChatAttachmentDto.h"

namespace vorlane {

ChatAttachmentDto ChatAttachmentDto::fromJson(const boost::json::object& o,
                                              const dto::MediaResolver& resolveMedia) {
    ChatAttachmentDto a;
    a.id = dto::text(o, "id");
    a.recordId = dto::text(o, "recordId");
    a.attachmentType = dto::text(o, "attachmentType");
    // The choice is made before resolving: a non-empty localUrl that doesn't resolve gives "" and
    // originalUrl is not tried.
    a.url = dto::resolveMedia(dto::textWhenEmpty(o, "localUrl", "originalUrl"), resolveMedia);
    a.fileName = dto::text(o, "fileName");
    return a;
}

bool ChatAttachmentDto::isImage() const {
    return attachmentType.toLower().contains(QStringLiteral("image"));
}

}  // namespace vorlane
