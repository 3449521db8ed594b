/*
 * Rebuilds chat messages from stored history records. messagesFromHistory takes the question and
 * answer texts from the record itself and the details from its JSON payload. The list and object
 * helpers turn a missing key or a value of the wrong kind into an empty result, so an incomplete
 * payload still gives messages. Uploaded and generated attachments share the same payload lists
 * and are divided here between the question and the answer. Nothing is kept between calls.
 */
#include "features/chat/data/ChatHistoryMapper.h"

#include "core/json/Json.h"

namespace vorlane {

namespace {

namespace bj = boost::json;

// Gives null both for a missing key and for a value that is not a list. The pointer refers into
// `o`, which must outlive it.
const bj::array* listAt(const bj::object& o, std::string_view key) {
    const auto* v = json::member(o, key);
    return v ? v->if_array() : nullptr;
}

// Returns by value so that a missing key or another kind of value can be answered with an empty
// object, which callers detect with empty().
bj::object objectAt(const bj::object& o, std::string_view key) {
    const auto* v = json::member(o, key);
    if (v && v->is_object()) return v->as_object();
    return {};
}

QList<ChatSourceLink> historySources(const bj::object& p) {
    QList<ChatSourceLink> out;
    const auto* list = listAt(p, "extLinks");
    if (!list) return out;
    for (const auto& e : *list) {
        const auto* o = e.if_object();
        if (!o) continue;
        ChatSourceLink link{json::textOr(*o, "name"), json::textOr(*o, "url")};
        // An entry whose url is empty is dropped even when it has a name.
        if (!link.url.isEmpty()) out.append(link);
    }
    return out;
}

QStringList stringList(const bj::object& p, std::string_view key) {
    QStringList out;
    if (const auto* list = listAt(p, key)) {
        for (const auto& e : *list) out.append(json::text(e));
    }
    return out;
}

// An entry may be plain text or an object holding "text". Empty results are dropped, whereas
// stringList keeps one text per element.
QStringList similarQuestions(const bj::value* value) {
    QStringList out;
    const auto* list = value ? value->if_array() : nullptr;
    if (!list) return out;
    for (const auto& e : *list) {
        const QString text = e.is_object() ? json::textOr(e.as_object(), "text") : json::text(e);
        if (!text.isEmpty()) out.append(text);
    }
    return out;
}

// `exported` selects one half of the entries: those with a non-empty "exportId", or those without.
// Calling it once with each value therefore never yields the same entry twice. Files come before
// images, whatever the order of the keys in the payload.
QList<ChatAttachment> historyAttachments(const bj::object& p, bool exported) {
    QList<ChatAttachment> out;
    const std::pair<std::string_view, ChatAttachmentKind> keys[] = {
        {"files", ChatAttachmentKind::file}, {"images", ChatAttachmentKind::image}};
    for (const auto& [key, kind] : keys) {
        const auto* list = listAt(p, key);
        if (!list) continue;
        for (const auto& e : *list) {
            const auto* o = e.if_object();
            if (!o) continue;
            const auto exportId = json::optText(*o, "exportId");
            const bool isExport = exportId && !exportId->isEmpty();
            if (isExport != exported) continue;
            ChatAttachment a;
            const QString url = json::textOr(*o, "url");
            a.id = json::optText(*o, "id").value_or(url);
            a.name = json::optText(*o, "name")
                         .value_or(kind == ChatAttachmentKind::file ? QStringLiteral("附件")
                                                                    : QStringLiteral("图片"));
            a.path = url;
            a.url = url;
            a.kind = kind;
            a.exportId = exportId;
            // ChatAttachment compares the status with upper-case words exactly. Without the
            // conversion a stored "failed" would match none of them, and the attachment would
            // count as ready as soon as it had a url.
            a.status = json::textOr(*o, "status").toUpper();
            a.fileSize = json::optInt(json::member(*o, "fileSize")).value_or(0);
            a.errorMessage = json::textOr(*o, "errorMessage");
            out.append(a);
        }
    }
    return out;
}

// The stems match anywhere in the phase, so "tool_finished" and " FAILED " both count, but "done"
// must be the whole phase.
bool terminalToolPhase(const QString& phase) {
    const QString p = phase.trimmed().toLower();
    return p.contains(u"success") || p.contains(u"complete") || p.contains(u"finish") ||
           p.contains(u"fail") || p.contains(u"error") || p == u"done";
}

// Gives at most one row, and none when the payload has neither tool object.
QList<ChatToolActivity> historyToolActivities(const bj::object& p, bool answerHasText) {
    const bj::object toolInfo = objectAt(p, "toolInfo");
    const bj::object statusEvent = objectAt(p, "statusEvent");
    if (toolInfo.empty() && statusEvent.empty()) return {};
    const QString storedPhase = json::textOr(statusEvent, "phase");
    const bool terminal = terminalToolPhase(storedPhase);
    ChatToolActivity row;
    // Answer text shows that the tool work is over, so a stored phase that is not terminal is
    // replaced. With text, "running" at 40 becomes "completed" at 100 with the fixed label;
    // without text it stays "running" at 40 with its own label. A stored "failed" is kept in both
    // cases.
    row.phase = answerHasText && !terminal ? QStringLiteral("completed") : storedPhase;
    row.tool = json::optText(statusEvent, "tool").value_or(json::textOr(toolInfo, "name"));
    row.label = !answerHasText || terminal ? json::textOr(statusEvent, "label")
                                           : QStringLiteral("分析完成");
    // Only the exact phase "completed" forces 100; other terminal phases such as "success" show
    // the stored percent, or 0 when there is none.
    row.percent = row.phase == u"completed"
                      ? 100
                      : int(json::optInt(json::member(statusEvent, "percent")).value_or(0));
    row.error = QString();
    return {row};
}

}  // namespace

QList<ChatMessage> messagesFromHistory(const ChatHistoryItem& item) {
    QList<ChatMessage> out;
    const bj::object& p = item.payload;
    if (!item.question.isEmpty()) {
        ChatMessage q;
        q.id = QStringLiteral("user-") + item.recordId;
        q.role = MessageRole::user;
        q.content = item.question;
        q.phase = MessagePhase::complete;
        q.attachments = historyAttachments(p, false);
        q.recordId = item.recordId;
        out.append(q);
    }
    if (!item.answer.isEmpty()) {
        ChatMessage a;
        a.id = QStringLiteral("assistant-") + item.recordId;
        a.role = MessageRole::assistant;
        a.content = item.answer;
        a.phase = MessagePhase::complete;
        a.recordId = item.recordId;
        a.reasoningContent = json::optText(p, "reasoningContent");
        a.sources = historySources(p);
        a.answerImages = stringList(p, "answerImages");
        a.similarQuestions = similarQuestions(json::member(p, "similarQuestions"));
        a.memoryUpdated = json::optText(p, "memoryUpdated");
        a.confirmForm = json::optText(p, "confirmForm");
        a.functionName = json::optText(p, "functionName");
        a.chartId = json::optText(p, "chartId");
        a.chartType = json::optText(p, "chartType");
        a.infographicSyntax = json::optText(p, "infographicSyntax");
        a.infographicStatus = json::optText(p, "infographicStatus");
        // The text is trimmed here but not in the test above, so an answer of blanks still becomes
        // a message while its tool row keeps the stored phase.
        a.toolActivities = historyToolActivities(p, !item.answer.trimmed().isEmpty());
        a.attachments = historyAttachments(p, true);
        out.append(a);
    }
    return out;
}

}  // namespace vorlane
