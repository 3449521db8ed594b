#pragma once

#include <QString>
#include <boost/json.hpp>

namespace vorlane {

// One conversation filed in the open project.
struct ProjectSessionItem {
    QString id;              // the session record, used to move the conversation
    QString conversationId;  // the conversation to open
    QString title;
    QString assistantType;  // the advisor code the conversation belongs to
    bool pinned = false;

    // A record of the folder's session search. Ids are the values' text forms ("" when absent);
    // the title is the trimmed custom name, else the trimmed session name, else "未命名会话".
    static ProjectSessionItem fromJson(const boost::json::object& o);
    bool operator==(const ProjectSessionItem&) const = default;
};

}  // namespace vorlane
