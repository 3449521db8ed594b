#include "core/network/dto/CompletionEvent.h"

#include "core/errors/VorlaneError.h"
#include "core/json/Json.h"
#include "core/text/Text.h"

namespace vorlane {

namespace {

const boost::json::object kEmpty;

const boost::json::object& objectOrEmpty(const boost::json::object& o, std::string_view key) {
    const auto* v = o.if_contains(key);
    if (v && v->is_object()) return v->get_object();
    return kEmpty;
}

// The first of `a` in `first`, `b` in `second`... that is present and not null.
const boost::json::value* firstOf(
    std::initializer_list<std::pair<const boost::json::object*, std::string_view>> keys) {
    for (const auto& [object, key] : keys) {
        if (const auto* v = json::member(*object, key)) return v;
    }
    return nullptr;
}

QString textOf(const boost::json::value* v) { return v ? json::text(*v) : QString(); }

// A list member that must be an array when present and not null.
const boost::json::array* listMember(const boost::json::object& o, std::string_view key) {
    const auto* v = json::member(o, key);
    if (v == nullptr) return nullptr;
    if (!v->is_array()) {
        throw FormatException(QStringLiteral("Expected %1 to be a JSON array.")
                                  .arg(QString::fromLatin1(key.data(), qsizetype(key.size()))));
    }
    return &v->get_array();
}

QList<QString> readAnswerImages(const boost::json::object& o) {
    const boost::json::value* v = json::member(o, "answerImages");
    if (v == nullptr) v = json::member(o, "images");
    QList<QString> out;
    if (v == nullptr || !v->is_array()) return out;
    for (const auto& e : v->get_array()) {
        QString address;
        if (const auto* obj = e.if_object()) {
            address = textOf(firstOf({{obj, "url"}, {obj, "originalUrl"}, {obj, "imageUrl"}}));
        } else {
            address = json::text(e);
        }
        address = text::trim(address);
        if (!address.isEmpty() && !out.contains(address)) out.append(address);
    }
    return out;
}

std::optional<CompletionToolActivity> readToolActivity(const boost::json::object& o) {
    const auto& s = objectOrEmpty(o, "statusEvent");
    const auto& t = objectOrEmpty(o, "toolInfo");
    const auto& c = objectOrEmpty(o, "claudeInfo");
    if (s.empty() && t.empty() && c.empty()) return std::nullopt;
    CompletionToolActivity a;
    a.tool = textOf(firstOf({{&s, "tool"}, {&t, "name"}, {&o, "functionName"}}));
    a.label = textOf(firstOf({{&s, "label"}}));
    a.phase = textOf(firstOf({{&s, "phase"}, {&c, "phase"}, {&c, "status"}}));
    if (const auto* p = firstOf({{&s, "percent"}, {&c, "percent"}})) {
        a.percent = text::parseDecimalInt(json::text(*p)).value_or(0);
    }
    a.error = textOf(firstOf({{&c, "error"}}));
    return a;
}

}  // namespace

CompletionExportTask CompletionExportTask::fromJson(const boost::json::object& o) {
    CompletionExportTask t;
    t.exportId = json::textOr(o, "exportId");
    t.name = textOf(firstOf({{&o, "name"}, {&o, "fileName"}}));
    t.url = textOf(firstOf({{&o, "url"}, {&o, "fileUrl"}}));
    t.status = json::textOr(o, "status").toUpper();
    t.fileSize = json::optInt(json::member(o, "fileSize")).value_or(0);
    t.errorMessage = json::textOr(o, "errorMessage");
    return t;
}

CompletionLink CompletionLink::fromJson(const boost::json::object& o) {
    return CompletionLink{json::textOr(o, "name"), json::textOr(o, "url")};
}

CompletionEvent CompletionEvent::fromJson(const boost::json::object& o) {
    CompletionEvent e;
    e.message = json::textOr(o, "message");
    e.reasoningContent = json::optText(o, "reasoningContent");
    e.messageKey = json::optText(o, "messageKey");
    e.finish = json::isTrue(o.if_contains("finish"));
    e.replaceAll = json::isTrue(o.if_contains("replaceAll"));
    e.answerImages = readAnswerImages(o);
    if (const auto* list = listMember(o, "similarQuestions")) {
        for (const auto& q : *list) {
            const QString textValue =
                q.is_object() ? json::textOr(q.get_object(), "text") : json::text(q);
            if (!textValue.isEmpty()) e.similarQuestions.append(textValue);
        }
    }
    if (const auto* list = listMember(o, "extLinks")) {
        for (const auto& l : *list) {
            if (l.is_object()) e.extLinks.append(CompletionLink::fromJson(l.get_object()));
        }
    }
    e.memoryUpdated = json::optText(o, "memoryUpdated");
    e.routedAdvisorCode = json::optText(o, "routedAdvisorCode");
    e.toolActivity = readToolActivity(o);
    e.confirmForm = json::optText(o, "confirmForm");
    e.functionName = json::optText(o, "functionName");
    e.path = json::optText(o, "path");
    e.chartId = json::optText(o, "chartId");
    e.chartType = json::optText(o, "chartType");
    e.infographicSyntax = json::optText(o, "infographicSyntax");
    e.infographicStatus = json::optText(o, "infographicStatus");
    if (const auto* task = o.if_contains("exportTask"); task && task->is_object()) {
        e.exportTask = CompletionExportTask::fromJson(task->get_object());
    }
    return e;
}

}  // namespace vorlane
