#include "features/chat/domain/ChatSourceLink.h"

#include <QUrl>

namespace vorlane {

QString toolFileLinkName(const QString& path) {
    // Tolerant: a space or a stray character in a server path still names the file.
    const QUrl url(path, QUrl::TolerantMode);
    if (!url.isValid()) return QStringLiteral("工具生成文件");
    const QString last = url.path(QUrl::FullyDecoded).section(u'/', -1);
    return last.isEmpty() ? QStringLiteral("工具生成文件") : last;
}

}  // namespace vorlane
