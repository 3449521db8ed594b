/*
 * Builds finished messages and changed copies; copyWith copies the whole message first and then
 * overwrites just the fields whose change is present.
 */
#include "features/chat/domain/ChatMessage.h"

namespace vorlane {

namespace {

template <class T>
void apply(T& field, const std::optional<T>& change) {
    if (change) field = *change;
}

// Needed for fields that are optional themselves, where the overload above cannot deduce one T. An
// absent change keeps the old value, so copyWith cannot reset such a field to empty.
template <class T>
void apply(std::optional<T>& field, const std::optional<T>& change) {
    if (change) field = *change;
}

}  // namespace

ChatMessage ChatMessage::complete(QString id, MessageRole role, QString content) {
    ChatMessage m;
    m.id = std::move(id);
    m.role = role;
    m.content = content;
    m.phase = MessagePhase::complete;
    return m;
}

// A field added to Changes needs its own line here, otherwise its change is silently ignored.
ChatMessage ChatMessage::copyWith(const Changes& c) const {
    ChatMessage m = *this;
    apply(m.content, c.content);
    apply(m.phase, c.phase);
    apply(m.attachments, c.attachments);
    apply(m.reasoningContent, c.reasoningContent);
    apply(m.sources, c.sources);
    apply(m.answerImages, c.answerImages);
    apply(m.similarQuestions, c.similarQuestions);
    apply(m.memoryUpdated, c.memoryUpdated);
    apply(m.recordId, c.recordId);
    apply(m.toolActivities, c.toolActivities);
    apply(m.confirmForm, c.confirmForm);
    apply(m.functionName, c.functionName);
    apply(m.functionSubmitted, c.functionSubmitted);
    apply(m.chartId, c.chartId);
    apply(m.chartType, c.chartType);
    apply(m.infographicSyntax, c.infographicSyntax);
    apply(m.infographicStatus, c.infographicStatus);
    return m;
}

}  // namespace vorlane
