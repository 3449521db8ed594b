#pragma once

#include "features/chat/domain/ChatAttachment.h"
#include "features/chat/domain/ChatSourceLink.h"
#include "features/chat/domain/ChatText.h"
#include "features/chat/domain/ChatToolActivity.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vorlane {

enum class MessageRole { user, assistant };

// An answer is made in `thinking`, moves to `streaming` with its first chunk and ends in one of
// `complete`, `failed` or `stopped`.
enum class MessagePhase { thinking, streaming, complete, failed, stopped };

// One message of a conversation; replaced by changed copies, never edited in place. A copy is
// cheap to keep: its texts share their characters with the conversation's message.
struct ChatMessage {
    QString id;
    MessageRole role = MessageRole::user;
    ChatText content;
    MessagePhase phase = MessagePhase::complete;
    QList<ChatAttachment> attachments;
    std::optional<ChatText> reasoningContent;
    QList<ChatSourceLink> sources;
    QStringList answerImages;
    QStringList similarQuestions;
    std::optional<QString> memoryUpdated;
    std::optional<QString> recordId;
    QList<ChatToolActivity> toolActivities;
    std::optional<QString> confirmForm;
    std::optional<QString> functionName;
    bool functionSubmitted = false;
    std::optional<QString> chartId;
    std::optional<QString> chartType;
    std::optional<QString> infographicSyntax;
    std::optional<QString> infographicStatus;

    // The fields a copy may change; an absent one keeps the old value.
    struct Changes {
        std::optional<ChatText> content{};
        std::optional<MessagePhase> phase{};
        std::optional<QList<ChatAttachment>> attachments{};
        std::optional<ChatText> reasoningContent{};
        std::optional<QList<ChatSourceLink>> sources{};
        std::optional<QStringList> answerImages{};
        std::optional<QStringList> similarQuestions{};
        std::optional<QString> memoryUpdated{};
        std::optional<QString> recordId{};
        std::optional<QList<ChatToolActivity>> toolActivities{};
        std::optional<QString> confirmForm{};
        std::optional<QString> functionName{};
        std::optional<bool> functionSubmitted{};
        std::optional<QString> chartId{};
        std::optional<QString> chartType{};
        std::optional<QString> infographicSyntax{};
        std::optional<QString> infographicStatus{};
    };

    // A copy with the given changes; `id` and `role` never change.
    ChatMessage copyWith(const Changes& changes) const;
    ChatMessage copyWith() const { return *this; }

    // A finished message with the given text.
    static ChatMessage complete(QString id, MessageRole role, QString content);

    // Thinking or streaming.
    bool generating() const {
        return phase == MessagePhase::thinking || phase == MessagePhase::streaming;
    }

    bool operator==(const ChatMessage&) const = default;
};

}  // namespace vorlane
