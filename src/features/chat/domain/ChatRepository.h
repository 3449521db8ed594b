#pragma once

#include "core/async/Stream.h"
#include "core/network/dto/AgentDto.h"
#include "features/chat/domain/ChatAttachment.h"
#include "features/chat/domain/ChatFunctionResult.h"
#include "features/chat/domain/ChatHistoryItem.h"
#include "features/chat/domain/ChatReplyChunk.h"
#include "features/chat/domain/ChatRequest.h"
#include "features/chat/domain/ChatSession.h"
#include "features/chat/domain/ChatSessionSummary.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>
#include <boost/json.hpp>

namespace vorlane {

// The conversations and their stored messages. Errors reach the caller. An operation that
// answers with an optional request answers none when this form keeps nothing to ask for.
class ChatHistoryRepository {
public:
    virtual ~ChatHistoryRepository() = default;

    // True when the conversations are the signed-in user's, so that a sign-out forgets them.
    virtual bool holdsUserData() const = 0;
    // The conversations a fresh list shows, each with the messages it starts with.
    virtual QList<ChatSessionSeed> initialSessions() const = 0;
    // The id of a conversation the client starts. A form may number it after `seed`, the
    // caller's count of messages, which it then counts on.
    virtual QString newConversationId(int& seed) = 0;
    // The request for the conversation list; none when no list is kept.
    virtual std::optional<QCoro::Task<QList<ChatSessionSummary>>> loadSessions() = 0;
    // The request for a conversation's stored messages; none when none are stored.
    virtual std::optional<QCoro::Task<QList<ChatHistoryItem>>> loadHistory(
        QString conversationId) = 0;
    virtual QCoro::Task<> renameSession(QString conversationId, QString title) = 0;
    // Renames, pins and sorts by the session id of the list (ChatSessionSummary::remoteId).
    virtual QCoro::Task<> renameSessionById(QString remoteId, QString title) = 0;
    virtual QCoro::Task<> setSessionPinned(QString remoteId, bool pinned) = 0;
    // Moves `currentId` "before" or "after" `targetId`.
    virtual QCoro::Task<> sortSession(QString currentId, QString targetId, QString position) = 0;
    virtual QCoro::Task<> deleteSession(QString conversationId) = 0;
    virtual QCoro::Task<> deleteRecord(QString recordId) = 0;
};

// The advisors the backend offers besides the built-in roster.
class ChatRosterRepository {
public:
    virtual ~ChatRosterRepository() = default;

    // The request for the backend's agents; none when the built-in roster is all there is.
    virtual std::optional<QCoro::Task<QList<AgentDto>>> loadAgents() = 0;
};

// The streamed answers to questions.
class ChatReplyRepository {
public:
    virtual ~ChatReplyRepository() = default;

    // Ends after the last chunk or with an error; cancelling it stops its delivery at once.
    virtual Stream<ChatReplyChunk> streamReply(ChatRequest request) = 0;
};

// Speech and charts around the answers.
class ChatMediaRepository {
public:
    virtual ~ChatMediaRepository() = default;

    virtual QCoro::Task<QString> transcribeAudio(QByteArray bytes) = 0;
    // The address of the spoken audio.
    virtual QCoro::Task<QString> synthesizeSpeech(QString text, QString voice) = 0;
    virtual QCoro::Task<QString> loadChart(QString chartId) = 0;
};

// Confirmation forms of an answer.
class ChatFormRepository {
public:
    virtual ~ChatFormRepository() = default;

    virtual QCoro::Task<ChatFunctionResult> submitFunction(QString functionName,
                                                           boost::json::object values) = 0;
};

// The whole road to the backend for chat work, as the root hands it to the chat controller;
// each part of the controller uses only the interface it needs.
class ChatRepository : public ChatHistoryRepository,
                       public ChatRosterRepository,
                       public ChatReplyRepository,
                       public ChatMediaRepository,
                       public ChatFormRepository {};

// Generated documents of the backend: the repositories that have them also implement this.
class ChatExportTaskRepository {
public:
    virtual ~ChatExportTaskRepository() = default;

    // The task's file as it stands now; none when there is nothing to show.
    virtual QCoro::Task<std::optional<ChatAttachment>> loadExportTask(QString exportId) = 0;
    virtual QCoro::Task<std::optional<ChatAttachment>> retryExportTask(QString exportId) = 0;
};

}  // namespace vorlane
