#pragma once

#include "features/music/domain/MusicRepository.h"

namespace vorlane {

class MusicApi;

// The backend form, over the music service.
class ApiMusicRepository final : public MusicRepository {
public:
    // `music` must outlive the repository.
    explicit ApiMusicRepository(MusicApi* music);

    bool holdsUserData() const override { return true; }
    std::optional<QCoro::Task<QList<MusicHistoryDto>>> history() override;
    QCoro::Task<QList<MusicTrackDto>> taskTracks(QString taskId) override;
    QCoro::Task<> removeHistory(QString id) override;

private:
    MusicApi* m_music;
};

}  // namespace vorlane
