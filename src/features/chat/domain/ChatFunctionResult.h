#pragma once

#include <QString>

namespace vorlane {

// The result of a submitted confirmation form.
struct ChatFunctionResult {
    QString message;
    QString path;  // absolute address of a produced file, or ""

    bool operator==(const ChatFunctionResult&) const = default;
};

}  // namespace vorlane
