#pragma once

#include <QColor>
#include <QLatin1String>
#include <QString>

namespace vorlane {

// The music studio's blue.
inline QColor musicBlue() { return QColor::fromRgba(0xFF1689F4); }

// The path of one of the studio's pictures: "assets/images/original/<name>.png".
inline QString musicAsset(const char* name) {
    return QStringLiteral("assets/images/original/") + QLatin1String(name) + QStringLiteral(".png");
}

}  // namespace vorlane
