#pragma once

#include "core/network/dto/ConversationFolderDto.h"

#include <QList>
#include <QString>
#include <boost/json.hpp>

#include <qcoro/qcorotask.h>
#include <optional>

namespace vorlane {

class ApiClient;

// Project folders: the tree, its edits and order, filing conversations, searching a folder.
class FolderApi {
public:
    explicit FolderApi(ApiClient& client) : m_client(client) {}

    // The root folders, each with its subtree.
    QCoro::Task<QList<ConversationFolderDto>> list();
    QCoro::Task<ConversationFolderDto> create(QString folderName,
                                              std::optional<QString> parentId = std::nullopt);
    QCoro::Task<> rename(QString id, QString folderName);
    QCoro::Task<> remove(QString id);
    QCoro::Task<> setPinned(QString id, bool pinned);
    // Moves `currentId` "before" or "after" `targetId`.
    QCoro::Task<> sort(QString currentId, QString targetId, QString position);
    // Without a folder the conversation leaves every folder.
    QCoro::Task<> moveSession(QString sessionId, std::optional<QString> folderId = std::nullopt);
    // The first page of up to 100 conversations of a folder, as the server sends it.
    QCoro::Task<boost::json::object> searchSessions(
        QString folderId, std::optional<QString> keyword = std::nullopt,
        std::optional<QString> businessCategory = std::nullopt);

private:
    ApiClient& m_client;
};

}  // namespace vorlane
