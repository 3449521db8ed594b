#pragma once

#include <QString>

namespace vorlane {

// A link shown under an answer; an empty name shows the address.
struct ChatSourceLink {
    QString name;
    QString url;

    bool operator==(const ChatSourceLink&) const = default;
};

// The name of a link to a tool-made file: the last segment of the address's path, decoded;
// "工具生成文件" when the address does not parse or its path ends without a name.
QString toolFileLinkName(const QString& path);

}  // namespace vorlane
