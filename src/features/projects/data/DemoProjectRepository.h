#pragma once

#include "features/projects/domain/ProjectRepository.h"

namespace vorlane {

// The demonstration form: one built-in folder. Sends nothing.
class DemoProjectRepository final : public ProjectRepository {
public:
    bool isLocal() const override { return true; }
    QList<ConversationFolderDto> initialFolders() const override;
    QCoro::Task<QList<ConversationFolderDto>> folders() override;
};

}  // namespace vorlane
