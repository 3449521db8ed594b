#pragma once

#include "core/network/dto/MusicHistoryDto.h"
#include "core/network/dto/MusicSongRequest.h"
#include "core/network/dto/MusicTrackDto.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vorlane {

// The music studio's road to the backend. Errors reach the caller.
class MusicRepository {
public:
    virtual ~MusicRepository() = default;

    // True when the history is the signed-in user's, so that a sign-out forgets it.
    virtual bool holdsUserData() const = 0;
    // The request for the first page of the user's music tasks; none when no history is kept
    // (there is nothing to load).
    virtual std::optional<QCoro::Task<QList<MusicHistoryDto>>> history() = 0;
    // The songs of one task as the server has them now; empty while it has none.
    virtual QCoro::Task<QList<MusicTrackDto>> taskTracks(QString taskId) = 0;
    // Deletes the history record `id` (the record's id, not its task id).
    virtual QCoro::Task<> removeHistory(QString id) = 0;
    // Submissions: the request, which answers the new task's id as the server gave it ("" when
    // none); none when nothing can be submitted (no server runs songs). `request`'s texts are
    // already trimmed.
    virtual std::optional<QCoro::Task<QString>> generate(MusicSongRequest request) = 0;
    virtual std::optional<QCoro::Task<QString>> extend(QString audioId,
                                                       std::optional<qint64> continueAt,
                                                       bool defaultParamFlag, QString prompt,
                                                       std::optional<QString> style,
                                                       std::optional<QString> title) = 0;
    // `type` is "split_stem" or "separate_vocal".
    virtual std::optional<QCoro::Task<QString>> separate(QString audioId, QString taskId,
                                                         QString type) = 0;
    virtual std::optional<QCoro::Task<QString>> video(QString audioId, QString taskId) = 0;
    // The prompt polished for music.
    virtual QCoro::Task<QString> polish(QString prompt) = 0;
    // The text spoken in a WAV recording.
    virtual QCoro::Task<QString> transcribeAudio(QByteArray bytes) = 0;
};

}  // namespace vorlane
