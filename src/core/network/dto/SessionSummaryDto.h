#pragma once

#include <QDateTime>
#include <QString>
#include <boost/json.hpp>

#include <optional>

namespace vorlane {

// One conversation of the conversation list.
struct SessionSummaryDto {
    QString id;              // the server's record id: rename by id, pin, sort
    QString conversationId;  // the conversation's own id: history, rename, delete, replies
    QString assistantType;
    QString title;       // custom name, when blank the session name, when blank "新会话"
    qint64 pinTime = 0;  // above 0: pinned
    qint64 sortOrder = 0;
    std::optional<QDateTime> updatedAt;

    static SessionSummaryDto fromJson(const boost::json::object& o);
    bool operator==(const SessionSummaryDto&) const = default;
};

}  // namespace vorlane
