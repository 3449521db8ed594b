#pragma once

#include <QString>

namespace vorlane {

// One conversation filed in the open project.
struct ProjectSessionItem {
    QString id;              // the session record, used to move the conversation
    QString conversationId;  // the conversation to open
    QString title;
    QString assistantType;  // the advisor code the conversation belongs to
    bool pinned = false;

    bool operator==(const ProjectSessionItem&) const = default;
};

}  // namespace vorlane
