#pragma once

#include "features/projects/domain/ProjectRepository.h"

namespace vorlane {

// The demonstration form: one built-in folder that belongs to no user. Sends nothing: the tree is
// kept in the client (its edits by the caller), the order is not kept and folders hold no
// conversations.
class DemoProjectRepository final : public ProjectRepository {
public:
    bool holdsUserData() const override { return false; }
    QList<ConversationFolderDto> initialFolders() const override;
    std::optional<QCoro::Task<QList<ConversationFolderDto>>> folders() override {
        return std::nullopt;
    }
    QCoro::Task<ConversationFolderDto> create(QString name,
                                              std::optional<QString> parentId) override;
    QCoro::Task<> rename(QString, QString) override { co_return; }
    QCoro::Task<> remove(QString) override { co_return; }
    QCoro::Task<> setPinned(QString, bool) override { co_return; }
    std::optional<QCoro::Task<>> sort(QString, QString, QString) override { return std::nullopt; }
    std::optional<QCoro::Task<>> moveSession(QString, std::optional<QString>) override {
        return std::nullopt;
    }
    std::optional<QCoro::Task<QList<ProjectSessionItem>>> searchSessions(
        QString, std::optional<QString>, std::optional<QString>) override {
        return std::nullopt;
    }
};

}  // namespace vorlane
