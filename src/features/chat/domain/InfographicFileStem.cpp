// Kept apart from the reader so that the reader builds without the file service.
#include "core/files/FileDownloadService.h"
#include "features/chat/domain/InfographicDocument.h"

namespace vorlane {

QString infographicFileStem(const InfographicDocument* document) {
    const QString title = document ? document->title.trimmed() : QString();
    return FileDownloadService::sanitizeFileName(title.isEmpty() ? QStringLiteral("信息图")
                                                                 : title);
}

}  // namespace vorlane
