#include "features/projects/application/ProjectController.h"

#include "features/projects/data/ApiProjectRepository.h"
#include "features/projects/data/DemoProjectRepository.h"

#include <algorithm>

namespace vorlane {

namespace {

// True when `a` is listed before `b` on one level.
bool compareFolders(const ConversationFolderDto& a, const ConversationFolderDto& b) {
    const bool aPinned = a.pinTime > 0;
    const bool bPinned = b.pinTime > 0;
    if (aPinned != bPinned) return aPinned;
    if (aPinned) return a.pinTime > b.pinTime;
    return a.sortOrder > b.sortOrder;
}

void flatten(const QList<ConversationFolderDto>& level, QList<ConversationFolderDto>& out) {
    QList<ConversationFolderDto> sorted = level;
    std::stable_sort(sorted.begin(), sorted.end(), compareFolders);
    for (const auto& folder : sorted) {
        out.append(folder);
        flatten(folder.children, out);
    }
}

std::shared_ptr<ProjectRepository> makeRepository(FolderApi* folderApi) {
    if (folderApi) return std::make_shared<ApiProjectRepository>(folderApi);
    return std::make_shared<DemoProjectRepository>();
}

}  // namespace

ProjectController::ProjectController(FolderApi* folderApi, QObject* parent)
    : QObject(parent), m_repository(makeRepository(folderApi)), m_state(initialState()) {}

ProjectController::~ProjectController() = default;

ProjectController::SessionState ProjectController::initialState() const {
    SessionState state;
    state.rootFolders = m_repository->initialFolders();
    return state;
}

QList<ConversationFolderDto> ProjectController::folders() const {
    QList<ConversationFolderDto> out;
    flatten(m_state.rootFolders, out);
    return out;
}

std::optional<ConversationFolderDto> ProjectController::selectedFolder() const {
    if (!m_state.selectedFolderId) return std::nullopt;
    for (const auto& folder : folders()) {
        if (folder.id == *m_state.selectedFolderId) return folder;
    }
    return std::nullopt;
}

QCoro::Task<> ProjectController::load() {
    if (m_repository->isLocal() || m_state.loading) co_return;
    const auto guard = m_session.guard();
    const std::shared_ptr<ProjectRepository> repository = m_repository;
    m_state.loading = true;
    m_state.errorMessage.reset();
    Q_EMIT changed();
    bool failed = false;
    QList<ConversationFolderDto> tree;
    try {
        tree = co_await repository->folders();
    } catch (...) {
        failed = true;
    }
    // Signed out meanwhile: the answer belongs to the previous session.
    if (!guard) co_return;
    if (failed) {
        m_state.errorMessage = QStringLiteral("项目列表加载失败");
    } else {
        m_state.rootFolders = std::move(tree);
        if (m_state.selectedFolderId && !selectedFolder()) {
            m_state.selectedFolderId.reset();
            m_state.sessions.clear();
        }
    }
    m_state.loading = false;
    if (!failed) Q_EMIT foldersReset();
    Q_EMIT changed();
}

void ProjectController::clearRemoteState() {
    // The demonstration has no signed-in user's folders to forget.
    if (m_repository->isLocal()) return;
    m_session.end();
    m_state = initialState();
    Q_EMIT foldersReset();
    Q_EMIT changed();
}

void ProjectController::dispose() {
    m_session.end();
    disconnect();
}

}  // namespace vorlane
