/*
 * Derives an attachment's state from its status text and its locations, and its file extension
 * from its name.
 */
#include "features/chat/domain/ChatAttachment.h"

namespace vorlane {

bool ChatAttachment::generating() const { return status == u"PENDING" || status == u"GENERATING"; }

bool ChatAttachment::failed() const { return status == u"FAILED"; }

bool ChatAttachment::ready() const {
    if (generating() || failed()) return false;
    return (url && !url->isEmpty()) || !path.isEmpty();
}

// "a.tar.GZ" gives "gz"; a name with no dot or a final dot gives an empty string.
QString ChatAttachment::extension() const {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot == name.size() - 1) return QString();
    return name.mid(dot + 1).toLower();
}

}  // namespace vorlane
