#pragma once

#include "features/music/domain/MusicRepository.h"

namespace vorlane {

// The demonstration form: no history, no songs on a server, nothing of a user. Sends nothing;
// polishing and speech answer fixed texts after 350 ms.
class DemoMusicRepository final : public MusicRepository {
public:
    bool holdsUserData() const override { return false; }
    // None: no history is kept.
    std::optional<QCoro::Task<QList<MusicHistoryDto>>> history() override { return std::nullopt; }
    // Nothing to refresh: the local list is all there is.
    QCoro::Task<QList<MusicTrackDto>> taskTracks(QString taskId) override;
    // Nothing to delete on a server; the caller removes the entry from its list.
    QCoro::Task<> removeHistory(QString id) override;
    // None: nothing is submitted.
    std::optional<QCoro::Task<QString>> generate(MusicSongRequest) override { return std::nullopt; }
    std::optional<QCoro::Task<QString>> extend(QString, std::optional<qint64>, bool, QString,
                                               std::optional<QString>,
                                               std::optional<QString>) override {
        return std::nullopt;
    }
    std::optional<QCoro::Task<QString>> separate(QString, QString, QString) override {
        return std::nullopt;
    }
    std::optional<QCoro::Task<QString>> video(QString, QString) override { return std::nullopt; }
    QCoro::Task<QString> polish(QString prompt) override;
    QCoro::Task<QString> transcribeAudio(QByteArray bytes) override;
};

}  // namespace vorlane
