#pragma once

#include <QList>
#include <QString>
#include <boost/json.hpp>

namespace vorlane {

// One project folder with its subtree.
struct ConversationFolderDto {
    QString id;
    QString folderName;
    QString parentId;    // "" at the root
    qint64 pinTime = 0;  // above 0: pinned
    qint64 sortOrder = 0;
    QList<ConversationFolderDto> children;

    static ConversationFolderDto fromJson(const boost::json::object& o);
    bool operator==(const ConversationFolderDto&) const = default;
};

}  // namespace vorlane
