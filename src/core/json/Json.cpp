/*
 * Converts between JSON values, Qt strings and JSON text, with one fixed way of writing fractions.
 * Both text() and encode() send doubles through numberText, and text() hands objects and arrays to
 * encode(), which walks them recursively. The lookups treat a null member like a missing one, and
 * tryParse reports bad input as an absent value instead of an exception.
 */
#include "core/json/Json.h"

#include "core/text/Text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vorlane::json {

QString toQString(boost::json::string_view s) {
    // The length is passed along, so a NUL inside the string does not end it early.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

boost::json::string fromQString(const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    return boost::json::string(utf8.constData(), std::size_t(utf8.size()));
}

// Takes the digits and the decimal exponent from the scientific form, then places the point
// itself. Zero, infinities and NaN are answered first because the digit steps do not suit them.
std::string numberText(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
    if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";

    // Shortest digits that read back as the same double, in scientific form.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    // The sign is set aside so that the steps below see digits only; it is put back at the end.
    const bool negative = sci[0] == '-';
    if (negative) sci.erase(0, 1);
    const auto ePos = sci.find('e');
    std::string mantissa = sci.substr(0, ePos);
    // The exponent arrives with a sign and at least two digits, such as "+02" or "-07", which stoi
    // reads as 2 and -7.
    const int exponent = std::stoi(sci.substr(ePos + 1));
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') digits.push_back(c);
    }
    const int n = int(digits.size());
    std::string out;
    if (exponent >= 21 || exponent <= -7) {
        // Exponential form: d[.ddd]e+X / e-X
        out = digits.substr(0, 1);
        // A single digit gets no point: 1e21 gives "1e+21", while 1.5e-7 gives "1.5e-7".
        if (n > 1) out += "." + digits.substr(1);
        out += exponent >= 0 ? "e+" : "e-";
        out += std::to_string(std::abs(exponent));
    } else if (exponent >= 0) {
        if (n <= exponent + 1) {
            // A whole number is filled up with zeros and keeps ".0". For 100 the digits are "1"
            // and the exponent is 2, so two zeros follow and the result is "100.0".
            out = digits + std::string(std::size_t(exponent + 1 - n), '0') + ".0";
        } else {
            // The point falls inside the digits: 12.5 has digits "125" and exponent 1, so two of
            // them stand before it.
            out = digits.substr(0, std::size_t(exponent + 1)) + "." +
                  digits.substr(std::size_t(exponent + 1));
        }
    } else {
        // For 0.00065 the exponent is -4, so three zeros go between the point and "65".
        out = "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    }
    return negative ? "-" + out : out;
}

QString text(const boost::json::value& v) {
    switch (v.kind()) {
        case boost::json::kind::string:
            return toQString(v.get_string());
        case boost::json::kind::int64:
            return QString::number(v.get_int64());
        case boost::json::kind::uint64:
            return QString::number(v.get_uint64());
        case boost::json::kind::double_:
            return QString::fromStdString(numberText(v.get_double()));
        case boost::json::kind::bool_:
            return v.get_bool() ? QStringLiteral("true") : QStringLiteral("false");
        case boost::json::kind::null:
            return QStringLiteral("null");
        default:
            return QString::fromStdString(encode(v));
    }
}

namespace {

// Objects and arrays are walked here rather than given to Boost.JSON whole, because a double at
// any depth must reach numberText. The recursion goes as deep as the value is nested.
void encodeInto(std::string& out, const boost::json::value& v) {
    switch (v.kind()) {
        case boost::json::kind::object: {
            out.push_back('{');
            bool first = true;
            for (const auto& kv : v.get_object()) {
                if (!first) out.push_back(',');
                first = false;
                // Serializing the key as a string adds its quotes and escapes.
                out += boost::json::serialize(boost::json::string_view(kv.key()));
                out.push_back(':');
                encodeInto(out, kv.value());
            }
            out.push_back('}');
            break;
        }
        case boost::json::kind::array: {
            out.push_back('[');
            bool first = true;
            for (const auto& e : v.get_array()) {
                if (!first) out.push_back(',');
                first = false;
                encodeInto(out, e);
            }
            out.push_back(']');
            break;
        }
        case boost::json::kind::double_: {
            const double d = v.get_double();
            // JSON has no form for these; write null as browsers' JSON encoders do.
            if (std::isnan(d) || std::isinf(d)) {
                out += "null";
            } else {
                out += numberText(d);
            }
            break;
        }
        default:
            // Strings, integers, booleans and null contain no fraction, so the library's own form
            // serves.
            out += boost::json::serialize(v);
            break;
    }
}

}  // namespace

std::string encode(const boost::json::value& v) {
    std::string out;
    encodeInto(out, v);
    return out;
}

const boost::json::value* member(const boost::json::object& object, std::string_view key) {
    const auto* found = object.if_contains(key);
    if (found == nullptr || found->is_null()) return nullptr;
    return found;
}

const boost::json::value* member(const boost::json::value& v, std::string_view key) {
    const auto* object = v.if_object();
    return object ? member(*object, key) : nullptr;
}

std::optional<QString> optText(const boost::json::object& object, std::string_view key) {
    const auto* v = member(object, key);
    if (v == nullptr) return std::nullopt;
    return text(*v);
}

QString textOr(const boost::json::object& object, std::string_view key, const QString& fallback) {
    const auto* v = member(object, key);
    return v ? text(*v) : fallback;
}

std::optional<qint64> optInt(const boost::json::value* v) {
    if (v == nullptr || v->is_null()) return std::nullopt;
    if (v->is_int64()) return v->get_int64();
    if (v->is_uint64()) {
        const auto u = v->get_uint64();
        // An unsigned value above the qint64 maximum is absent rather than wrapped to a negative
        // number.
        if (u > std::uint64_t(std::numeric_limits<qint64>::max())) return std::nullopt;
        return qint64(u);
    }
    // Strings and all remaining kinds are judged by their text form, so the string "42" can count
    // as an integer.
    return text::parseDecimalInt(text(*v));
}

bool isTrue(const boost::json::value* v) { return v != nullptr && v->is_bool() && v->get_bool(); }

boost::json::value idValue(const QString& id) {
    // Outer spaces or a leading "+" would be lost in an integer, so such an id stays text and goes
    // back unchanged.
    if (const auto n = text::parseDecimalInt(id);
        n && text::trim(id) == id && !id.startsWith(u'+')) {
        return *n;
    }
    return fromQString(id);
}

boost::json::parse_options parseOptions() {
    boost::json::parse_options options;
    options.max_depth = kMaxDepth;
    return options;
}

std::optional<boost::json::value> tryParse(std::string_view text) {
    boost::json::error_code ec;
    // This overload reports bad input through `ec` instead of throwing.
    boost::json::value v = boost::json::parse(text, ec, {}, parseOptions());
    if (ec) return std::nullopt;
    return v;
}

}  // namespace vorlane::json
