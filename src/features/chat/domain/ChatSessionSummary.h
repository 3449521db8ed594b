#pragma once

#include <QString>

namespace vorlane {

// One conversation of the server's list.
struct ChatSessionSummary {
    QString remoteId;  // the id that pin, sort and rename by id take
    QString conversationId;
    QString assistantType;  // the advisor's code
    QString title;
    bool pinned = false;
    qint64 sortOrder = 0;

    bool operator==(const ChatSessionSummary&) const = default;
};

}  // namespace vorlane
