#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

namespace vorlane {

// The program's pictures live in the Qt resource under ":/" + their asset path
// ("assets/images/original/left.png"), each with a double-resolution twin ("left@2x.png").
class AppAssets {
public:
    // "assets/images/advisors/advisor_<n>.png", n in decimal.
    static QString advisor(int n);

    // ":/" + asset.
    static QString resourcePath(const QString& asset);

    // The picture at `asset` scaled smoothly to logicalSize * devicePixelRatio physical pixels,
    // with that device pixel ratio set. The @2x picture is the source when the ratio is above 1.
    // An empty logicalSize keeps the picture's own logical size. Null when the asset is missing.
    static QPixmap pixmap(const QString& asset, QSize logicalSize, qreal devicePixelRatio = 1.0);

    // Registers the bundled Lucide icon font once; its family name, or "" when it cannot load.
    static QString loadIconFont();
};

}  // namespace vorlane
