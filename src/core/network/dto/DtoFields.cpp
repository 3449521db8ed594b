/*
 * Reads single fields out of JSON objects for the record types, leniently: a missing or null
 * member becomes an empty text, 0, false or nullopt. The text, number and flag readers rest on the
 * json helpers; the date, title and media readers start from a member's text and add parsing,
 * fallback or address resolving. A bad date or address costs just that field, since parseDate
 * returns nullopt and resolveMedia absorbs the format error.
 */
#include "core/network/dto/DtoFields.h"

#include "core/config/BackendConfig.h"
#include "core/errors/VorlaneError.h"
#include "core/json/Json.h"
#include "core/text/Text.h"

#include <QRegularExpression>

namespace vorlane::dto {

MediaResolver mediaResolver(const BackendConfig& config) {
    // Captures config by reference, so the config must outlive the resolver and its copies.
    return [&config](const QString& url) { return config.resolveMediaUrl(url); };
}

QString valueText(const boost::json::value* v) {
    return (v == nullptr || v->is_null()) ? QString() : json::text(*v);
}

QString text(const boost::json::object& o, std::string_view key) {
    return valueText(json::member(o, key));
}

std::optional<QString> optText(const boost::json::object& o, std::string_view key) {
    return json::optText(o, key);
}

qint64 integer(const boost::json::object& o, std::string_view key) {
    return json::optInt(json::member(o, key)).value_or(0);
}

bool flag(const boost::json::object& o, std::string_view key) {
    return json::isTrue(o.if_contains(key));
}

namespace {

// Reads exactly `n` ASCII digits at `i`, advancing it; -1 when they are not there.
int digits(const QString& s, qsizetype& i, int n) {
    // i moves only on success, so a failed read leaves the position unchanged.
    if (i + n > s.size()) return -1;
    int value = 0;
    for (int k = 0; k < n; ++k) {
        const char16_t c = s[i + k].unicode();
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + (c - u'0');
    }
    i += n;
    return value;
}

bool take(const QString& s, qsizetype& i, char16_t c) {
    if (i < s.size() && s[i].unicode() == c) {
        ++i;
        return true;
    }
    return false;
}

}  // namespace

std::optional<QDateTime> parseDate(const QString& text) {
    // YYYY-MM-DD[(T|t| )hh:mm[:ss[(.|,)f+]][Z|z|(+|-)hh[[:]mm]]]
    qsizetype i = 0;
    const int year = digits(text, i, 4);
    if (year < 0 || !take(text, i, u'-')) return std::nullopt;
    const int month = digits(text, i, 2);
    if (month < 0 || !take(text, i, u'-')) return std::nullopt;
    const int dayOfMonth = digits(text, i, 2);
    if (dayOfMonth < 0) return std::nullopt;
    const QDate day(year, month, dayOfMonth);
    if (!day.isValid()) return std::nullopt;
    QTime time(0, 0);
    // A text without a zone, a bare date included, is read as local time.
    enum class Zone { local, utc, offset } zone = Zone::local;
    int offset = 0;
    if (i < text.size()) {
        if (!(take(text, i, u'T') || take(text, i, u't') || take(text, i, u' ')))
            return std::nullopt;
        const int hour = digits(text, i, 2);
        if (hour < 0 || !take(text, i, u':')) return std::nullopt;
        const int minute = digits(text, i, 2);
        if (minute < 0) return std::nullopt;
        int second = 0;
        int ms = 0;
        if (take(text, i, u':')) {
            second = digits(text, i, 2);
            if (second < 0) return std::nullopt;
            if (take(text, i, u'.') || take(text, i, u',')) {
                int n = 0;
                while (i < text.size() && text[i].unicode() >= u'0' && text[i].unicode() <= u'9') {
                    // Only the first three digits count, the rest are consumed and cut off: .5
                    // gives 5, padded below to 500 ms, and .123456 gives 123.
                    if (n < 3) ms = ms * 10 + (text[i].unicode() - u'0');
                    ++n;
                    ++i;
                }
                if (n == 0) return std::nullopt;
                for (; n < 3; ++n) ms *= 10;
            }
        }
        time = QTime(hour, minute, second, ms);
        if (!time.isValid()) return std::nullopt;
        if (take(text, i, u'Z') || take(text, i, u'z')) {
            zone = Zone::utc;
        } else if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
            const bool negative = text[i] == u'-';
            ++i;
            const int hours = digits(text, i, 2);
            if (hours < 0) return std::nullopt;
            int minutes = 0;
            if (i < text.size()) {
                // The colon is optional, so +0530 and +05:30 both read; once anything follows the
                // hours, two minute digits are required.
                take(text, i, u':');
                minutes = digits(text, i, 2);
                if (minutes < 0) return std::nullopt;
            }
            if (hours > 23 || minutes > 59) return std::nullopt;
            zone = Zone::offset;
            // In seconds: -05:30 gives -(5 * 3600 + 30 * 60) = -19800.
            offset = (hours * 3600 + minutes * 60) * (negative ? -1 : 1);
        }
        // Rejects trailing text. A bare date needs no such test, as this block is entered for
        // anything after the day.
        if (i != text.size()) return std::nullopt;
    }
    switch (zone) {
        case Zone::utc:
            return QDateTime(day, time, Qt::UTC);
        case Zone::offset:
            return QDateTime(day, time, Qt::OffsetFromUTC, offset);
        case Zone::local:
            break;
    }
    QDateTime local(day, time, Qt::LocalTime);
    if (!local.isValid()) return std::nullopt;  // a local time skipped by a clock change
    return local;
}

std::optional<QDateTime> date(const boost::json::object& o, std::string_view key) {
    const auto* v = json::member(o, key);
    if (v == nullptr) return std::nullopt;
    return parseDate(json::text(*v));
}

QString sessionTitle(const boost::json::object& o, const QString& fallback) {
    QString title = text::trim(text(o, "customName"));
    // A customName of blanks only counts as none, because the trimmed text is tested.
    if (title.isEmpty()) title = text::trim(text(o, "sessionName"));
    return title.isEmpty() ? fallback : title;
}

QString resolveMedia(const QString& text, const MediaResolver& resolve) {
    if (text.isEmpty()) return QString();
    // Without a resolver the text passes through unchanged.
    if (!resolve) return text;
    try {
        return resolve(text);
    } catch (const FormatException&) {
        return QString();  // not an address: the field is absent, the record stays
    }
}

QString mediaUrl(const boost::json::object& o, std::string_view key, const MediaResolver& resolve) {
    return resolveMedia(text(o, key), resolve);
}

std::optional<QString> optMediaUrl(const boost::json::object& o, std::string_view key,
                                   const MediaResolver& resolve) {
    QString url = mediaUrl(o, key, resolve);
    // An address that failed to resolve arrives here as empty too, so it becomes nullopt.
    if (url.isEmpty()) return std::nullopt;
    return url;
}

bool isWellFormedId(const QString& id) {
    if (id.isEmpty() || id.size() > kMaxIdLength) return false;
    for (const QChar c : id) {
        // Tests single UTF-16 units, so a character outside the basic plane is seen as two
        // surrogates, neither of which is a control character.
        if (text::isBlank(char32_t(c.unicode())) || c == u'{' || c == u'}' ||
            c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return true;
}

const boost::json::value* elseMember(const boost::json::object& o, std::string_view a,
                                     std::string_view b) {
    // Falls back only when a is absent or null; an empty text in a still wins, unlike in
    // textWhenEmpty.
    if (const auto* first = json::member(o, a)) return first;
    return json::member(o, b);
}

QString textElse(const boost::json::object& o, std::string_view a, std::string_view b) {
    return valueText(elseMember(o, a, b));
}

QString textWhenEmpty(const boost::json::object& o, std::string_view a, std::string_view b) {
    QString first = text(o, a);
    // Also falls back when a is present but empty: {"a":"","b":"x"} gives x here and "" from
    // textElse.
    return first.isEmpty() ? text(o, b) : first;
}

}  // namespace vorlane::dto
