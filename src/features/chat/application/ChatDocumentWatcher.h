#pragma once

#include "core/async/SessionScope.h"
#include "core/async/TimerSource.h"
#include "features/chat/domain/ChatRepository.h"

#include <QString>

#include <chrono>
#include <map>
#include <memory>

#include <qcoro/qcorotask.h>

namespace vorlane {

class ChatShell;
class ChatTranscript;

// Watches the documents the backend generates for an answer: polls each one (1 s apart, 3 s
// after a failed poll) through the installed timer source until it is ready or failed, and
// has the transcript write each state into the answer (file card, a "document_export" activity
// row, the text).
class ChatDocumentWatcher {
public:
    // `tasks` is null when the repository has no generated documents.
    ChatDocumentWatcher(const SessionScope& session, ChatShell& shell, ChatTranscript& transcript,
                        std::shared_ptr<ChatExportTaskRepository> tasks)
        : m_session(session), m_shell(shell), m_transcript(transcript), m_tasks(std::move(tasks)) {}
    ~ChatDocumentWatcher() = default;

    // Starts watching the attachment of a message when it is a document still being generated.
    void watch(const QString& conversationId, const QString& messageId,
               const ChatAttachment& attachment);
    // Restarts a failed document of the active conversation and watches it again.
    QCoro::Task<> retryExport(QString messageId, QString exportId);
    bool isWatching(const QString& exportId) const { return m_timers.count(exportId) > 0; }
    // Drops every watch.
    void stopAll() { m_timers.clear(); }
    // No watch starts any more.
    void close() {
        m_closed = true;
        stopAll();
    }

    void setPollIntervals(std::chrono::milliseconds poll, std::chrono::milliseconds retry) {
        m_pollInterval = poll;
        m_retryInterval = retry;
    }

private:
    void arm(const QString& conversationId, const QString& messageId, const QString& exportId,
             std::chrono::milliseconds interval);
    QCoro::Task<> poll(QString conversationId, QString messageId, QString exportId);
    void write(const QString& conversationId, const QString& messageId,
               const ChatAttachment& attachment);

    const SessionScope& m_session;
    ChatShell& m_shell;
    ChatTranscript& m_transcript;
    std::shared_ptr<ChatExportTaskRepository> m_tasks;
    std::map<QString, Timer> m_timers;  // by export id
    std::chrono::milliseconds m_pollInterval{1000};
    std::chrono::milliseconds m_retryInterval{3000};
    bool m_closed = false;
};

}  // namespace vorlane
