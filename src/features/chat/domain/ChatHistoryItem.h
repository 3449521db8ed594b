#pragma once

#include <QDateTime>
#include <QString>

#include <boost/json.hpp>

#include <optional>

namespace vorlane {

// One stored question and answer.
struct ChatHistoryItem {
    QString recordId;
    QString question;
    QString answer;
    // The record's extra details, with the conversation's uploaded files in "files" and "images".
    boost::json::object payload;
    std::optional<QDateTime> createTime;

    bool operator==(const ChatHistoryItem&) const = default;
};

}  // namespace vorlane
