/*
 * Holds the project folder tree, the open project and its conversations, and changes them through
 * repository calls run as coroutines. The tree is kept in server order, with a sorted flat list
 * and a depth table derived from it by setTree(). Each coroutine that awaits the repository takes
 * a session guard first and tests it afterwards, so an answer that outlives its session is
 * dropped. Tree answers are further checked by request number and revision, conversation answers
 * by the query and the count of moves. Listeners hear foldersReset when the tree was replaced and
 * changed for state in general.
 */
#include "features/projects/application/ProjectController.h"

#include "core/text/Text.h"
#include "features/projects/domain/ProjectRepository.h"

#include <QDateTime>

#include <algorithm>
#include <utility>

namespace vorlane {

namespace {

// True when `a` is listed before `b` on one level.
bool compareFolders(const ConversationFolderDto& a, const ConversationFolderDto& b) {
    // Pinned folders come first, the latest pin on top; the others go by descending sortOrder. Pin
    // times 200 and 100 list the 200 first, and both precede an unpinned folder whatever its
    // sortOrder.
    const bool aPinned = a.pinTime > 0;
    const bool bPinned = b.pinTime > 0;
    if (aPinned != bPinned) return aPinned;
    if (aPinned) return a.pinTime > b.pinTime;
    return a.sortOrder > b.sortOrder;
}

// Pre-order, each level sorted; equal keys keep server order.
void flatten(const QList<ConversationFolderDto>& level, QList<ConversationFolderDto>& out) {
    // Sorting works on a copy, so the tree itself keeps the server order that indexDepths() relies
    // on.
    QList<ConversationFolderDto> sorted = level;
    std::stable_sort(sorted.begin(), sorted.end(), compareFolders);
    for (const auto& folder : sorted) {
        out.append(folder);
        flatten(folder.children, out);
    }
}

// Depths in server order; the first folder with an id wins.
void indexDepths(const QList<ConversationFolderDto>& level, int depth, QHash<QString, int>& out) {
    for (const auto& folder : level) {
        // The children of a repeated id are still walked, since they may carry ids not seen yet.
        if (!out.contains(folder.id)) out.insert(folder.id, depth);
        indexDepths(folder.children, depth + 1, out);
    }
}

// Copies of every node, `change` applied to each copy.
template <class Change>
QList<ConversationFolderDto> mapFolders(const QList<ConversationFolderDto>& level,
                                        const Change& change) {
    QList<ConversationFolderDto> out;
    out.reserve(level.size());
    for (const auto& folder : level) {
        ConversationFolderDto copy = folder;
        // Children are rebuilt before their parent, so `change` receives a node whose subtree is
        // already done.
        copy.children = mapFolders(folder.children, change);
        out.append(change(std::move(copy)));
    }
    return out;
}

// The level without the folders that have `id`, nor their subtrees.
QList<ConversationFolderDto> removeFolder(const QList<ConversationFolderDto>& level,
                                          const QString& id) {
    QList<ConversationFolderDto> out;
    for (const auto& folder : level) {
        // Skipping the node drops its subtree with it, as the recursion never enters it.
        if (folder.id == id) continue;
        ConversationFolderDto copy = folder;
        copy.children = removeFolder(folder.children, id);
        out.append(std::move(copy));
    }
    return out;
}

// Adds `folder` under its parent, or at the end of the top level when the parent is not found.
bool insertUnder(QList<ConversationFolderDto>& level, const ConversationFolderDto& folder) {
    // Searches depth first and edits the tree in place. When no node matches, it returns false
    // with nothing added, and create() does the append to the top level.
    for (auto& node : level) {
        if (node.id == folder.parentId) {
            node.children.append(folder);
            return true;
        }
        if (insertUnder(node.children, folder)) return true;
    }
    return false;
}

bool contains(const QList<ConversationFolderDto>& flat, const QString& id) {
    return std::any_of(flat.begin(), flat.end(),
                       [&id](const ConversationFolderDto& f) { return f.id == id; });
}

}  // namespace

// initialState() reads m_repository while m_state is being initialised, so m_repository has to be
// declared before m_state and must not be null.
ProjectController::ProjectController(std::shared_ptr<ProjectRepository> repository, QObject* parent)
    : QObject(parent), m_repository(std::move(repository)), m_state(initialState()) {
    Q_ASSERT(m_repository);
}

ProjectController::~ProjectController() = default;

ProjectController::SessionState ProjectController::initialState() const {
    SessionState state;
    state.rootFolders = m_repository->initialFolders();
    flatten(state.rootFolders, state.flat);
    indexDepths(state.rootFolders, 0, state.depths);
    return state;
}

// Both derived views are cleared before they are rebuilt: flatten() only appends, and
// indexDepths() keeps an id it already finds, so old depths would win over new ones.
void ProjectController::setTree(QList<ConversationFolderDto> tree) {
    m_state.rootFolders = std::move(tree);
    m_state.flat.clear();
    m_state.depths.clear();
    flatten(m_state.rootFolders, m_state.flat);
    indexDepths(m_state.rootFolders, 0, m_state.depths);
}

void ProjectController::dropMissingSelection() {
    // Looks in the flat list, so it has to run after setTree(). It emits nothing; the callers do
    // that once their state is complete.
    if (m_state.selectedFolderId && !contains(m_state.flat, *m_state.selectedFolderId)) {
        m_state.selectedFolderId.reset();
        m_state.sessions.clear();
    }
}

QList<ConversationFolderDto> ProjectController::folders() const { return m_state.flat; }

// An unknown id gives 0, the same as a top-level folder.
int ProjectController::folderDepth(const QString& id) const { return m_state.depths.value(id, 0); }

// Can be empty although an id is selected: create() selects the new folder even when the reload
// that would list it failed.
std::optional<ConversationFolderDto> ProjectController::selectedFolder() const {
    if (!m_state.selectedFolderId) return std::nullopt;
    for (const auto& folder : m_state.flat) {
        if (folder.id == *m_state.selectedFolderId) return folder;
    }
    return std::nullopt;
}

// Awaits a tree request and applies its answer if it is still current. Returns true when the tree
// was replaced and false when the answer was dropped; an exception from the request passes on to
// the caller.
QCoro::Task<bool> ProjectController::fetchTree(QCoro::Task<QList<ConversationFolderDto>> request) {
    const auto guard = m_session.guard();
    const std::shared_ptr<ProjectRepository> repository = m_repository;
    for (;;) {
        const quint64 asked = m_state.treeRevision.mark();
        const quint64 number = ++m_treeRequests;
        QList<ConversationFolderDto> tree = co_await std::move(request);
        // Drops an answer overtaken by a later request. If request 2 is applied first,
        // m_treeApplied is 2 and the answer to request 1 fails the test; if 1 comes first, both
        // are applied in turn.
        if (!guard || number < m_treeApplied) co_return false;
        if (m_state.treeRevision.changedSince(asked)) {
            // Asked before a rename, deletion or pin: the answer would undo it.
            std::optional<QCoro::Task<QList<ConversationFolderDto>>> again = repository->folders();
            if (!again) co_return false;
            request = std::move(*again);
            // The repeated request gets a new revision mark and a new number, so it is judged by
            // the moment it was asked.
            continue;
        }
        m_treeApplied = number;
        setTree(std::move(tree));
        co_return true;
    }
}

QCoro::Task<> ProjectController::load() {
    // A second load while one is running is ignored.
    if (m_state.loading) co_return;
    const std::shared_ptr<ProjectRepository> repository = m_repository;
    std::optional<QCoro::Task<QList<ConversationFolderDto>>> request = repository->folders();
    // A tree kept in the client has nothing to load.
    if (!request) co_return;
    const auto guard = m_session.guard();
    m_state.loading = true;
    m_state.errorMessage.reset();
    Q_EMIT changed();
    bool failed = false;
    bool applied = false;
    try {
        applied = co_await fetchTree(std::move(*request));
    } catch (...) {
        failed = true;
    }
    // Signed out meanwhile: the answer belongs to the previous session.
    if (!guard) co_return;
    if (failed) m_state.errorMessage = QStringLiteral("项目列表加载失败");
    // The selection is checked only against a tree that was really replaced, and before the
    // signals, so listeners do not see a selection that is gone from the list.
    if (applied) dropMissingSelection();
    m_state.loading = false;
    if (applied) Q_EMIT foldersReset();
    Q_EMIT changed();
}

// A snapshot of what the conversation list depends on. loadSessions() compares it with a later one
// to notice that the question has changed.
std::optional<ProjectController::SessionQuery> ProjectController::currentQuery() const {
    if (!m_state.selectedFolderId) return std::nullopt;
    return SessionQuery{*m_state.selectedFolderId, m_state.query, m_state.businessCategory};
}

std::optional<QCoro::Task<QList<ProjectSessionItem>>> ProjectController::searchFor(
    const SessionQuery& query) {
    // An empty search text reaches the repository as no keyword at all.
    std::optional<QString> keyword;
    if (!query.keyword.isEmpty()) keyword = query.keyword;
    return m_repository->searchSessions(query.folderId, std::move(keyword), query.category);
}

QCoro::Task<> ProjectController::loadSessions() {
    // A call during a running load can return at once: that load compares the query when its
    // answer arrives and asks again for the current values.
    if (!m_state.selectedFolderId || m_state.loadingSessions) co_return;
    const std::shared_ptr<ProjectRepository> repository = m_repository;
    std::optional<SessionQuery> asked = currentQuery();
    // Taken before the request starts, so a move completed while it runs makes the counts differ.
    quint64 moves = m_sessionMoves;
    std::optional<QCoro::Task<QList<ProjectSessionItem>>> request = searchFor(*asked);
    if (!request) {
        // Folders that hold no conversations show none.
        m_state.sessions.clear();
        Q_EMIT changed();
        co_return;
    }
    const auto guard = m_session.guard();
    m_state.loadingSessions = true;
    m_state.errorMessage.reset();
    Q_EMIT changed();
    // A load whose project, keyword or category changed meanwhile, or that a move overtook,
    // is dropped and asked again for the current values.
    for (;;) {
        bool failed = false;
        QList<ProjectSessionItem> items;
        try {
            items = co_await std::move(*request);
        } catch (...) {
            failed = true;
        }
        if (!guard) co_return;
        // Tested before `failed`, so an outdated request reports no error. If project A was asked
        // for and B is open by now, the answer for A is dropped and B is asked for.
        if (currentQuery() != asked || m_sessionMoves != moves) {
            asked = currentQuery();
            // No project is open any more, so there is nothing to ask; the loading flag is still
            // cleared below.
            if (!asked) break;
            moves = m_sessionMoves;
            request = searchFor(*asked);
            if (request) continue;
            m_state.sessions.clear();
            break;
        }
        if (failed) {
            m_state.errorMessage = QStringLiteral("项目内容加载失败");
        } else {
            m_state.sessions = std::move(items);
        }
        break;
    }
    m_state.loadingSessions = false;
    Q_EMIT changed();
}

QCoro::Task<> ProjectController::openFolder(QString id) {
    // Opening the project that is already open keeps its conversations visible during the reload.
    // For another project they are cleared first, so the old ones do not appear under the new
    // selection.
    if (m_state.selectedFolderId != id) {
        m_state.selectedFolderId = id;
        m_state.sessions.clear();
        Q_EMIT changed();
    }
    co_await loadSessions();
}

QCoro::Task<> ProjectController::search(QString keyword) {
    // Without an open project the keyword is only stored; it takes effect when a project is
    // opened.
    m_state.query = text::trim(keyword);
    if (m_state.selectedFolderId) co_await loadSessions();
}

QCoro::Task<> ProjectController::setBusinessCategory(std::optional<QString> category) {
    if (category == m_state.businessCategory) co_return;
    m_state.businessCategory = std::move(category);
    Q_EMIT changed();
    if (m_state.selectedFolderId) co_await loadSessions();
}

QCoro::Task<> ProjectController::create(QString name, std::optional<QString> parentId) {
    const QString trimmed = text::trim(name);
    if (trimmed.isEmpty()) co_return;
    const auto guard = m_session.guard();
    const std::shared_ptr<ProjectRepository> repository = m_repository;
    m_state.errorMessage.reset();
    // Stays empty when the call throws, so the test below covers that failure too.
    std::optional<ConversationFolderDto> created;
    try {
        created = co_await repository->create(trimmed, parentId);
    } catch (...) {
    }
    if (!guard) co_return;
    if (!created) {
        m_state.errorMessage = QStringLiteral("项目创建失败");
        Q_EMIT changed();
        co_return;
    }
    bool treeChanged = false;
    if (std::optional<QCoro::Task<QList<ConversationFolderDto>>> reload = repository->folders()) {
        // The folder exists now: a failed reload is a list failure, not a failed create.
        try {
            treeChanged = co_await fetchTree(std::move(*reload));
        } catch (...) {
            // The session may have ended during the reload, so the guard is tested before the
            // state is written.
            if (guard) m_state.errorMessage = QStringLiteral("项目列表加载失败");
        }
        if (!guard) co_return;
    } else {
        // A tree kept in the client takes the folder under its parent.
        QList<ConversationFolderDto> tree = m_state.rootFolders;
        // A folder with no parent id goes straight to the top level, and so does one whose parent
        // is not in the tree.
        if (created->parentId.isEmpty() || !insertUnder(tree, *created)) tree.append(*created);
        setTree(std::move(tree));
        treeChanged = true;
    }
    // The new project is opened even if the list reload failed or was overtaken. Its conversation
    // list starts empty and no load is started for it.
    m_state.selectedFolderId = created->id;
    m_state.sessions.clear();
    if (treeChanged) Q_EMIT foldersReset();
    Q_EMIT changed();
}

// The parameters are taken by value because `id` is still needed after the await, when a caller's
// reference might no longer be valid.
QCoro::Task<> ProjectController::rename(QString id, QString name) {
    const QString trimmed = text::trim(name);
    if (trimmed.isEmpty()) co_return;
    const auto guard = m_session.guard();
    const std::shared_ptr<ProjectRepository> repository = m_repository;
    m_state.errorMessage.reset();
    bool failed = false;
    try {
        co_await repository->rename(id, trimmed);
    } catch (...) {
        failed = true;
    }
    if (!guard) co_return;
    if (failed) {
        m_state.errorMessage = QStringLiteral("项目重命名失败");
    } else {
        // Marks tree requests already under way as outdated, so fetchTree() asks again instead of
        // restoring the old name. The edit starts from m_state.rootFolders as it is now, which may
        // have been replaced during the await.
        m_state.treeRevision.bump();
        setTree(mapFolders(m_state.rootFolders, [&](ConversationFolderDto f) {
            if (f.id == id) f.folderName = trimmed;
            return f;
        }));
        Q_EMIT foldersReset();
    }
    Q_EMIT changed();
}

QCoro::Task<> ProjectController::remove(QString id) {
    const auto guard = m_session.guard();
    const std::shared_ptr<ProjectRepository> repository = m_repository;
    m_state.errorMessage.reset();
    bool failed = false;
    try {
        co_await repository->remove(id);
    } catch (...) {
        failed = true;
    }
    if (!guard) co_return;
    if (failed) {
        m_state.errorMessage = QStringLiteral("项目删除失败");
    } else {
        // Without this, a tree asked for before the deletion could bring the folder back.
        m_state.treeRevision.bump();
        setTree(removeFolder(m_state.rootFolders, id));
        // Also when the open project was inside the deleted one.
        dropMissingSelection();
        Q_EMIT foldersReset();
    }
    Q_EMIT changed();
}

QCoro::Task<> ProjectController::setPinned(QString id, bool pinned) {
    const auto guard = m_session.guard();
    const std::shared_ptr<ProjectRepository> repository = m_repository;
    m_state.errorMessage.reset();
    bool failed = false;
    try {
        co_await repository->setPinned(id, pinned);
    } catch (...) {
        failed = true;
    }
    if (!guard) co_return;
    if (failed) {
        m_state.errorMessage =
            pinned ? QStringLiteral("项目置顶失败") : QStringLiteral("取消项目置顶失败");
    } else {
        m_state.treeRevision.bump();
        // The local clock supplies the pin time until a loaded tree replaces it. Being above 0, it
        // moves the folder into the pinned group; 0 returns it to the sortOrder group.
        const qint64 pinTime = pinned ? QDateTime::currentMSecsSinceEpoch() : 0;
        setTree(mapFolders(m_state.rootFolders, [&](ConversationFolderDto f) {
            if (f.id == id) f.pinTime = pinTime;
            return f;
        }));
        Q_EMIT foldersReset();
    }
    Q_EMIT changed();
}

// Both indices refer to the flat list from folders(), and newIndex is counted with the dragged row
// still in place. The move is turned into "before" or "after" a neighbouring folder, which is what
// the repository's sort takes.
QCoro::Task<> ProjectController::reorderFolders(int oldIndex, int newIndex) {
    QList<ConversationFolderDto> list = m_state.flat;
    if (oldIndex < 0 || oldIndex >= list.size()) co_return;
    // Removing the row shifts later ones up by one. In a list of three, dragging 0 to 3 becomes 2,
    // the last place, while 0 to 1 becomes 0 and changes nothing.
    if (newIndex > oldIndex) --newIndex;
    if (newIndex < 0 || newIndex >= list.size() || newIndex == oldIndex) co_return;
    const ConversationFolderDto dragged = list.at(oldIndex);
    // Pinned folders are ordered by pin time, so a new sort position would not show.
    if (dragged.pinTime > 0) {
        m_state.errorMessage = QStringLiteral("置顶项目不参与拖拽排序");
        Q_EMIT changed();
        co_return;
    }
    list.removeAt(oldIndex);
    list.insert(newIndex, dragged);
    const auto sibling = [&dragged](const ConversationFolderDto& f) {
        return f.parentId == dragged.parentId && f.pinTime <= 0;
    };
    std::optional<ConversationFolderDto> anchor;
    QString position;
    // The next row is tried before the previous one. With B, its child b1 and C, dropping
    // top-level A between B and b1 gives B, A, b1, C: b1 has another parent, so the anchor is B
    // with "after".
    if (newIndex + 1 < list.size() && sibling(list.at(newIndex + 1))) {
        anchor = list.at(newIndex + 1);
        position = QStringLiteral("before");
    } else if (newIndex > 0 && sibling(list.at(newIndex - 1))) {
        anchor = list.at(newIndex - 1);
        position = QStringLiteral("after");
    }
    if (!anchor) {
        m_state.errorMessage = QStringLiteral("项目只能在同一层级内排序");
        Q_EMIT changed();
        co_return;
    }
    const std::shared_ptr<ProjectRepository> repository = m_repository;
    // The rearranged `list` served only to find the anchor; the shown order changes when the
    // reloaded tree is applied.
    std::optional<QCoro::Task<>> sorting = repository->sort(dragged.id, anchor->id, position);
    // An order that is not kept stays as it is.
    if (!sorting) co_return;
    const auto guard = m_session.guard();
    m_state.errorMessage.reset();
    bool failed = false;
    bool applied = false;
    try {
        co_await std::move(*sorting);
        if (!guard) co_return;
        // A reload that throws sets the same `failed` flag as the sort, so it is reported as a
        // failed sort.
        if (std::optional<QCoro::Task<QList<ConversationFolderDto>>> reload =
                repository->folders()) {
            applied = co_await fetchTree(std::move(*reload));
        }
    } catch (...) {
        failed = true;
    }
    if (!guard) co_return;
    if (failed) m_state.errorMessage = QStringLiteral("项目排序失败");
    if (applied) {
        dropMissingSelection();
        Q_EMIT foldersReset();
    }
    Q_EMIT changed();
}

QCoro::Task<> ProjectController::moveSession(ProjectSessionItem item,
                                             std::optional<QString> folderId) {
    // Two optionals are compared, so a move to no project while none is open also ends here.
    if (item.id.isEmpty() || folderId == m_state.selectedFolderId) co_return;
    const std::shared_ptr<ProjectRepository> repository = m_repository;
    std::optional<QCoro::Task<>> request = repository->moveSession(item.id, folderId);
    // Folders that hold no conversations have nothing to move.
    if (!request) co_return;
    const auto guard = m_session.guard();
    m_state.errorMessage.reset();
    bool failed = false;
    try {
        co_await std::move(*request);
    } catch (...) {
        failed = true;
    }
    if (!guard) co_return;
    if (failed) {
        m_state.errorMessage = QStringLiteral("会话移动失败");
    } else {
        // Makes a conversation load already under way ask again, as its answer may still list the
        // moved conversation.
        ++m_sessionMoves;
        m_state.sessions.removeIf([&item](const ProjectSessionItem& s) { return s.id == item.id; });
    }
    Q_EMIT changed();
}

void ProjectController::clearRemoteState() {
    // Folders that are no user's stay.
    if (!m_repository->holdsUserData()) return;
    // The session ends before the state is replaced, so a waiting coroutine finds its guard false
    // and does not write into the fresh state. The request and move counters are outside m_state
    // and keep counting.
    m_session.end();
    m_state = initialState();
    Q_EMIT foldersReset();
    Q_EMIT changed();
}

void ProjectController::dispose() {
    // Coroutines that resume later stop at their guard, and disconnect() detaches the listeners
    // from this object's signals.
    m_session.end();
    disconnect();
}

}  // namespace vorlane
