#pragma once

#include "features/music/domain/MusicRepository.h"

namespace vorlane {

// The demonstration form: no history, no songs on a server, nothing of a user. Sends nothing.
class DemoMusicRepository final : public MusicRepository {
public:
    bool holdsUserData() const override { return false; }
    // None: no history is kept.
    std::optional<QCoro::Task<QList<MusicHistoryDto>>> history() override { return std::nullopt; }
    // Nothing to refresh: the local list is all there is.
    QCoro::Task<QList<MusicTrackDto>> taskTracks(QString taskId) override;
    // Nothing to delete on a server; the caller removes the entry from its list.
    QCoro::Task<> removeHistory(QString id) override;
};

}  // namespace vorlane
