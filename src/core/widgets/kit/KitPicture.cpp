/*
 * Draws one asset in a widget of fixed size, asking for the pixmap at each paint with the current
 * device pixel ratio; a null pixmap leaves it blank.
 */
#include "core/widgets/kit/KitPicture.h"

#include "core/assets/AppAssets.h"

#include <QPainter>

namespace vorlane {

KitPicture::KitPicture(const QString& asset, QSize size, QWidget* parent)
    : QWidget(parent), m_asset(asset), m_size(size) {
    setFixedSize(size);
}

void KitPicture::paintEvent(QPaintEvent*) {
    const QPixmap picture = AppAssets::pixmap(m_asset, m_size, devicePixelRatioF());
    if (picture.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QPointF(0, 0), picture);
}

}  // namespace vorlane
