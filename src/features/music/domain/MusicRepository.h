#pragma once

#include "core/network/dto/MusicHistoryDto.h"
#include "core/network/dto/MusicTrackDto.h"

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
};

}  // namespace vorlane
