/*
 * Rejects identifiers that cannot stand as one path segment and percent-encodes the rest, so "a/b"
 * becomes "a%2Fb" and adds no level.
 */
#include "core/network/ApiPath.h"

#include "core/errors/VorlaneError.h"

namespace vorlane {

QString pathSegment(const QString& id) {
    if (id.isEmpty()) throw FormatException(QStringLiteral("Empty identifier in request path."));
    if (id == u"." || id == u"..") {
        throw FormatException(QStringLiteral("Invalid identifier in request path: ") + id);
    }
    return QString::fromLatin1(id.toUtf8().toPercentEncoding("!~*'()"));
}

}  // namespace vorlane
