#pragma once

#include <boost/json.hpp>

namespace vorlane {

// The user's memory switches; each is on unless the server sends the boolean false.
struct MemorySettingsDto {
    bool memoryEnabled = true;
    bool historyEnabled = true;

    static MemorySettingsDto fromJson(const boost::json::object& o) {
        const auto off = [&o](std::string_view key) {
            const auto* v = o.if_contains(key);
            return v != nullptr && v->is_bool() && !v->get_bool();
        };
        return MemorySettingsDto{!off("memoryEnabled"), !off("historyEnabled")};
    }
    bool operator==(const MemorySettingsDto&) const = default;
};

}  // namespace vorlane
