/*
 * Makes one temporary folder on first use and returns its path on later calls while it stays
 * valid.
 */
#include "media/VoiceRecordingFolder.h"

#include "core/files/FileSystemException.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace vorlane {

QString voiceRecordingFolder() {
    // Destroyed at exit, which removes it.
    static std::unique_ptr<QTemporaryDir> folder;
    if (!folder || !folder->isValid()) {
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                 QStringLiteral("/vorlane-voice-XXXXXX"));
        if (!folder->isValid()) {
            // The text is copied before reset() destroys its source; the emptied pointer lets the
            // next call try again.
            const QString reason = folder->errorString();
            folder.reset();
            throw FileSystemException(QStringLiteral("无法创建录音文件夹"), QDir::tempPath(),
                                      reason);
        }
    }
    return folder->path();
}

}  // namespace vorlane
