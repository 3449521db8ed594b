#pragma once

#include <QString>

namespace vorlane {

// A link shown under an answer; an empty name shows the address.
struct ChatSourceLink {
    QString name;
    QString url;

    bool operator==(const ChatSourceLink&) const = default;
};

}  // namespace vorlane
