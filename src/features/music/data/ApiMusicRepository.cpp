#include "features/music/data/ApiMusicRepository.h"

#include "core/network/MusicApi.h"

namespace vorlane {

ApiMusicRepository::ApiMusicRepository(MusicApi* music) : m_music(music) { Q_ASSERT(m_music); }

std::optional<QCoro::Task<QList<MusicHistoryDto>>> ApiMusicRepository::history() {
    return m_music->page();
}

QCoro::Task<QList<MusicTrackDto>> ApiMusicRepository::taskTracks(QString taskId) {
    return m_music->task(std::move(taskId));
}

QCoro::Task<> ApiMusicRepository::removeHistory(QString id) {
    return m_music->remove(std::move(id));
}

}  // namespace vorlane
