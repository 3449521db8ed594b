#pragma once

#include <QString>

#include <functional>

namespace vorlane {

// One entry of an action row: a picture, its tooltip and what a tap does (none: inert).
struct MessageAction {
    QString icon;
    QString label;
    std::function<void()> onTap;
    QString key;  // the entry's object name
};

}  // namespace vorlane
