#pragma once

#include "core/network/dto/DtoFields.h"

#include <QString>
#include <boost/json.hpp>

namespace vorlane {

// A file or picture attached to a record of a conversation.
struct ChatAttachmentDto {
    QString id;
    QString recordId;
    QString attachmentType;
    QString url;  // local URL, when empty the original URL, resolved; "" when both are empty
    QString fileName;

    static ChatAttachmentDto fromJson(const boost::json::object& o,
                                      const dto::MediaResolver& resolveMedia);
    // The attachment type, lower-cased, contains "image".
    bool isImage() const;
    bool operator==(const ChatAttachmentDto&) const = default;
};

}  // namespace vorlane
