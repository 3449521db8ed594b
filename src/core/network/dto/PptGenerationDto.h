#pragma once

#include "core/network/dto/DtoFields.h"

#include <QString>
#include <boost/json.hpp>

namespace vorlane {

// The state of a deck generation.
struct PptGenerationDto {
    QString taskId;
    QString status;
    QString pptUrl;  // resolved; "" while the deck is not ready
    QString message;

    static PptGenerationDto fromJson(const boost::json::object& o,
                                     const dto::MediaResolver& resolveMedia) {
        return PptGenerationDto{dto::text(o, "taskId"), dto::text(o, "status"),
                                dto::resolveMedia(dto::textElse(o, "pptUrl", "url"), resolveMedia),
                                dto::text(o, "message")};
    }
    bool operator==(const PptGenerationDto&) const = default;
};

}  // namespace vorlane
