#include "features/music/data/DemoMusicRepository.h"

namespace vorlane {

QCoro::Task<QList<MusicHistoryDto>> DemoMusicRepository::history() { co_return {}; }

}  // namespace vorlane
