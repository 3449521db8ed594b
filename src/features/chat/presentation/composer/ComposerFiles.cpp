/*
 * Turns a picked file's path and bytes into a pending attachment, judging picture or file by name
 * alone.
 */
#include "features/chat/presentation/composer/ComposerFiles.h"

#include <chrono>

namespace vorlane {

ChatAttachment pickedAttachment(const QString& path, QByteArray bytes, int seed) {
    using namespace std::chrono;
    const qint64 micros =
        duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    ChatAttachment a;
    // Files picked within the same microsecond still get different ids if their seeds differ.
    a.id = QStringLiteral("local-%1-%2").arg(micros).arg(seed);
    a.name = pickedFileName(path);
    a.path = path;
    a.bytes = std::move(bytes);
    a.kind = isImageName(path) ? ChatAttachmentKind::image : ChatAttachmentKind::file;
    return a;
}

}  // namespace vorlane
