/*
 * Reads one question and answer from JSON, with two decoders for members the backend sends in
 * several forms: the details as an object or as text holding one, the web search flag as a boolean
 * or a word. Neither decoder reports an error; an unusable value becomes empty or false.
 */
#include "core/network/dto/SessionRecordDto.h"

#include "core/json/Json.h"
#include "core/network/dto/DtoFields.h"
#include "core/text/Text.h"

namespace vorlane {

SessionRecordDto SessionRecordDto::fromJson(const boost::json::object& o) {
    SessionRecordDto r;
    r.recordId = dto::text(o, "recordId");
    r.questionText = dto::text(o, "questionText");
    r.answerText = dto::text(o, "answerText");
    r.assistantType = dto::text(o, "assistantType");
    r.extDetails = decodeDetails(o.if_contains("extDetails"));
    r.websearchFlag = parseWireBool(json::member(o, "websearchFlag"));
    r.createTime = dto::date(o, "createTime");
    return r;
}

boost::json::object SessionRecordDto::decodeDetails(const boost::json::value* value) {
    if (value == nullptr) return {};
    // Returns a copy, so the record does not depend on the lifetime of the source JSON.
    if (const auto* object = value->if_object()) return *object;
    const auto* string = value->if_string();
    if (string == nullptr) return {};
    const QString raw = json::toQString(*string);
    if (text::isBlank(raw)) return {};
    auto parsed = json::tryParse(std::string_view(string->data(), string->size()));
    // Text that parses to something else, such as "[1]", ends as empty details.
    if (parsed && parsed->is_object()) return std::move(parsed->get_object());
    return {};
}

bool SessionRecordDto::parseWireBool(const boost::json::value* value) {
    if (value == nullptr || value->is_null()) return false;
    if (value->is_bool()) return value->get_bool();
    // Trimmed and lowered first, so " TRUE " counts as true; an unlisted word such as "on" gives
    // false.
    const QString word = text::trim(json::text(*value)).toLower();
    return word == u"1" || word == u"true" || word == u"yes";
}

}  // namespace vorlane
