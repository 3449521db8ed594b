#include "ui/files/SystemFilePlatform.h"

#include "core/text/Text.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QUrl>

namespace vorlane {

std::optional<QString> SystemFilePlatform::downloadsDirectory() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (dir.isEmpty()) return std::nullopt;
    return dir;
}

QString SystemFilePlatform::temporaryDirectory() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // Without a home folder: the temporary folder; the service still keeps its cache folder
    // private there (created 0700, owner checked).
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir;
}

bool SystemFilePlatform::openWithSystem(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QCoro::Task<std::optional<QString>> SystemFilePlatform::pickSaveLocation(QString suggestedName) {
    QString start = suggestedName;
    if (const auto downloads = downloadsDirectory())
        start = QDir(*downloads).filePath(suggestedName);
    const QString chosen =
        QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(), start, QString());
    if (text::isBlank(chosen)) co_return std::nullopt;
    co_return chosen;
}

}  // namespace vorlane
