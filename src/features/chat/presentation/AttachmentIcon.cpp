#include "features/chat/presentation/AttachmentIcon.h"

#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/widgets/AssetIcon.h"

#include <QPainter>

namespace vorlane {

QString attachmentIconAsset(const ChatAttachment& attachment) {
    const QString extension = attachment.extension();
    const auto asset = [](const char* name) {
        return QStringLiteral("assets/images/original/") + QLatin1String(name) +
               QStringLiteral(".png");
    };
    if (extension == u"doc" || extension == u"docx") return asset("word");
    if (extension == u"ppt" || extension == u"pptx") return asset("ppt");
    if (extension == u"pdf") return asset("pdf");
    if (extension == u"xls" || extension == u"xlsx" || extension == u"csv") return asset("excel");
    return asset("un_file");
}

AttachmentIcon::AttachmentIcon(const ChatAttachment& attachment, QWidget* parent)
    : QWidget(parent), m_asset(attachmentIconAsset(attachment)) {
    setFixedSize(iconSize, iconSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            qOverload<>(&QWidget::update));
}

void AttachmentIcon::setAttachment(const ChatAttachment& attachment) {
    const QString asset = attachmentIconAsset(attachment);
    if (asset == m_asset) return;
    m_asset = asset;
    m_cache = QImage();
    update();
}

void AttachmentIcon::paintEvent(QPaintEvent*) {
    const QColor tint = AppPalette::of(this).accent;
    const qreal ratio = devicePixelRatioF();
    if (m_cache.isNull() || m_cacheColor != tint.rgba() || m_cache.devicePixelRatio() != ratio) {
        m_cache = AssetIcon::render(m_asset, QSizeF(iconSize, iconSize), tint, ratio);
        m_cacheColor = tint.rgba();
    }
    QPainter painter(this);
    painter.drawImage(QRectF(0, 0, iconSize, iconSize), m_cache);
}

}  // namespace vorlane
