#include "core/network/dto/DtoFields.h"

#include "core/config/BackendConfig.h"
#include "core/json/Json.h"

#include <QRegularExpression>

namespace vorlane::dto {

MediaResolver mediaResolver(const BackendConfig& config) {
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

std::optional<QDateTime> parseDate(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})"
        "(?:[Tt ]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]+))?)?"
        "(?:([Zz])|([+-])([0-9]{2})(?::?([0-9]{2}))?)?)?$"));
    const auto m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;

    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!day.isValid()) return std::nullopt;
    QTime time(0, 0);
    if (m.hasCaptured(4)) {
        int ms = 0;
        if (m.hasCaptured(7)) ms = m.captured(7).left(3).leftJustified(3, u'0').toInt();
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(),
                     m.hasCaptured(6) ? m.captured(6).toInt() : 0, ms);
        if (!time.isValid()) return std::nullopt;
    }
    if (m.hasCaptured(8)) return QDateTime(day, time, Qt::UTC);
    if (m.hasCaptured(9)) {
        const int hours = m.captured(10).toInt();
        const int minutes = m.hasCaptured(11) ? m.captured(11).toInt() : 0;
        if (hours > 23 || minutes > 59) return std::nullopt;
        const int offset = (hours * 3600 + minutes * 60) * (m.captured(9) == u"-" ? -1 : 1);
        return QDateTime(day, time, Qt::OffsetFromUTC, offset);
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

QString resolveMedia(const QString& text, const MediaResolver& resolve) {
    if (text.isEmpty()) return QString();
    return resolve ? resolve(text) : text;
}

QString mediaUrl(const boost::json::object& o, std::string_view key, const MediaResolver& resolve) {
    return resolveMedia(text(o, key), resolve);
}

std::optional<QString> optMediaUrl(const boost::json::object& o, std::string_view key,
                                   const MediaResolver& resolve) {
    QString url = mediaUrl(o, key, resolve);
    if (url.isEmpty()) return std::nullopt;
    return url;
}

const boost::json::value* elseMember(const boost::json::object& o, std::string_view a,
                                     std::string_view b) {
    if (const auto* first = json::member(o, a)) return first;
    return json::member(o, b);
}

QString textElse(const boost::json::object& o, std::string_view a, std::string_view b) {
    return valueText(elseMember(o, a, b));
}

QString textWhenEmpty(const boost::json::object& o, std::string_view a, std::string_view b) {
    QString first = text(o, a);
    return first.isEmpty() ? text(o, b) : first;
}

}  // namespace vorlane::dto
