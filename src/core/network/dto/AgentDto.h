#pragma once

#include "core/network/dto/DtoFields.h"

#include <QString>
#include <boost/json.hpp>

#include <optional>

namespace vorlane {

// An advisor configured on the server.
struct AgentDto {
    QString id;
    QString code;
    QString name;
    std::optional<QString> avatar;  // resolved; none without a picture
    std::optional<QString> emoji;
    std::optional<QString> content;

    static AgentDto fromJson(const boost::json::object& o, const dto::MediaResolver& resolveMedia);
    bool operator==(const AgentDto&) const = default;
};

}  // namespace vorlane
