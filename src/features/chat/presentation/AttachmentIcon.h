#pragma once

#include "features/chat/domain/ChatAttachment.h"
#include "ui/kit/KitGlyph.h"

#include <QString>

namespace vorlane {

// The asset of an attachment's file-type icon, chosen by its lower-cased extension.
QString attachmentIconAsset(const ChatAttachment& attachment);

// An attachment's file-type icon at 31 px in the default tint (the palette's accent).
class AttachmentIcon : public KitGlyph {
    Q_OBJECT

public:
    static constexpr int iconSize = 31;

    explicit AttachmentIcon(const ChatAttachment& attachment, QWidget* parent = nullptr);

    void setAttachment(const ChatAttachment& attachment);
    const QString& asset() const { return assetPath(); }
};

}  // namespace vorlane
