/*
 * Paints an asset as a one-colour square and keeps the tinted image between paints. The colour is
 * resolved at paint time by tint(), and paintEvent() calls render() again only when the kept image
 * no longer fits.
 */
#include "ui/widgets/AssetIcon.h"

#include "ui/theme/AppPalette.h"
#include "ui/widgets/AssetPixmap.h"

#include <QPainter>
#include <QtMath>

#include <utility>

namespace vorlane {

AssetIcon::AssetIcon(QString asset, qreal size, std::optional<QColor> color, QWidget* parent)
    : Themed<QWidget>(parent), m_asset(std::move(asset)), m_size(size), m_color(std::move(color)) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TranslucentBackground);
}

// A fixed colour does not change with the theme.
void AssetIcon::themeChanged() {
    if (!m_color) update();
}

QColor AssetIcon::tint() const { return m_color ? *m_color : AppPalette::of(this).accent; }

QSize AssetIcon::sizeHint() const { return {qCeil(m_size), qCeil(m_size)}; }

QImage AssetIcon::render(const QString& asset, QSizeF size, const QColor& color,
                         qreal devicePixelRatio) {
    // Rounded up so a fraction is not lost: 18 at ratio 1.25 is 22.5, which gives 23 device
    // pixels.
    const QSize pixels(qCeil(size.width() * devicePixelRatio),
                       qCeil(size.height() * devicePixelRatio));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QPixmap picture = assetPixmap(asset, devicePixelRatio);
    if (!picture.isNull() && !pixels.isEmpty()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRectF(QPointF(0, 0), QSizeF(pixels)), picture, QRectF(picture.rect()));
        // SourceIn multiplies the colour by the alpha already in the image, so a translucent
        // colour thins the picture further.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    // Set only after painting: the painter above works in device pixels, and an earlier ratio
    // would scale its coordinates.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

void AssetIcon::paintEvent(QPaintEvent*) {
    const QColor color = tint();
    const qreal ratio = devicePixelRatioF();
    // Comparing the colour also catches a theme change, so themeChanged() need not clear the
    // image.
    if (m_cache.isNull() || m_cacheColor != color.rgba() || m_cache.devicePixelRatio() != ratio) {
        m_cache = render(m_asset, QSizeF(m_size, m_size), color, ratio);
        m_cacheColor = color.rgba();
    }
    QPainter painter(this);
    painter.drawImage(QRectF(0, 0, m_size, m_size), m_cache);
}

}  // namespace vorlane
