#pragma once

#include "core/network/dto/MusicHistoryDto.h"

#include <QList>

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
};

}  // namespace vorlane
