/*
 * Declares the repository whose folders live on the server. It starts with an empty tree and marks
 * the folders as the user's own, so folders appear once the request from folders() is answered and
 * are forgotten at sign-out.
 */
#pragma once

#include "features/projects/domain/ProjectRepository.h"

namespace vorlane {

class FolderApi;

// The backend form, over the folder service.
class ApiProjectRepository final : public ProjectRepository {
public:
    // `folderApi` must outlive the repository.
    explicit ApiProjectRepository(FolderApi* folderApi);

    bool holdsUserData() const override { return true; }
    // Nothing is known before the first answer, so a fresh list shows no folder, not a
    // placeholder.
    QList<ConversationFolderDto> initialFolders() const override { return {}; }
    std::optional<QCoro::Task<QList<ConversationFolderDto>>> folders() override;
    QCoro::Task<ConversationFolderDto> create(QString name,
                                              std::optional<QString> parentId) override;
    QCoro::Task<> rename(QString id, QString name) override;
    QCoro::Task<> remove(QString id) override;
    QCoro::Task<> setPinned(QString id, bool pinned) override;
    std::optional<QCoro::Task<>> sort(QString currentId, QString targetId,
                                      QString position) override;
    std::optional<QCoro::Task<>> moveSession(QString sessionId,
                                             std::optional<QString> folderId) override;
    std::optional<QCoro::Task<QList<ProjectSessionItem>>> searchSessions(
        QString folderId, std::optional<QString> keyword,
        std::optional<QString> businessCategory) override;

private:
    // Not owned: the repository has no destructor that deletes it.
    FolderApi* m_folderApi;
};

}  // namespace vorlane
