#pragma once

#include "features/music/domain/MusicRepository.h"

namespace vorlane {

// The demonstration form: no history. Sends nothing.
class DemoMusicRepository final : public MusicRepository {
public:
    bool isLocal() const override { return true; }
    QCoro::Task<QList<MusicHistoryDto>> history() override;
};

}  // namespace vorlane
