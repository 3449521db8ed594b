#pragma once

#include "core/files/FilePlatform.h"

namespace vorlane {

// The desktop's own forms: QStandardPaths for the folders, QDesktopServices to open (never a
// shell) and the native QFileDialog without a type filter.
class SystemFilePlatform : public FilePlatform {
public:
    std::optional<QString> downloadsDirectory() override;
    // A folder of this user's own under the temporary folder ("vorlane-<uid>", 0700, owner
    // checked); throws FileSystemException when that name is not a private folder of the user.
    QString temporaryDirectory() override;
    bool openWithSystem(const QString& path) override;
    QCoro::Task<std::optional<QString>> pickSaveLocation(QString suggestedName) override;
};

}  // namespace vorlane
