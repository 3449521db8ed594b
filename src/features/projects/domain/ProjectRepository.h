#pragma once

#include "core/network/dto/ConversationFolderDto.h"
#include "features/projects/domain/ProjectSessionItem.h"

#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

// The project folders' road to the backend. Errors reach the caller. An operation that
// answers with an optional request answers none when this form has nothing to send for it.
class ProjectRepository {
public:
    virtual ~ProjectRepository() = default;

    // True when the folders are the signed-in user's, so that a sign-out forgets them.
    virtual bool holdsUserData() const = 0;
    // The tree a fresh list shows.
    virtual QList<ConversationFolderDto> initialFolders() const = 0;
    // The request for the user's folder tree, top level in server order; none when the tree is
    // kept in the client only (the caller edits its tree itself).
    virtual std::optional<QCoro::Task<QList<ConversationFolderDto>>> folders() = 0;
    virtual QCoro::Task<ConversationFolderDto> create(QString name,
                                                      std::optional<QString> parentId) = 0;
    virtual QCoro::Task<> rename(QString id, QString name) = 0;
    virtual QCoro::Task<> remove(QString id) = 0;
    virtual QCoro::Task<> setPinned(QString id, bool pinned) = 0;
    // Moves `currentId` "before" or "after" `targetId`; none when the order is not kept.
    virtual std::optional<QCoro::Task<>> sort(QString currentId, QString targetId,
                                              QString position) = 0;
    // Without a folder the conversation leaves every folder. None when folders hold no
    // conversations.
    virtual std::optional<QCoro::Task<>> moveSession(QString sessionId,
                                                     std::optional<QString> folderId) = 0;
    // The first page of a folder's conversations, in server order; none when folders hold no
    // conversations.
    virtual std::optional<QCoro::Task<QList<ProjectSessionItem>>> searchSessions(
        QString folderId, std::optional<QString> keyword,
        std::optional<QString> businessCategory) = 0;
};

}  // namespace vorlane
