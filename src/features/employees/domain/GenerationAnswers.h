#pragma once

#include <QByteArray>
#include <QString>
#include <boost/json.hpp>

#include <functional>
#include <optional>

namespace vorlane::generation {

// Turns a media reference into an absolute address; may throw FormatException when it is none.
using MediaResolver = std::function<QString(const QString&)>;

// The first media address in a record or an answer, up to 8 containers deep: the named keys
// ("localUrl", "url", "videoUrl", "imageUrl", "originalUrl", "output") first, then every other
// member. A text counts when it is an address, a server path or a file name with a picture or
// video extension; one that `resolve` refuses is passed over.
std::optional<QString> findMediaUrl(const boost::json::value* value, const MediaResolver& resolve);

// A task id in a creation answer: a "taskId", "requestId" or "id" anywhere first, else the first
// text that is not an address.
std::optional<QString> findTaskId(const boost::json::value& value);

// The "data:image/png;base64," address of a picture, whatever its format.
boost::json::string imageDataUrl(const QByteArray& bytes);

// The first of the status keys that has a value, lower-cased; "" when none has.
QString findStatus(const boost::json::object& record);
bool isDoneStatus(const QString& status);
bool isFailedStatus(const QString& status);

}  // namespace vorlane::generation
