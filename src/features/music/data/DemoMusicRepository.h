#pragma once

#include "features/music/domain/MusicRepository.h"

namespace vorlane {

// The demonstration form: no history, no songs on a server. Sends nothing.
class DemoMusicRepository final : public MusicRepository {
public:
    bool isLocal() const override { return true; }
    QCoro::Task<QList<MusicHistoryDto>> history() override;
    // Nothing to refresh: the local list is all there is.
    QCoro::Task<QList<MusicTrackDto>> taskTracks(QString taskId) override;
    // Nothing to delete on a server; the caller removes the entry from its list.
    QCoro::Task<> removeHistory(QString id) override;
};

}  // namespace vorlane
