#pragma once

#include "features/projects/domain/ProjectRepository.h"

namespace vorlane {

class FolderApi;

// The backend form, over the folder service.
class ApiProjectRepository final : public ProjectRepository {
public:
    // `folderApi` must outlive the repository.
    explicit ApiProjectRepository(FolderApi* folderApi);

    bool isLocal() const override { return false; }
    QList<ConversationFolderDto> initialFolders() const override { return {}; }
    QCoro::Task<QList<ConversationFolderDto>> folders() override;
    QCoro::Task<ConversationFolderDto> create(QString name,
                                              std::optional<QString> parentId) override;
    QCoro::Task<> rename(QString id, QString name) override;
    QCoro::Task<> remove(QString id) override;
    QCoro::Task<> setPinned(QString id, bool pinned) override;
    QCoro::Task<> sort(QString currentId, QString targetId, QString position) override;
    QCoro::Task<> moveSession(QString sessionId, std::optional<QString> folderId) override;
    QCoro::Task<QList<ProjectSessionItem>> searchSessions(
        QString folderId, std::optional<QString> keyword,
        std::optional<QString> businessCategory) override;

private:
    FolderApi* m_folderApi;
};

}  // namespace vorlane
