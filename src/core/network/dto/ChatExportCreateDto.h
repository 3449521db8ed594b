#pragma once

#include <boost/json.hpp>

namespace vorlane {

// The answer to an export request; nothing of it is kept; the new export shows in the next page.
struct ChatExportCreateDto {
    static ChatExportCreateDto fromJson(const boost::json::object&) { return {}; }
    bool operator==(const ChatExportCreateDto&) const = default;
};

}  // namespace vorlane
