/*
 * Folds the chunks of a streamed answer into one message, one chunk per call and in order of
 * arrival, since text is appended. foldChunk treats text, plain fields and lists differently and
 * leaves tool rows and generated files to the two merge functions, which work on copies of their
 * lists.
 */
#include "features/chat/domain/ChatReplyFold.h"

namespace vorlane {

QList<ChatToolActivity> mergeToolActivities(const QList<ChatToolActivity>& list,
                                            const std::optional<ChatToolActivity>& activity) {
    if (!activity) return list;
    QList<ChatToolActivity> out = list;
    const QString identity = activity->identity();
    // An activity without an identity matches no row and is appended each time.
    if (!identity.isEmpty()) {
        for (auto& row : out) {
            if (row.identity() == identity) {
                // Replacing in place keeps the row's position in the list.
                row = *activity;
                return out;
            }
        }
    }
    out.append(*activity);
    return out;
}

QList<ChatAttachment> mergeExportAttachment(const QList<ChatAttachment>& list,
                                            const std::optional<ChatAttachment>& attachment) {
    if (!attachment) return list;
    QList<ChatAttachment> out = list;
    for (auto& a : out) {
        // Files with an absent or empty export id are never matched, so two of them do not
        // overwrite each other.
        if (a.exportId && !a.exportId->isEmpty() && a.exportId == attachment->exportId) {
            a = *attachment;
            return out;
        }
    }
    out.append(*attachment);
    return out;
}

ChatMessage foldChunk(ChatMessage a, const ChatReplyChunk& chunk) {
    if (chunk.replaceAll) {
        a.content = chunk.content;
    } else {
        a.content.append(chunk.content);
    }
    // replaceAll concerns the answer text alone; reasoning is still appended.
    if (chunk.reasoningContent) {
        if (a.reasoningContent) {
            a.reasoningContent->append(*chunk.reasoningContent);
        } else {
            a.reasoningContent = *chunk.reasoningContent;
        }
    }
    // A list that is present replaces the old one whole, and an empty one cannot clear it.
    if (!chunk.sources.isEmpty()) a.sources = chunk.sources;
    if (!chunk.answerImages.isEmpty()) a.answerImages = chunk.answerImages;
    if (!chunk.similarQuestions.isEmpty()) a.similarQuestions = chunk.similarQuestions;
    if (chunk.memoryUpdated) a.memoryUpdated = chunk.memoryUpdated;
    if (chunk.confirmForm) a.confirmForm = chunk.confirmForm;
    if (chunk.functionName) a.functionName = chunk.functionName;
    if (chunk.chartId) a.chartId = chunk.chartId;
    if (chunk.chartType) a.chartType = chunk.chartType;
    if (chunk.infographicSyntax) a.infographicSyntax = chunk.infographicSyntax;
    if (chunk.infographicStatus) a.infographicStatus = chunk.infographicStatus;
    if (chunk.messageKey) a.recordId = chunk.messageKey;
    if (chunk.toolActivity)
        a.toolActivities = mergeToolActivities(a.toolActivities, chunk.toolActivity);
    if (chunk.exportAttachment) {
        a.attachments = mergeExportAttachment(a.attachments, chunk.exportAttachment);
    }
    // Set whatever the phase was before, so a final phase must be set after the last fold.
    a.phase = MessagePhase::streaming;
    return a;
}

}  // namespace vorlane
