/*
 * Pictures from the Qt resources are scaled to physical pixels and kept in QPixmapCache, and the
 * icon font is registered on first request. A picture request tries the cache, then chooses a
 * source file, works out the target size and scales at most once.
 */
#include "ui/assets/AppAssets.h"

#include "core/assets/AssetPaths.h"

#include <QFontDatabase>
#include <QImage>
#include <QPixmapCache>
#include <QStringList>

#include <cmath>

namespace vorlane {

namespace {

// "x/name.png" -> "x/name@2x.png".
QString doubleResolutionPath(const QString& path) {
    // An empty result tells pixmap() that there is no twin to try.
    if (!path.endsWith(QStringLiteral(".png"))) return {};
    return path.chopped(4) + QStringLiteral("@2x.png");
}

}  // namespace

QString AppAssets::advisor(int n) { return advisorAssetPath(n); }

QString AppAssets::resourcePath(const QString& asset) { return QStringLiteral(":/") + asset; }

QPixmap AppAssets::pixmap(const QString& asset, QSize logicalSize, qreal devicePixelRatio) {
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // The ratio is part of the key because one logical size needs different pixels: 20x20 is 30x30
    // at 1.5.
    const QString key = QStringLiteral("vorlane-asset|%1|%2x%3|%4")
                            .arg(asset)
                            .arg(logicalSize.width())
                            .arg(logicalSize.height())
                            .arg(dpr);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) return cached;

    const QString path = resourcePath(asset);
    QImage image;
    qreal sourceScale = 1.0;
    if (dpr > 1.0) {
        const QString twin = doubleResolutionPath(path);
        if (!twin.isEmpty() && image.load(twin)) sourceScale = 2.0;
    }
    // Reached with a null image when the ratio is at most 1 or the twin did not load. A failure
    // returns before the cache insert, so the next call tries again.
    if (image.isNull() && !image.load(path)) return {};

    QSize target;
    // QSize counts as empty when either side is zero or less, so 24x0 also keeps the picture's own
    // size.
    if (logicalSize.isEmpty()) {
        // A twin 40 pixels wide at ratio 1.5 gives 40 / 2 * 1.5 = 30, the same as its 20-pixel
        // original gives with a scale of 1.
        target = QSize(qRound(image.width() / sourceScale * dpr),
                       qRound(image.height() / sourceScale * dpr));
    } else {
        target = QSize(qRound(logicalSize.width() * dpr), qRound(logicalSize.height() * dpr));
    }
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    QPixmap result = QPixmap::fromImage(std::move(image));
    result.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, result);
    return result;
}

QString AppAssets::loadIconFont() {
    // The static initialiser runs once, so a failed load is remembered too and later calls return
    // the same empty name.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(
            resourcePath(QStringLiteral("assets/fonts/lucide.ttf")));
        if (id < 0) return QString();
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

}  // namespace vorlane
