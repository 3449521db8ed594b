#pragma once

#include "core/files/FilePlatform.h"

namespace vorlane {

// The desktop's own forms: QStandardPaths for the folders, QDesktopServices to open (never a
// shell) and the native QFileDialog without a type filter.
class SystemFilePlatform : public FilePlatform {
public:
    std::optional<QString> downloadsDirectory() override;
    // The user's cache folder (under the home folder, not the shared temporary folder).
    QString temporaryDirectory() override;
    bool openWithSystem(const QString& path) override;
    QCoro::Task<std::optional<QString>> pickSaveLocation(QString suggestedName) override;
};

}  // namespace vorlane
