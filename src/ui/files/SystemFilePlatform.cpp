#include "ui/files/SystemFilePlatform.h"

#include "core/files/LocalFiles.h"
#include "core/text/Text.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QUrl>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace vorlane {

std::optional<QString> SystemFilePlatform::downloadsDirectory() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (dir.isEmpty()) return std::nullopt;
    return dir;
}

QString SystemFilePlatform::temporaryDirectory() {
#ifndef Q_OS_WIN
    // The shared temporary folder is every local user's: this user's part of it is a folder of
    // its own, created 0700 and checked (owner, no link followed) before anything goes in.
    const QString dir =
        QDir(QDir::tempPath()).filePath(QStringLiteral("vorlane-%1").arg(::geteuid()));
    files::makePrivateDirectory(dir);
    return dir;
#else
    // Already the user's own there.
    return QDir::tempPath();
#endif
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
