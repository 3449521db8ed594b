#pragma once

#include "features/chat/domain/ChatAttachment.h"

#include <QList>
#include <QString>

namespace vorlane {

// What one reply request carries.
struct ChatRequest {
    QString message;
    QString advisorCode;
    QString conversationId;
    QList<ChatAttachment> attachments;  // uploaded before the question is sent

    bool operator==(const ChatRequest&) const = default;
};

}  // namespace vorlane
