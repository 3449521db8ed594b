#pragma once

#include <QPixmap>
#include <QString>

namespace vorlane {

// The resource path of an asset ("assets/images/...png") for a device pixel ratio: ":/" + asset,
// or its "@2x" variant above ratio 1.
QString assetResourcePath(const QString& asset, qreal devicePixelRatio);

// Loads a picture by path (cached); empty when there is none.
QPixmap loadAssetPixmap(const QString& path);

// The asset's picture for a device pixel ratio, falling back to the plain picture when the
// "@2x" variant is missing.
QPixmap assetPixmap(const QString& asset, qreal devicePixelRatio);

}  // namespace vorlane
