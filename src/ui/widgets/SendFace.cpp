#include "ui/widgets/SendFace.h"

#include "ui/assets/AppAssets.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/AssetIcon.h"

#include <QPainter>

namespace vorlane {

namespace {

const QString kSendAsset = QStringLiteral("assets/images/original/send.png");
const QString kSendDisabledAsset = QStringLiteral("assets/images/original/send_disable.png");

}  // namespace

SendFace::SendFace(QWidget* parent) : QWidget(parent) { setFixedSize(side, side); }

void SendFace::setActive(bool active) {
    if (active == m_active) return;
    m_active = active;
    update();
}

void SendFace::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    const AppPalette& p = AppPalette::of(this);
    const bool dark = p.background.lightness() < 128;
    if (!m_active && !dark) {
        painter.drawPixmap(QPointF(0, 0),
                           AppAssets::pixmap(kSendDisabledAsset, QSize(side, side), ratio));
        return;
    }
    const QColor tint = m_active ? p.accent : p.borderStrong;
    if (m_cache.isNull() || m_cacheColor != tint.rgba() ||
        !qFuzzyCompare(m_cache.devicePixelRatio(), ratio)) {
        m_cache = AssetIcon::render(kSendAsset, QSizeF(side, side), tint, ratio);
        m_cacheColor = tint.rgba();
    }
    painter.drawImage(QPointF(0, 0), m_cache);
}

}  // namespace vorlane
