#pragma once

#include <QList>
#include <QString>
#include <boost/json.hpp>

#include <optional>

namespace vorlane {

// Tool progress carried by a reply event.
struct CompletionToolActivity {
    QString tool;
    QString label;
    QString phase;
    qint64 percent = 0;
    QString error;
    bool operator==(const CompletionToolActivity&) const = default;
};

// A document export announced by a reply event.
struct CompletionExportTask {
    QString exportId;
    QString name;
    QString url;
    QString status;
    qint64 fileSize = 0;
    QString errorMessage;

    static CompletionExportTask fromJson(const boost::json::object& o);
    bool operator==(const CompletionExportTask&) const = default;
};

// A source link of a reply.
struct CompletionLink {
    QString name;
    QString url;

    static CompletionLink fromJson(const boost::json::object& o);
    bool operator==(const CompletionLink&) const = default;
};

// One parsed event of the chat reply stream.
struct CompletionEvent {
    QString message;
    std::optional<QString> reasoningContent;
    std::optional<QString> messageKey;
    bool finish = false;
    bool replaceAll = false;
    QList<QString> answerImages;
    QList<QString> similarQuestions;
    QList<CompletionLink> extLinks;
    std::optional<QString> memoryUpdated;
    std::optional<QString> routedAdvisorCode;
    std::optional<CompletionToolActivity> toolActivity;
    std::optional<QString> confirmForm;
    std::optional<QString> functionName;
    std::optional<QString> path;
    std::optional<QString> chartId;
    std::optional<QString> chartType;
    std::optional<QString> infographicSyntax;
    std::optional<QString> infographicStatus;
    std::optional<CompletionExportTask> exportTask;

    // FormatException when "similarQuestions" or "extLinks" is present and not an array.
    static CompletionEvent fromJson(const boost::json::object& o);
    bool operator==(const CompletionEvent&) const = default;
};

}  // namespace vorlane
