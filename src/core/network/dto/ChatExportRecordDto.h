#pragma once

#include <QDateTime>
#include <QString>
#include <boost/json.hpp>

#include <optional>

namespace vorlane {

// One document export of a conversation.
struct ChatExportRecordDto {
    QString id;
    QString sessionName;
    QString fileName;
    QString fileUrl;  // as sent; callers resolve it
    qint64 fileSize = 0;
    QString status;
    QString errorMessage;
    qint64 pinTime = 0;  // above 0: pinned
    std::optional<QDateTime> completedTime;
    std::optional<QDateTime> createTime;

    static ChatExportRecordDto fromJson(const boost::json::object& o);
    bool operator==(const ChatExportRecordDto&) const = default;
};

}  // namespace vorlane
