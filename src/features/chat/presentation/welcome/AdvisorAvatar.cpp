#include "features/chat/presentation/welcome/AdvisorAvatar.h"

#include "ui/assets/AppAssets.h"
#include "ui/widgets/PictureLoader.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace vorlane {

namespace {

// `source` cropped to fill a circle of `side` logical pixels at `ratio`.
QPixmap circleOf(const QPixmap& source, int side, qreal ratio) {
    const int pixels = qCeil(side * ratio);
    QPixmap result(pixels, pixels);
    result.fill(Qt::transparent);
    if (!source.isNull()) {
        QPainter painter(&result);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, pixels, pixels));
        painter.setClipPath(circle);
        const QSizeF shown =
            QSizeF(source.size()).scaled(QSizeF(pixels, pixels), Qt::KeepAspectRatioByExpanding);
        painter.drawPixmap(
            QRectF(QPointF((pixels - shown.width()) / 2, (pixels - shown.height()) / 2), shown),
            source, QRectF(source.rect()));
    }
    result.setDevicePixelRatio(ratio);
    return result;
}

}  // namespace

AdvisorAvatar::AdvisorAvatar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("advisor-avatar"));
    setFixedSize(diameter, diameter);
}

bool AdvisorAvatar::showsRemote() const { return m_remote && m_remote->hasPicture(); }

void AdvisorAvatar::setAdvisor(const Advisor& advisor) {
    if (advisor.avatarAsset != m_asset) {
        m_asset = advisor.avatarAsset;
        m_assetCircle = QPixmap();
        update();
    }
    const QString url = advisor.avatarUrl ? advisor.avatarUrl->trimmed() : QString();
    if (url == m_url) return;
    m_url = url;
    if (url.isEmpty()) {
        delete m_remote;
        m_remote = nullptr;
        update();
        return;
    }
    if (!m_remote) {
        m_remote = new NetworkPicture(this);
        m_remote->setObjectName(QStringLiteral("advisor-avatar-remote"));
        m_remote->setFit(PictureFit::cover);
        m_remote->setCornerRadius(diameter / 2.0);
        m_remote->setFixedPictureSize(QSize(diameter, diameter));
        m_remote->setGeometry(rect());
        // The asset shows under a picture that is loading or failed.
        connect(m_remote, &NetworkPicture::loaded, this, qOverload<>(&QWidget::update));
        connect(m_remote, &NetworkPicture::failedToLoad, this, qOverload<>(&QWidget::update));
    }
    m_remote->setUrl(url);
    update();
}

void AdvisorAvatar::resizeEvent(QResizeEvent*) {
    if (m_remote) m_remote->setGeometry(rect());
}

void AdvisorAvatar::paintEvent(QPaintEvent*) {
    if (showsRemote() || m_asset.isEmpty()) return;
    const qreal ratio = devicePixelRatioF();
    const QString key = m_asset + u'|' + QString::number(ratio);
    if (m_assetCircle.isNull() || key != m_assetCircleKey) {
        m_assetCircle = circleOf(AppAssets::pixmap(m_asset, QSize(), ratio), diameter, ratio);
        m_assetCircleKey = key;
    }
    QPainter painter(this);
    painter.drawPixmap(QPointF(0, 0), m_assetCircle);
}

}  // namespace vorlane
