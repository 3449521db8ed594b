/*
 * Maps an attachment's extension to one of five PNG paths and shows it as a glyph; the constructor
 * and the setter share that mapping, so an existing icon can be switched to another attachment.
 */
#include "features/chat/presentation/AttachmentIcon.h"

namespace vorlane {

QString attachmentIconAsset(const ChatAttachment& attachment) {
    const QString extension = attachment.extension();
    const auto asset = [](const char* name) {
        return QStringLiteral("assets/images/original/") + QLatin1String(name) +
               QStringLiteral(".png");
    };
    // The comparisons are case-sensitive; csv shares the spreadsheet icon, and an empty or
    // unlisted extension falls through to un_file.
    if (extension == u"doc" || extension == u"docx") return asset("word");
    if (extension == u"ppt" || extension == u"pptx") return asset("ppt");
    if (extension == u"pdf") return asset("pdf");
    if (extension == u"xls" || extension == u"xlsx" || extension == u"csv") return asset("excel");
    return asset("un_file");
}

AttachmentIcon::AttachmentIcon(const ChatAttachment& attachment, QWidget* parent)
    : KitGlyph(QChar(), iconSize, &AppPalette::accent, parent) {
    setAsset(attachmentIconAsset(attachment));
}

void AttachmentIcon::setAttachment(const ChatAttachment& attachment) {
    setAsset(attachmentIconAsset(attachment));
}

}  // namespace vorlane
