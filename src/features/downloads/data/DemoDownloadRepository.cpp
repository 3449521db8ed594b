#include "features/downloads/data/DemoDownloadRepository.h"

namespace vorlane {

QCoro::Task<QList<DownloadItem>> DemoDownloadRepository::load(DownloadItemSource) { co_return {}; }

}  // namespace vorlane
