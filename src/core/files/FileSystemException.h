#pragma once

#include "core/errors/VorlaneError.h"

#include <QString>

namespace vorlane {

// A failure of the file download service on the local disk: a message for the user (Chinese)
// and the path it concerns ("" when there is none). `detail` carries the operating system's
// reason where there is one; it is for logs only.
class FileSystemException : public VorlaneError {
public:
    FileSystemException(QString message, QString path, QString detail = QString());
    const QString& path() const { return m_path; }
    const QString& detail() const { return m_detail; }
    // "FileSystemException: <message>, path = '<path>' (<detail>)"
    QString toString() const override;
    QString kind() const override { return QStringLiteral("FileSystemException"); }

private:
    QString m_path;
    QString m_detail;
};

}  // namespace vorlane
