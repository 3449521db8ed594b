#include "features/projects/application/ProjectController.h"

#include "core/network/FolderApi.h"

#include <QPointer>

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

}  // namespace

ProjectController::ProjectController(FolderApi* folderApi, QObject* parent)
    : QObject(parent), m_folderApi(folderApi) {
    if (!m_folderApi) {
        m_rootFolders.append(ConversationFolderDto{
            QStringLiteral("demo-project"), QStringLiteral("决策官"), QString(), 0, 0, {}});
    }
}

QList<ConversationFolderDto> ProjectController::folders() const {
    QList<ConversationFolderDto> out;
    flatten(m_rootFolders, out);
    return out;
}

std::optional<ConversationFolderDto> ProjectController::selectedFolder() const {
    if (!m_selectedFolderId) return std::nullopt;
    for (const auto& folder : folders()) {
        if (folder.id == *m_selectedFolderId) return folder;
    }
    return std::nullopt;
}

QCoro::Task<> ProjectController::load() {
    if (!m_folderApi || m_loading) co_return;
    QPointer<ProjectController> self(this);
    FolderApi* folderApi = m_folderApi;
    m_loading = true;
    m_errorMessage.reset();
    Q_EMIT changed();
    const quint64 generation = m_remoteGeneration;
    try {
        QList<ConversationFolderDto> tree = co_await folderApi->list();
        // Signed out meanwhile: the tree belongs to the previous session.
        if (!self || generation != m_remoteGeneration) co_return;
        m_rootFolders = std::move(tree);
        if (m_selectedFolderId && !selectedFolder()) {
            m_selectedFolderId.reset();
            m_sessions.clear();
        }
    } catch (...) {
        if (!self || generation != m_remoteGeneration) co_return;
        m_errorMessage = QStringLiteral("项目列表加载失败");
    }
    m_loading = false;
    Q_EMIT changed();
}

void ProjectController::clearRemoteState() {
    if (!m_folderApi) return;
    m_rootFolders.clear();
    m_sessions.clear();
    m_selectedFolderId.reset();
    m_query.clear();
    m_businessCategory.reset();
    m_errorMessage.reset();
    m_loading = false;
    m_loadingSessions = false;
    ++m_remoteGeneration;
    Q_EMIT changed();
}

}  // namespace vorlane
