#pragma once

#include "core/network/dto/MusicHistoryDto.h"
#include "core/network/dto/MusicTrackDto.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace vorlane {

// The music studio's road to the backend. Errors reach the caller.
class MusicRepository {
public:
    virtual ~MusicRepository() = default;

    // True for the demonstration: no history is kept on a server.
    virtual bool isLocal() const = 0;
    // The first page of the user's music tasks.
    virtual QCoro::Task<QList<MusicHistoryDto>> history() = 0;
    // The songs of one task as the server has them now; empty while it has none.
    virtual QCoro::Task<QList<MusicTrackDto>> taskTracks(QString taskId) = 0;
    // Deletes the history record `id` (the record's id, not its task id).
    virtual QCoro::Task<> removeHistory(QString id) = 0;
};

}  // namespace vorlane
