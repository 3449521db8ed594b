#pragma once

#include "core/async/ListRevision.h"
#include "core/async/SessionController.h"
#include "core/async/SessionScope.h"
#include "core/network/dto/ConversationFolderDto.h"
#include "core/text/SetText.h"
#include "features/projects/domain/ProjectSessionItem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

class ProjectRepository;

// Project folders: the folder tree, the open project and its conversations, over the repository
// it is given (the demonstration's has one folder). Emits changed() after every change, and
// foldersReset() when the tree was replaced; failures become texts in errorMessage().
class ProjectController : public QObject, public SessionController {
    Q_OBJECT

public:
    explicit ProjectController(std::shared_ptr<ProjectRepository> repository,
                               QObject* parent = nullptr);
    ~ProjectController() override;

    // The top level of the tree as last received, in server order.
    QList<ConversationFolderDto> rootFolders() const { return m_state.rootFolders; }
    // The whole tree depth first, each level pinned first (latest pin on top), then by
    // descending sort order.
    QList<ConversationFolderDto> folders() const;
    // Nesting level of the first folder with `id` in a depth-first walk of rootFolders (top level
    // 0); 0 when no folder has it.
    int folderDepth(const QString& id) const;
    // The open project, when it is in the tree.
    std::optional<ConversationFolderDto> selectedFolder() const;
    std::optional<QString> selectedFolderId() const { return m_state.selectedFolderId; }
    // Fails once the signed-in session has ended: a flow that waited on the user checks it.
    SessionScope::Guard sessionGuard() const { return m_session.guard(); }
    QList<ProjectSessionItem> sessions() const { return m_state.sessions; }
    QString query() const { return m_state.query; }
    std::optional<QString> businessCategory() const { return m_state.businessCategory; }
    std::optional<QString> errorMessage() const { return m_state.errorMessage; }
    // The error text with the serial of its setting.
    const SetText& errorText() const { return m_state.errorMessage; }
    bool loading() const { return m_state.loading; }
    bool loadingSessions() const { return m_state.loadingSessions; }

    // Replaces the tree with the backend's; a call during a load is dropped. The open project
    // is closed when it is gone. A tree asked for before a rename, deletion or pin is asked for
    // again. Never fails: a failure keeps the tree and sets "项目列表加载失败".
    // Nothing for a tree kept in the client.
    QCoro::Task<> load();

    // Opens a project and loads its conversations; opening the open project again refreshes its
    // list without emptying it first.
    QCoro::Task<> openFolder(QString id);
    // Sets the keyword (trimmed; blank searches without one) and reloads the open project's list.
    QCoro::Task<> search(QString keyword);
    // Sets the category filter (none: all) and reloads the open project's list.
    QCoro::Task<> setBusinessCategory(std::optional<QString> category);
    // Creates a project, a sub-project under `parentId` when given, reloads the tree (a tree kept
    // in the client takes it under its parent) and opens the new project. A blank name does
    // nothing.
    QCoro::Task<> create(QString name, std::optional<QString> parentId = std::nullopt);
    // Renames a project at any depth. A blank name does nothing.
    QCoro::Task<> rename(QString id, QString name);
    // Deletes a project with its subtree; the open project is closed when it was in it.
    QCoro::Task<> remove(QString id);
    QCoro::Task<> setPinned(QString id, bool pinned);
    // Drag sort within one level: positions in folders(), `newIndex` counted before the dragged
    // folder is taken out. The new order shows once the server's tree is back; nothing happens
    // when the order is not kept.
    QCoro::Task<> reorderFolders(int oldIndex, int newIndex);
    // Moves a conversation to another project, or out of every project without `folderId`;
    // nothing when folders hold no conversations.
    QCoro::Task<> moveSession(ProjectSessionItem item, std::optional<QString> folderId);

    // SessionController: the first load is load.
    QCoro::Task<> firstLoad() override { return load(); }
    // Forgets everything of the signed-in user; nothing when the folders are no user's.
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
        // Worked out from rootFolders at every tree change.
        QList<ConversationFolderDto> flat;
        QHash<QString, int> depths;
        QList<ProjectSessionItem> sessions;
        std::optional<QString> selectedFolderId;
        QString query;
        std::optional<QString> businessCategory;
        SetText errorMessage;
        bool loading = false;
        bool loadingSessions = false;
        // Moved by each rename, deletion and pin: a tree asked for before would undo it.
        ListRevision treeRevision;
    };

    // What a session load asked for.
    struct SessionQuery {
        QString folderId;
        QString keyword;
        std::optional<QString> category;
        bool operator==(const SessionQuery&) const = default;
    };

    SessionState initialState() const;
    void setTree(QList<ConversationFolderDto> tree);
    // Closes the open project when it left the tree.
    void dropMissingSelection();
    std::optional<SessionQuery> currentQuery() const;
    QCoro::Task<> loadSessions();
    // The request for the open project's conversations; none when folders hold none.
    std::optional<QCoro::Task<QList<ProjectSessionItem>>> searchFor(const SessionQuery& query);
    // Awaits a tree request made just now; true when it was applied, false when a newer tree
    // was applied meanwhile. An answer that arrives after a rename, deletion or pin is asked
    // again. Throws on failure. Callers check their guard after it.
    QCoro::Task<bool> fetchTree(QCoro::Task<QList<ConversationFolderDto>> request);

    std::shared_ptr<ProjectRepository> m_repository;
    SessionState m_state;
    SessionScope m_session;
    // Tree requests in the order sent; an answer older than the last one applied is dropped.
    quint64 m_treeRequests = 0;
    quint64 m_treeApplied = 0;
    // Raised by every successful conversation move: a session list asked for before is stale.
    quint64 m_sessionMoves = 0;
};

}  // namespace vorlane
