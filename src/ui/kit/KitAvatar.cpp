#include "ui/kit/KitAvatar.h"

#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/AssetPixmap.h"

#include <QPainter>
#include <QPainterPath>

namespace vorlane {

KitAvatar::KitAvatar(int diameter, QWidget* parent) : QWidget(parent), m_diameter(diameter) {
    setFixedSize(diameter, diameter);
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            qOverload<>(&QWidget::update));
}

void KitAvatar::setName(const QString& name) {
    m_name = name;
    update();
}

void KitAvatar::setPicture(const QPixmap& picture) {
    m_picture = picture;
    m_asset.clear();
    update();
}

void KitAvatar::setAsset(const QString& asset) {
    m_asset = asset;
    m_picture = assetPixmap(asset, devicePixelRatioF());
    update();
}

QString KitAvatar::initial() const {
    const QString trimmed = m_name.trimmed();
    if (trimmed.isEmpty()) return {};
    // Keep a surrogate pair whole.
    return trimmed.left(trimmed.at(0).isHighSurrogate() ? 2 : 1).toUpper();
}

void KitAvatar::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = QRectF(rect());
    QPainterPath circle;
    circle.addEllipse(r);
    if (!m_asset.isEmpty() && !qFuzzyCompare(m_picture.devicePixelRatio(), devicePixelRatioF()))
        m_picture = assetPixmap(m_asset, devicePixelRatioF());
    if (!m_picture.isNull()) {
        painter.setClipPath(circle);
        // Fill the circle, cropping the longer side.
        const QSizeF source = QSizeF(m_picture.size());
        const qreal side = std::min(source.width(), source.height());
        const QRectF crop((source.width() - side) / 2, (source.height() - side) / 2, side, side);
        painter.drawPixmap(r, m_picture, crop);
        return;
    }
    painter.fillPath(circle, p.surfaceMuted);
    painter.setPen(p.textSecondary);
    painter.setFont(tokens::font(std::max(10, m_diameter * 2 / 5), QFont::DemiBold));
    painter.drawText(r, Qt::AlignCenter, initial());
}

}  // namespace vorlane
