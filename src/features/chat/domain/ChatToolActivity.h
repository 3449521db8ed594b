#pragma once

#include <QString>

#include <optional>

namespace vorlane {

// One tool progress row of an answer.
struct ChatToolActivity {
    QString tool;   // the tool's name; "document_export" for the program's own document rows
    QString label;  // text shown on the row
    QString phase;  // the backend's words, or "generating", "completed", "failed"
    int percent = 0;
    std::optional<QString> error;

    // Rows with the same non-empty identity are the same activity.
    QString identity() const { return tool.isEmpty() ? label : tool; }

    bool operator==(const ChatToolActivity&) const = default;
};

}  // namespace vorlane
