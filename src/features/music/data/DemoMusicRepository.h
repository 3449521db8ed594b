#pragma once

#include "features/music/domain/MusicRepository.h"

namespace vorlane {

// The demonstration form: no history, no songs on a server, nothing of a user. Sends nothing;
// polishing and speech answer fixed texts after 350 ms.
class DemoMusicRepository final : public MusicRepository {
public:
    bool holdsUserData() const override { return false; }
    bool submitsTasks() const override { return false; }
    // None: no history is kept.
    std::optional<QCoro::Task<QList<MusicHistoryDto>>> history() override { return std::nullopt; }
    // Nothing to refresh: the local list is all there is.
    QCoro::Task<QList<MusicTrackDto>> taskTracks(QString taskId) override;
    // Nothing to delete on a server; the caller removes the entry from its list.
    QCoro::Task<> removeHistory(QString id) override;
    // Nothing is submitted: no task id.
    QCoro::Task<QString> generate(MusicSongRequest request) override;
    QCoro::Task<QString> extend(QString audioId, std::optional<qint64> continueAt,
                                bool defaultParamFlag, QString prompt, std::optional<QString> style,
                                std::optional<QString> title) override;
    QCoro::Task<QString> separate(QString audioId, QString taskId, QString type) override;
    QCoro::Task<QString> video(QString audioId, QString taskId) override;
    QCoro::Task<QString> polish(QString prompt) override;
    QCoro::Task<QString> transcribeAudio(QByteArray bytes) override;
};

}  // namespace vorlane
