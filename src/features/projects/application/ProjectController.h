#pragma once

#include "core/async/SessionController.h"
#include "core/async/SessionScope.h"
#include "core/network/dto/ConversationFolderDto.h"
#include "features/projects/domain/ProjectSessionItem.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

class FolderApi;
class ProjectRepository;

// Project folders: the folder tree, the open project and its conversations. Without a folder
// service it shows the demonstration repository's one folder. Emits changed() after every
// change, and foldersReset() when the tree was replaced; failures become texts in
// errorMessage().
class ProjectController : public QObject, public SessionController {
    Q_OBJECT

public:
    // `folderApi` may be null (no backend); it must outlive the controller.
    explicit ProjectController(FolderApi* folderApi, QObject* parent = nullptr);
    ~ProjectController() override;

    // The top level of the tree as last received, in server order.
    QList<ConversationFolderDto> rootFolders() const { return m_state.rootFolders; }
    // The whole tree depth first, each level pinned first (latest pin on top), then by
    // descending sort order.
    QList<ConversationFolderDto> folders() const;
    // The open project, when it is in the tree.
    std::optional<ConversationFolderDto> selectedFolder() const;
    std::optional<QString> selectedFolderId() const { return m_state.selectedFolderId; }
    QList<ProjectSessionItem> sessions() const { return m_state.sessions; }
    QString query() const { return m_state.query; }
    std::optional<QString> businessCategory() const { return m_state.businessCategory; }
    std::optional<QString> errorMessage() const { return m_state.errorMessage; }
    bool loading() const { return m_state.loading; }
    bool loadingSessions() const { return m_state.loadingSessions; }

    // Replaces the tree with the backend's; a call during a load is dropped. The open project
    // is closed when it is gone. Never fails: a failure keeps the tree and sets "项目列表加载失败".
    // Nothing in demonstration mode.
    QCoro::Task<> load();

    // SessionController: the first load is load.
    QCoro::Task<> firstLoad() override { return load(); }
    // Forgets everything of the signed-in user; nothing in demonstration mode.
    void clearRemoteState() override;
    // Abandons the loads in flight and drops every listener.
    void dispose() override;

Q_SIGNALS:
    void changed();
    // The folder tree was replaced as a whole.
    void foldersReset();

private:
    // Everything of one signed-in user; replaced as a whole at sign-out.
    struct SessionState {
        QList<ConversationFolderDto> rootFolders;
        QList<ProjectSessionItem> sessions;
        std::optional<QString> selectedFolderId;
        QString query;
        std::optional<QString> businessCategory;
        std::optional<QString> errorMessage;
        bool loading = false;
        bool loadingSessions = false;
    };

    SessionState initialState() const;

    std::shared_ptr<ProjectRepository> m_repository;
    SessionState m_state;
    SessionScope m_session;
};

}  // namespace vorlane
