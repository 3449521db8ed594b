/*
 * Carries a disk failure as message, path and system reason, and joins them into one log line that
 * leaves out an empty path or an empty detail.
 */
#include "core/files/FileSystemException.h"

#include <utility>

namespace vorlane {

FileSystemException::FileSystemException(QString message, QString path, QString detail)
    : VorlaneError(std::move(message)), m_path(std::move(path)), m_detail(std::move(detail)) {}

QString FileSystemException::toString() const {
    QString out = kind() + QStringLiteral(": ") + message();
    if (!m_path.isEmpty()) out += QStringLiteral(", path = '") + m_path + u'\'';
    if (!m_detail.isEmpty()) out += QStringLiteral(" (") + m_detail + u')';
    return out;
}

}  // namespace vorlane
