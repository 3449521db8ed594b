#pragma once

#include <QList>
#include <QString>
#include <boost/json.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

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

// Reads the events of one event-stream text straight from the JSON parser's events, without
// building the JSON value: an object is one event, an array gives one event per element that is
// an object, any other value none. Each event is what fromJson gives for the same object.
class CompletionEventReader {
public:
    // The record of one event, or the FormatException that fromJson throws for it.
    struct Outcome {
        std::optional<CompletionEvent> event;
        std::exception_ptr failure;
    };

    CompletionEventReader();
    ~CompletionEventReader();
    CompletionEventReader(const CompletionEventReader&) = delete;
    CompletionEventReader& operator=(const CompletionEventReader&) = delete;

    // False when the text is not one valid JSON value (nesting within json::kMaxDepth); nothing
    // is read then. Otherwise outcomes() holds the text's events in order.
    bool read(std::string_view text);
    std::vector<Outcome>& outcomes();

private:
    struct Parser;
    std::unique_ptr<Parser> m_parser;
};

}  // namespace vorlane
