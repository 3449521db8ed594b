#pragma once

#include "core/network/dto/ConversationFolderDto.h"

#include <QList>

#include <qcoro/qcorotask.h>

namespace vorlane {

// The project folders' road to the backend. Errors reach the caller.
class ProjectRepository {
public:
    virtual ~ProjectRepository() = default;

    // True for the demonstration: the folders are built in and nothing is loaded.
    virtual bool isLocal() const = 0;
    // The tree a fresh list shows.
    virtual QList<ConversationFolderDto> initialFolders() const = 0;
    // The user's folder tree, top level in server order.
    virtual QCoro::Task<QList<ConversationFolderDto>> folders() = 0;
};

}  // namespace vorlane
