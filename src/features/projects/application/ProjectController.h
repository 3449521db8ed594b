#pragma once

#include "core/network/dto/ConversationFolderDto.h"
#include "features/projects/domain/ProjectSessionItem.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

class FolderApi;

// Project folders: the folder tree, the open project and its conversations. Without a folder
// service it shows one demonstration folder. Emits changed() after every change; failures
// become texts in errorMessage().
class ProjectController : public QObject {
    Q_OBJECT

public:
    // `folderApi` may be null (no backend); it must outlive the controller.
    explicit ProjectController(FolderApi* folderApi, QObject* parent = nullptr);

    // The top level of the tree as last received, in server order.
    QList<ConversationFolderDto> rootFolders() const { return m_rootFolders; }
    // The whole tree depth first, each level pinned first (latest pin on top), then by
    // descending sort order.
    QList<ConversationFolderDto> folders() const;
    // The open project, when it is in the tree.
    std::optional<ConversationFolderDto> selectedFolder() const;
    std::optional<QString> selectedFolderId() const { return m_selectedFolderId; }
    QList<ProjectSessionItem> sessions() const { return m_sessions; }
    QString query() const { return m_query; }
    std::optional<QString> businessCategory() const { return m_businessCategory; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    bool loading() const { return m_loading; }
    bool loadingSessions() const { return m_loadingSessions; }

    // Replaces the tree with the backend's; a call during a load is dropped. The open project
    // is closed when it is gone. Never fails: a failure keeps the tree and sets "项目列表加载失败".
    QCoro::Task<> load();
    // Forgets everything of the signed-in user; nothing without a folder service.
    void clearRemoteState();

Q_SIGNALS:
    void changed();

private:
    FolderApi* m_folderApi = nullptr;
    QList<ConversationFolderDto> m_rootFolders;
    QList<ProjectSessionItem> m_sessions;
    std::optional<QString> m_selectedFolderId;
    QString m_query;
    std::optional<QString> m_businessCategory;
    std::optional<QString> m_errorMessage;
    bool m_loading = false;
    bool m_loadingSessions = false;
    // Raised by clearRemoteState: answers of loads started before it are dropped.
    quint64 m_remoteGeneration = 0;
};

}  // namespace vorlane
