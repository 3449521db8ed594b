#pragma once

#include "core/network/dto/DtoFields.h"

#include <QString>
#include <boost/json.hpp>

namespace vorlane {

// The outline made for a deck.
struct PptOutlineDto {
    QString taskId;  // the slide task the generation continues
    QString markdown;

    static PptOutlineDto fromJson(const boost::json::object& o) {
        return PptOutlineDto{dto::textElse(o, "docmeeTaskId", "taskId"),
                             dto::textElse(o, "markdown", "result")};
    }
    bool operator==(const PptOutlineDto&) const = default;
};

}  // namespace vorlane
