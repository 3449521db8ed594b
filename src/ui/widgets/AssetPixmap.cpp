/*
 * Turns an asset name into a resource path and loads its picture through the shared pixmap cache,
 * trying the larger variant first above ratio 1.
 */
#include "ui/widgets/AssetPixmap.h"

#include "ui/assets/AppAssets.h"

#include <QPixmapCache>

namespace vorlane {

QString assetResourcePath(const QString& asset, qreal devicePixelRatio) {
    QString path = AppAssets::resourcePath(asset);
    if (devicePixelRatio > 1.0) {
        const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (dot > slash) {
            path.insert(dot, QStringLiteral("@2x"));
        } else {
            path += QStringLiteral("@2x");
        }
    }
    return path;
}

QPixmap loadAssetPixmap(const QString& path) {
    QPixmap pixmap;
    if (QPixmapCache::find(path, &pixmap)) return pixmap;
    // A failed load is not cached, so a missing path is tried again on the next call.
    if (pixmap.load(path)) QPixmapCache::insert(path, pixmap);
    return pixmap;
}

QPixmap assetPixmap(const QString& asset, qreal devicePixelRatio) {
    if (devicePixelRatio > 1.0) {
        QPixmap large = loadAssetPixmap(assetResourcePath(asset, devicePixelRatio));
        if (!large.isNull()) return large;
    }
    return loadAssetPixmap(assetResourcePath(asset, 1.0));
}

}  // namespace vorlane
