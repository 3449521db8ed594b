#pragma once

#include "features/projects/domain/ProjectRepository.h"

namespace vorlane {

// The demonstration form: one built-in folder. Sends nothing; the controller keeps its edits
// locally, and every folder's conversation list is empty.
class DemoProjectRepository final : public ProjectRepository {
public:
    bool isLocal() const override { return true; }
    QList<ConversationFolderDto> initialFolders() const override;
    QCoro::Task<QList<ConversationFolderDto>> folders() override;
    QCoro::Task<ConversationFolderDto> create(QString name,
                                              std::optional<QString> parentId) override;
    QCoro::Task<> rename(QString, QString) override { co_return; }
    QCoro::Task<> remove(QString) override { co_return; }
    QCoro::Task<> setPinned(QString, bool) override { co_return; }
    QCoro::Task<> sort(QString, QString, QString) override { co_return; }
    QCoro::Task<> moveSession(QString, std::optional<QString>) override { co_return; }
    QCoro::Task<QList<ProjectSessionItem>> searchSessions(QString, std::optional<QString>,
                                                          std::optional<QString>) override {
        co_return QList<ProjectSessionItem>();
    }
};

}  // namespace vorlane
