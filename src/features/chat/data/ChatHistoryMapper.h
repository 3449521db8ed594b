#pragma once

#include "features/chat/domain/ChatHistoryItem.h"
#include "features/chat/domain/ChatMessage.h"

#include <QList>

namespace vorlane {

// The messages rebuilt from one stored record: the question ("user-" + record id) when its text
// is not empty, then the answer ("assistant-" + record id) when its text is not empty.
QList<ChatMessage> messagesFromHistory(const ChatHistoryItem& item);

}  // namespace vorlane
