#pragma once

#include <QDateTime>
#include <QString>
#include <boost/json.hpp>

#include <optional>

namespace vorlane {

// One question with its answer in a conversation's history.
struct SessionRecordDto {
    QString recordId;
    QString questionText;
    QString answerText;
    QString assistantType;
    boost::json::object extDetails;  // an object, or a text holding one; else empty
    bool websearchFlag = false;
    std::optional<QDateTime> createTime;

    static SessionRecordDto fromJson(const boost::json::object& o);
    bool operator==(const SessionRecordDto&) const = default;

private:
    static boost::json::object decodeDetails(const boost::json::value* value);
    static bool parseWireBool(const boost::json::value* value);
};

}  // namespace vorlane
