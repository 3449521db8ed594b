/*
 * Declares the repository that serves music requests through backend services it borrows and does
 * not delete.
 */
#pragma once

#include "features/music/domain/MusicRepository.h"

namespace vorlane {

// Forward declarations are enough because the class holds only pointers; the network headers stay
// out of files that include this one.
class ChatApi;
class CompletionApi;
class MusicApi;

// The backend form, over the music, completion and speech services.
class ApiMusicRepository final : public MusicRepository {
public:
    // The services must outlive the repository.
    ApiMusicRepository(MusicApi* music, CompletionApi* completions, ChatApi* chat);

    // True lets MusicController::clearRemoteState() wipe its state at sign-out; with false that
    // method returns at once.
    bool holdsUserData() const override { return true; }
    std::optional<QCoro::Task<QList<MusicHistoryDto>>> history() override;
    QCoro::Task<QList<MusicTrackDto>> taskTracks(QString taskId) override;
    QCoro::Task<> removeHistory(QString id) override;
    // In this interface an empty optional means that nothing was submitted. The controller answers
    // it with a text for a song, and silently with an empty id for the derived tasks.
    std::optional<QCoro::Task<QString>> generate(MusicSongRequest request) override;
    std::optional<QCoro::Task<QString>> extend(QString audioId, std::optional<qint64> continueAt,
                                               bool defaultParamFlag, QString prompt,
                                               std::optional<QString> style,
                                               std::optional<QString> title) override;
    std::optional<QCoro::Task<QString>> separate(QString audioId, QString taskId,
                                                 QString type) override;
    std::optional<QCoro::Task<QString>> video(QString audioId, QString taskId) override;
    QCoro::Task<QString> polish(QString prompt) override;
    QCoro::Task<QString> transcribeAudio(QByteArray bytes) override;

private:
    MusicApi* m_music;
    CompletionApi* m_completions;
    ChatApi* m_chat;
};

}  // namespace vorlane
