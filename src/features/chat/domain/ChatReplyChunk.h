#pragma once

#include "features/chat/domain/ChatAttachment.h"
#include "features/chat/domain/ChatSourceLink.h"
#include "features/chat/domain/ChatToolActivity.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vorlane {

// One step of a streamed answer. An absent field or an empty list says nothing about it.
struct ChatReplyChunk {
    QString content;
    bool replaceAll = false;  // `content` replaces the answer text instead of being appended
    std::optional<QString> reasoningContent;
    QList<ChatSourceLink> sources;
    QStringList answerImages;  // absolute addresses
    QStringList similarQuestions;
    std::optional<QString> memoryUpdated;
    std::optional<QString> routedAdvisorCode;
    std::optional<QString> messageKey;  // the server's record id of this question and answer
    std::optional<ChatToolActivity> toolActivity;
    std::optional<QString> confirmForm;
    std::optional<QString> functionName;
    std::optional<QString> chartId;
    std::optional<QString> chartType;
    std::optional<QString> infographicSyntax;
    std::optional<QString> infographicStatus;
    std::optional<ChatAttachment> exportAttachment;  // a generated document

    bool operator==(const ChatReplyChunk&) const = default;
};

}  // namespace vorlane
