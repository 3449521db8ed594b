#pragma once

#include "features/chat/domain/ChatMessage.h"
#include "features/chat/domain/ChatReplyChunk.h"

#include <optional>

namespace vorlane {

// The answer with one streamed chunk folded in: its text appended (or replaced), its reasoning
// appended, the lists and fields the chunk carries taken over, its tool row and generated
// document merged, and the phase `streaming`. Pass the answer by move: the text then grows in
// place instead of being copied.
ChatMessage foldChunk(ChatMessage answer, const ChatReplyChunk& chunk);

// The rows with `activity` merged in: it replaces the row of the same identity, else is appended.
QList<ChatToolActivity> mergeToolActivities(const QList<ChatToolActivity>& list,
                                            const std::optional<ChatToolActivity>& activity);

// The files with `attachment` merged in: it replaces the file of the same export id, else is
// appended.
QList<ChatAttachment> mergeExportAttachment(const QList<ChatAttachment>& list,
                                            const std::optional<ChatAttachment>& attachment);

}  // namespace vorlane
