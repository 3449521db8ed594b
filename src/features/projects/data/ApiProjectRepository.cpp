/*
 * Passes each project operation to the folder service and hands back the service's own coroutine,
 * so a failure surfaces where the caller awaits it. Session search is the exception: its JSON page
 * is awaited here and turned into items first. The calls that the interface makes optional answer
 * with a request in every case here, because the server keeps the tree, the order and the filed
 * conversations.
 */
#include "features/projects/data/ApiProjectRepository.h"

#include "core/network/FolderApi.h"

namespace vorlane {

namespace {

// Takes the service pointer instead of the repository, so a search under way depends on the
// service alone. The texts come by value because they are moved on into the request.
QCoro::Task<QList<ProjectSessionItem>> search(FolderApi* folderApi, QString folderId,
                                              std::optional<QString> keyword,
                                              std::optional<QString> businessCategory) {
    const boost::json::object page = co_await folderApi->searchSessions(
        std::move(folderId), std::move(keyword), std::move(businessCategory));
    QList<ProjectSessionItem> items;
    // A page without a "records" array counts as an empty result, not as a failure; a failed
    // request still throws through the co_await above.
    const auto* records = page.if_contains("records");
    if (!records || !records->is_array()) co_return items;
    for (const auto& record : records->get_array()) {
        // Entries that are not objects are skipped, so the list can be shorter than the array: two
        // objects and a null give two items. The server's order is kept.
        if (const auto* o = record.if_object()) items.append(ProjectSessionItem::fromJson(*o));
    }
    co_return items;
}

}  // namespace

ApiProjectRepository::ApiProjectRepository(FolderApi* folderApi) : m_folderApi(folderApi) {
    // A null service stops a debug build here, at construction, not at the first request.
    Q_ASSERT(m_folderApi);
}

std::optional<QCoro::Task<QList<ConversationFolderDto>>> ApiProjectRepository::folders() {
    return m_folderApi->list();
}

QCoro::Task<ConversationFolderDto> ApiProjectRepository::create(QString name,
                                                                std::optional<QString> parentId) {
    return m_folderApi->create(std::move(name), std::move(parentId));
}

QCoro::Task<> ApiProjectRepository::rename(QString id, QString name) {
    return m_folderApi->rename(std::move(id), std::move(name));
}

QCoro::Task<> ApiProjectRepository::remove(QString id) {
    return m_folderApi->remove(std::move(id));
}

QCoro::Task<> ApiProjectRepository::setPinned(QString id, bool pinned) {
    return m_folderApi->setPinned(std::move(id), pinned);
}

std::optional<QCoro::Task<>> ApiProjectRepository::sort(QString currentId, QString targetId,
                                                        QString position) {
    return m_folderApi->sort(std::move(currentId), std::move(targetId), std::move(position));
}

std::optional<QCoro::Task<>> ApiProjectRepository::moveSession(QString sessionId,
                                                               std::optional<QString> folderId) {
    return m_folderApi->moveSession(std::move(sessionId), std::move(folderId));
}

std::optional<QCoro::Task<QList<ProjectSessionItem>>> ApiProjectRepository::searchSessions(
    QString folderId, std::optional<QString> keyword, std::optional<QString> businessCategory) {
    // Calls the free coroutine above; its task is wrapped into the optional on return.
    return search(m_folderApi, std::move(folderId), std::move(keyword),
                  std::move(businessCategory));
}

}  // namespace vorlane
