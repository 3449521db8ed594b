#pragma once

#include "features/chat/domain/ChatMessage.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace vorlane {

using ChatMessageList = QList<ChatMessage>;

// One conversation. Copies share one message list: a message added to, replaced in or removed
// from either copy is seen through both.
struct ChatSession {
    QString id;
    std::optional<QString> remoteId;
    int advisorIndex = 0;
    QString title;
    std::shared_ptr<ChatMessageList> messages = std::make_shared<ChatMessageList>();
    bool pinned = false;
    qint64 sortOrder = 0;

    struct Changes {
        std::optional<QString> remoteId{};
        std::optional<int> advisorIndex{};
        std::optional<QString> title{};
        std::optional<bool> pinned{};
        std::optional<qint64> sortOrder{};
    };

    // A copy with the given changes, keeping the id and sharing the message list.
    ChatSession copyWith() const { return *this; }
    ChatSession copyWith(const Changes& changes) const {
        ChatSession s = *this;
        if (changes.remoteId) s.remoteId = changes.remoteId;
        if (changes.advisorIndex) s.advisorIndex = *changes.advisorIndex;
        if (changes.title) s.title = *changes.title;
        if (changes.pinned) s.pinned = *changes.pinned;
        if (changes.sortOrder) s.sortOrder = *changes.sortOrder;
        return s;
    }

    // Equal fields and the same message list object.
    bool operator==(const ChatSession&) const = default;
};

}  // namespace vorlane
