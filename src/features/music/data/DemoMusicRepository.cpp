#include "features/music/data/DemoMusicRepository.h"

namespace vorlane {

QCoro::Task<QList<MusicTrackDto>> DemoMusicRepository::taskTracks(QString) { co_return {}; }

QCoro::Task<> DemoMusicRepository::removeHistory(QString) { co_return; }

}  // namespace vorlane
