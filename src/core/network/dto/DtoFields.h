#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <boost/json.hpp>

#include <functional>
#include <optional>
#include <string_view>

// The field rules shared by the records built from backend JSON. Reading a field never fails:
// a missing or odd member gives the rule's default.
namespace vorlane {
struct BackendConfig;
}

namespace vorlane::dto {

// Turns a media reference sent by the backend into an absolute address
// (BackendConfig::resolveMediaUrl).
using MediaResolver = std::function<QString(const QString&)>;

// The resolver of `config`, which must outlive it.
MediaResolver mediaResolver(const BackendConfig& config);

// The text form of a value, "" for a missing (nullptr) or null value.
QString valueText(const boost::json::value* v);

// text: the member's text form, "" when it is missing or null.
QString text(const boost::json::object& o, std::string_view key);
// optional text: the member's text form, none when it is missing or null.
std::optional<QString> optText(const boost::json::object& o, std::string_view key);
// integer: the member's text form read as a signed 64-bit decimal integer (white space around it
// allowed); 0 when missing, null, a fraction or anything else that does not read as one.
qint64 integer(const boost::json::object& o, std::string_view key);
// flag: true only for the JSON value true.
bool flag(const boost::json::object& o, std::string_view key);

// An ISO 8601 date with an optional time ("2024-05-01", "2024-05-01 10:20",
// "2024-05-01T10:20:30.5Z", "...+08:00"); local time without an offset; none otherwise.
std::optional<QDateTime> parseDate(const QString& text);
// date: the member's text form parsed by parseDate; none when missing, null or unparsable.
std::optional<QDateTime> date(const boost::json::object& o, std::string_view key);

// media URL: the member's text, resolved when it is not empty; "" otherwise.
QString mediaUrl(const boost::json::object& o, std::string_view key, const MediaResolver& resolve);
// The same, none when the resolved address is empty.
std::optional<QString> optMediaUrl(const boost::json::object& o, std::string_view key,
                                   const MediaResolver& resolve);
// The rule applied to a text already read: "" stays "", anything else is resolved.
// A conversation's title: "customName", else "sessionName", trimmed; `fallback` when both are
// blank.
QString sessionTitle(const boost::json::object& o, const QString& fallback);

// "" for an empty text or one that is not an address.
QString resolveMedia(const QString& text, const MediaResolver& resolve);

// An identifier the backend answered for a task or a record, as the program sends it back: not
// empty, at most kMaxIdLength UTF-16 units, and without white space (text::isBlank), braces or
// control characters. Anything else (a page of text, JSON text, a blank) names nothing.
inline constexpr qsizetype kMaxIdLength = 256;
bool isWellFormedId(const QString& id);

// a, else b: the member `a`, or `b` only when `a` is missing or null (an empty text in `a` is
// taken). nullptr when both are missing or null.
const boost::json::value* elseMember(const boost::json::object& o, std::string_view a,
                                     std::string_view b);
QString textElse(const boost::json::object& o, std::string_view a, std::string_view b);
// a, when empty b: the text of `b` when the text of `a` is empty (missing, null or "").
QString textWhenEmpty(const boost::json::object& o, std::string_view a, std::string_view b);

// The JSON objects of a list, in order; other elements are skipped.
template <class T, class Build>
QList<T> objectsOf(const boost::json::array& list, Build build) {
    QList<T> out;
    for (const auto& element : list) {
        if (const auto* object = element.if_object()) out.append(build(*object));
    }
    return out;
}

}  // namespace vorlane::dto
