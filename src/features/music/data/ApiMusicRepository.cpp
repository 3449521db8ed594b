#include "features/music/data/ApiMusicRepository.h"

#include "core/network/MusicApi.h"

namespace vorlane {

ApiMusicRepository::ApiMusicRepository(MusicApi* music) : m_music(music) { Q_ASSERT(m_music); }

QCoro::Task<QList<MusicHistoryDto>> ApiMusicRepository::history() { return m_music->page(); }

}  // namespace vorlane
