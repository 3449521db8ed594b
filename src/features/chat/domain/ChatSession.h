#pragma once

#include "features/chat/domain/ChatMessage.h"

#include <QList>
#include <QString>

#include <optional>

namespace vorlane {

using ChatMessageList = QList<ChatMessage>;

// One conversation of the list; its messages are kept apart, by the chat transcript.
struct ChatSession {
    QString id;
    std::optional<QString> remoteId;
    int advisorIndex = 0;
    QString title;
    bool pinned = false;
    qint64 sortOrder = 0;

    struct Changes {
        std::optional<QString> remoteId{};
        std::optional<int> advisorIndex{};
        std::optional<QString> title{};
        std::optional<bool> pinned{};
        std::optional<qint64> sortOrder{};
    };

    // A copy with the given changes, keeping the id.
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

    bool operator==(const ChatSession&) const = default;
};

// A conversation as a repository first hands it out, with the messages it starts with.
struct ChatSessionSeed {
    ChatSession session;
    ChatMessageList messages;
};

}  // namespace vorlane
