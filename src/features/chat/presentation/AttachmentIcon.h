#pragma once

#include "features/chat/domain/ChatAttachment.h"

#include <QImage>
#include <QString>
#include <QWidget>

namespace vorlane {

// The asset of an attachment's file-type icon, chosen by its lower-cased extension.
QString attachmentIconAsset(const ChatAttachment& attachment);

// An attachment's file-type icon at 31 px in the default tint (the palette's accent).
class AttachmentIcon : public QWidget {
    Q_OBJECT

public:
    static constexpr int iconSize = 31;

    explicit AttachmentIcon(const ChatAttachment& attachment, QWidget* parent = nullptr);

    void setAttachment(const ChatAttachment& attachment);
    const QString& asset() const { return m_asset; }
    QSize sizeHint() const override { return {iconSize, iconSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_asset;
    QImage m_cache;
    QRgb m_cacheColor = 0;
};

}  // namespace vorlane
