#pragma once

#include <QString>
#include <boost/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorlane {

// An ordered map of names to values of any kind, as queries and forms take them.
using QueryMap = std::vector<std::pair<QString, boost::json::value>>;

namespace json {

QString toQString(boost::json::string_view s);
boost::json::string fromQString(const QString& s);

// The text form of a value: a string as it is, an integer in decimal, a fraction in its shortest
// round-trip form ("0.65", "1000000000000000.0", "1e+21"), true/false, "null"; objects and arrays
// as JSON text.
QString text(const boost::json::value& v);

// The text form of a fraction alone.
std::string numberText(double d);

// JSON text of a value, with fractions written by numberText and strings escaped as JSON
// requires (non-ASCII stays UTF-8).
std::string encode(const boost::json::value& v);

// The member `key` of `object`, or nullptr when it is missing or null.
const boost::json::value* member(const boost::json::object& object, std::string_view key);
// The same when `v` is an object; nullptr otherwise.
const boost::json::value* member(const boost::json::value& v, std::string_view key);

// The text form of a member, or absent when it is missing or null.
std::optional<QString> optText(const boost::json::object& object, std::string_view key);
// The text form of a member, "" when it is missing or null.
QString textOr(const boost::json::object& object, std::string_view key,
               const QString& fallback = {});
// A JSON integer, or the text form read as a decimal integer; absent otherwise.
std::optional<qint64> optInt(const boost::json::value* v);
// True only for the JSON value true.
bool isTrue(const boost::json::value* v);

// An identifier sent back to the backend: a JSON integer when its text is a 64-bit decimal
// integer, otherwise the text.
boost::json::value idValue(const QString& id);

// Nesting deeper than any real answer (a project tree, an event) but bounded against hostile
// input; every parse uses it (Boost.JSON's default is 32).
inline constexpr std::size_t kMaxDepth = 512;
boost::json::parse_options parseOptions();

// Parses UTF-8 JSON text; absent when it is not one valid JSON value or nests deeper than
// kMaxDepth.
std::optional<boost::json::value> tryParse(std::string_view text);

}  // namespace json
}  // namespace vorlane
