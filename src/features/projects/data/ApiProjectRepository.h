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

private:
    FolderApi* m_folderApi;
};

}  // namespace vorlane
