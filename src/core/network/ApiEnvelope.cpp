/*
 * Turns a decoded response body into its payload or an exception. An object with a `code` member
 * counts as an envelope and is opened; other values pass through, so callers can unwrap first and
 * then check the shape with asJsonObject or asJsonList.
 */
#include "core/network/ApiEnvelope.h"

#include "core/errors/VorlaneError.h"
#include "core/json/Json.h"
#include "core/text/Text.h"

#include <optional>

namespace vorlane {

boost::json::value unwrapApiData(const boost::json::value& value) {
    const auto* object = value.if_object();
    if (object == nullptr) return value;
    const auto* code = object->if_contains("code");
    if (code == nullptr) return value;

    std::optional<qint64> parsed;
    if (code->is_int64()) {
        parsed = code->get_int64();
    } else if (code->is_uint64()) {
        // Later code only asks whether the value is 0, so a larger unsigned code becomes 1 instead
        // of being narrowed to qint64.
        parsed = code->get_uint64() == 0 ? std::optional<qint64>(0) : std::optional<qint64>(1);
    } else if (!code->is_null()) {
        parsed = text::parseDecimalInt(json::text(*code));
    }

    // A true `ok` wins over a non-zero code. A null code leaves `parsed` empty, which never equals
    // 0.
    if (json::isTrue(object->if_contains("ok")) || parsed == 0) {
        const auto* data = object->if_contains("data");
        return data ? *data : boost::json::value(nullptr);
    }
    const auto* msg = json::member(*object, "msg");
    throw ApiException(msg ? json::text(*msg) : QStringLiteral("Backend request failed"));
}

// The result refers into `value`, which must outlive it.
const boost::json::object& asJsonObject(const boost::json::value& value, const QString& label) {
    if (const auto* object = value.if_object()) return *object;
    throw FormatException(QStringLiteral("Expected %1 to be a JSON object.").arg(label));
}

const boost::json::array& asJsonList(const boost::json::value& value, const QString& label) {
    if (const auto* array = value.if_array()) return *array;
    throw FormatException(QStringLiteral("Expected %1 to be a JSON array.").arg(label));
}

}  // namespace vorlane
