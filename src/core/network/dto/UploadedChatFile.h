#pragma once

#include <QString>
#include <boost/json.hpp>

#include <optional>

namespace vorlane {

// A file uploaded for a chat message.
struct UploadedChatFile {
    QString name;
    QString url;
    std::optional<QString> id;

    // {"id"?: integer-or-text, "name", "url"}
    boost::json::object toJson() const;
    bool operator==(const UploadedChatFile&) const = default;
};

}  // namespace vorlane
