/*
 * Turns the build's backend settings into request addresses, form bodies and media addresses.
 * Requests and relative media references both start from a freshly parsed base address, so a blank
 * or incomplete setting throws at the time of use, not at startup. Query text and form posts share
 * one encoder.
 */
#include "core/config/BackendConfig.h"

#include "core/errors/VorlaneError.h"
#include "core/text/Text.h"

#include <QRegularExpression>

namespace vorlane {

const BackendConfig& BackendConfig::fromBuild() {
    static const BackendConfig config = [] {
        BackendConfig c;
        c.apiBaseUrl = QStringLiteral(VORLANE_API_BASE_URL);
        c.oauthClientId = QStringLiteral(VORLANE_OAUTH_CLIENT_ID);
        return c;
    }();
    return config;
}

bool BackendConfig::isConfigured() const { return !text::trim(apiBaseUrl).isEmpty(); }

bool BackendConfig::isOAuthConfigured() const { return !text::trim(oauthClientId).isEmpty(); }

namespace {

bool unreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

void appendEncoded(QByteArray& out, const QString& s) {
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = s.toUtf8();
    for (char c : utf8) {
        if (unreserved(c)) {
            out.append(c);
        } else if (c == ' ') {
            out.append('+');
        } else {
            // Unsigned first, since a plain char may be negative and would index before the table.
            // "é" is the bytes C3 A9 and becomes "%C3%A9".
            const auto b = static_cast<unsigned char>(c);
            out.append('%');
            out.append(kHex[b >> 4]);
            out.append(kHex[b & 0xF]);
        }
    }
}

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Escapes each "%" that does not start a percent escape and leaves the escapes as they are:
// Qt's tolerant parser would otherwise re-escape every "%" of the text once it met one such.
QString escapeStrayPercents(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        out.append(s.at(i));
        // "50%/a%20b" becomes "50%25/a%20b". A "%" among the last two characters has no room for
        // two digits and is escaped too.
        const bool escape = i + 2 < s.size() && isHexDigit(s.at(i + 1)) && isHexDigit(s.at(i + 2));
        if (s.at(i) == u'%' && !escape) out.append(QStringLiteral("25"));
    }
    return out;
}

QUrl parseBase(const QString& setting) {
    const QString trimmed = text::trim(setting);
    if (trimmed.isEmpty()) {
        throw StateException(
            QStringLiteral("Backend is not configured. Set VORLANE_API_BASE_URL at build time."));
    }
    QUrl base(trimmed, QUrl::TolerantMode);
    if (!base.isValid()) {
        throw FormatException(QStringLiteral("Invalid VORLANE_API_BASE_URL: ") + setting);
    }
    // Text such as "localhost/api" parses as a valid relative path, so validity alone doesn't
    // prove an absolute address.
    if (base.scheme().isEmpty() || base.host().isEmpty()) {
        throw FormatException(QStringLiteral("Invalid VORLANE_API_BASE_URL: ") + setting);
    }
    return base;
}

}  // namespace

QByteArray BackendConfig::encodeForm(const QueryMap& entries) {
    QByteArray out;
    bool first = true;
    for (const auto& [key, value] : entries) {
        // Skipped before `first` is cleared, so a leading null leaves no stray "&". Values null,
        // "x y" and "" under a, b and c give "b=x+y&c".
        if (value.is_null()) continue;
        if (!first) out.append('&');
        first = false;
        appendEncoded(out, key);
        const QString valueText = json::text(value);
        if (!valueText.isEmpty()) {
            out.append('=');
            appendEncoded(out, valueText);
        }
    }
    return out;
}

QUrl BackendConfig::resolve(const QString& path, const QueryMap& query) const {
    QUrl url = parseBase(apiBaseUrl);

    QString basePath = url.path(QUrl::FullyEncoded);
    while (basePath.endsWith(u'/')) basePath.chop(1);
    QString requestPath = path;
    while (requestPath.startsWith(u'/')) requestPath.remove(0, 1);
    // Base path "/api/" and request path "//v1//chat" give "/api/v1/chat". Query values belong in
    // `query`: a "?" inside `path` is escaped as part of the path.
    QString joined = basePath + u'/' + requestPath;
    static const QRegularExpression kSlashes(QStringLiteral("/{2,}"));
    joined.replace(kSlashes, QStringLiteral("/"));

    url.setPath(joined, QUrl::TolerantMode);
    url.setFragment(QString());
    const QByteArray queryText = encodeForm(query);
    if (queryText.isEmpty()) {
        url.setQuery(QString());
    } else {
        // The text is already encoded, so the parser is not asked to repair it.
        url.setQuery(QString::fromLatin1(queryText), QUrl::StrictMode);
    }
    return url;
}

QString BackendConfig::resolveMediaUrl(const QString& raw) const {
    const QString trimmed = text::trim(raw);
    if (trimmed.isEmpty()) return QString();
    if (!isConfigured()) return trimmed;

    const QUrl reference(escapeStrayPercents(trimmed), QUrl::TolerantMode);
    if (!reference.isValid()) {
        throw FormatException(QStringLiteral("Invalid media URL: ") + trimmed);
    }
    if (!reference.scheme().isEmpty()) {
        QUrl normal = reference;
        // An explicit default port is dropped, so an address with ":443" and the same one without
        // it yield equal text.
        if ((normal.scheme() == u"http" && normal.port() == 80) ||
            (normal.scheme() == u"https" && normal.port() == 443)) {
            normal.setPort(-1);
        }
        return QString::fromUtf8(normal.toEncoded());
    }

    QUrl base = parseBase(apiBaseUrl);
    // Resolving replaces whatever follows the base path's last slash: "img/a.png" against "/api"
    // would give "/img/a.png", but against "/api/" gives "/api/img/a.png". A reference with a
    // leading slash replaces the whole base path, so it needs no such help.
    if (!trimmed.startsWith(u'/')) {
        const QString basePath = base.path(QUrl::FullyEncoded);
        if (!basePath.endsWith(u'/')) base.setPath(basePath + u'/', QUrl::TolerantMode);
    }
    return QString::fromUtf8(base.resolved(reference).toEncoded());
}

}  // namespace vorlane
