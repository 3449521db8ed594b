#include "ui/kit/KitPicture.h"

#include "ui/assets/AppAssets.h"

#include <QPaintEngine>
#include <QPainter>

namespace vorlane {

KitPicture::KitPicture(const QString& asset, QSize size, QWidget* parent)
    : QWidget(parent), m_asset(asset), m_size(size) {
    setFixedSize(size);
}

void KitPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The ratio of what is painted on: the screen's backing store, or a grab's image.
    const QPaintDevice* target =
        painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    const qreal ratio = target ? target->devicePixelRatioF() : devicePixelRatioF();
    const QPixmap picture = AppAssets::pixmap(m_asset, m_size, ratio);
    if (picture.isNull()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QPointF(0, 0), picture);
}

}  // namespace vorlane
