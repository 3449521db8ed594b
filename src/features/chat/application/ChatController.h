#pragma once

#include "core/async/Stream.h"
#include "core/navigation/AppDestination.h"
#include "features/advisors/Advisor.h"
#include "features/chat/domain/ChatRepository.h"
#include "features/chat/domain/ChatSession.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

class AgentApi;
class SessionApi;

// The chat engine's state: the advisor roster, the conversation list and the open conversations.
// Emits changed() after every change; failures become Chinese texts in errorMessage().
class ChatController : public QObject {
    Q_OBJECT

public:
    // `agentApi` and `sessionApi` are null without a backend; they must outlive the controller.
    ChatController(std::shared_ptr<ChatRepository> repository, AgentApi* agentApi,
                   SessionApi* sessionApi, QObject* parent = nullptr);
    ~ChatController() override;

    QList<Advisor> advisors() const { return m_advisors; }
    int selectedAdvisorIndex() const { return m_selectedAdvisorIndex; }
    QList<ChatSession> sessions() const { return m_sessions; }
    // The open conversation of the selected advisor, or none for a new, empty chat.
    std::optional<QString> selectedSessionId() const;
    bool loadingSessions() const { return m_loadingSessions; }
    bool isLoadingHistory(const QString& conversationId) const {
        return m_loadingHistories.contains(conversationId);
    }
    bool isHistoryLoaded(const QString& conversationId) const {
        return m_loadedHistories.contains(conversationId);
    }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    std::optional<QString> noticeMessage() const { return m_noticeMessage; }
    int messageSeed() const { return m_messageSeed; }
    bool sidebarOpen() const { return m_sidebarOpen; }
    AppDestination destination() const { return m_destination; }
    QString speechVoice() const { return m_speechVoice; }
    bool castingEnabled() const { return m_castingEnabled; }

    // Replaces the roster by the backend's agent list merged with the built-in advisors.
    QCoro::Task<> loadAdvisors();
    QCoro::Task<> loadSessions();
    // Opens a conversation and starts loading its history without waiting.
    void openHistory(QString conversationId);
    void openProjectHistory(QString assistantType, QString conversationId, QString title);
    QCoro::Task<> renameHistory(QString conversationId, QString title);
    QCoro::Task<> deleteHistory(QString conversationId);
    QCoro::Task<> toggleHistoryPinned(QString conversationId);
    // A drag in the conversation list; `newIndex` counts the dragged row as still in place.
    QCoro::Task<> reorderHistory(int oldIndex, int newIndex);
    // The conversation's server session id, looked up on the server when not yet known.
    QCoro::Task<std::optional<QString>> databaseIdFor(QString conversationId);
    // Forgets everything of the signed-in user.
    void clearRemoteState();

    // Sends a question in the active conversation (created when there is none) and folds the
    // streamed reply into its answer.
    void send(QString text, QList<ChatAttachment> attachments = {});
    // The active conversation's messages; empty without one.
    QList<ChatMessage> messages() const;
    bool isGenerating() const;

    // Ends the active conversation's reply at once; its generating answer becomes stopped.
    QCoro::Task<> stop();
    // Replaces an answer by a new one streamed for the message before it.
    void retryMessage(QString messageId);
    // Deletes a question with its answer, on the server first.
    QCoro::Task<> deleteTurn(QString messageId);
    // Submits a confirmation form and inserts its result after the form's message.
    QCoro::Task<ChatFunctionResult> submitFunction(QString functionName, QString messageId,
                                                   boost::json::object values);
    // Restarts a failed generated document and watches it again.
    QCoro::Task<> retryExport(QString messageId, QString exportId);
    // The address of the spoken answer, read with the chosen voice.
    QCoro::Task<QString> synthesizeSpeech(QString text);
    QCoro::Task<QString> loadChart(QString chartId);
    QCoro::Task<QString> transcribeAudio(QByteArray bytes);

    void selectDestination(AppDestination destination);
    // Shows a new, empty chat with the advisor, also when it is already selected.
    void selectAdvisor(int index);
    void toggleSidebar();
    void setSpeechVoice(QString voice);
    void setCastingEnabled(bool enabled);

    // Ends every reply and document watch and drops every listener; called once at exit.
    void dispose();

    // Waits between polls of a generated document, and after a failed poll; for tests.
    void setExportPollIntervals(std::chrono::milliseconds poll, std::chrono::milliseconds retry) {
        m_exportPollInterval = poll;
        m_exportRetryInterval = retry;
    }
    bool isWatchingExport(const QString& exportId) const {
        return m_exportTimers.contains(exportId);
    }

Q_SIGNALS:
    void changed();

private:
    int findSessionIndex(const QString& conversationId) const;
    std::optional<int> advisorIndex(const QString& code) const;
    QCoro::Task<> loadHistory(QString conversationId);
    // Awaits a server call; a failure shows `failureText`. False when it failed or the
    // controller is gone, so the caller stops.
    QCoro::Task<bool> awaitRemote(QCoro::Task<> call, QString failureText);
    void cancelReply(const QString& conversationId);
    // Cancels every reply subscription and every document timer.
    void stopBackgroundWork();
    void markGeneratingStopped(const QString& conversationId);
    void seedOriginalHistories();
    // Index into m_sessions, or -1.
    int activeSession() const;
    int ensureActiveSession(const QString& titleSource);
    void listenReply(const QString& conversationId, int n, Stream<ChatReplyChunk> stream,
                     bool retried);
    // Folds a chunk into "assistant-" + n; `retried` gives its record id to the message before
    // the answer instead of to "user-" + n.
    void handleChunk(const QString& conversationId, int n, const ChatReplyChunk& chunk,
                     bool retried);
    void watchExportTask(const QString& conversationId, const QString& messageId,
                         const ChatAttachment& attachment);
    void armExportTimer(const QString& conversationId, const QString& messageId,
                        const QString& exportId, std::chrono::milliseconds interval);
    void dropExportTimer(const QString& exportId);
    QCoro::Task<> pollExportTask(QString conversationId, QString messageId, QString exportId);
    void replaceExportAttachment(const QString& conversationId, const QString& messageId,
                                 const ChatAttachment& attachment);
    void finishTurn(const QString& conversationId, int n, MessagePhase phase,
                    std::optional<QString> failureMessage = std::nullopt);
    // True when the conversation list, the selection or the notice changed.
    bool applyRoutedAdvisor(const QString& conversationId, const std::optional<QString>& code);

    std::shared_ptr<ChatRepository> m_repository;
    // The same repository when it has generated documents, else null.
    ChatExportTaskRepository* m_exportTasks = nullptr;
    AgentApi* m_agentApi = nullptr;
    SessionApi* m_sessionApi = nullptr;
    QList<ChatSession> m_sessions;
    QMap<int, std::optional<QString>> m_selectedSessionIds;
    QHash<QString, std::shared_ptr<Subscription>> m_replySubscriptions;
    QHash<QString, QTimer*> m_exportTimers;
    QSet<QString> m_loadedHistories;
    QSet<QString> m_loadingHistories;
    int m_messageSeed = 0;
    int m_selectedAdvisorIndex = 0;
    bool m_sidebarOpen = true;
    AppDestination m_destination = AppDestination::chat;
    bool m_loadingSessions = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_noticeMessage;
    QString m_speechVoice;
    bool m_castingEnabled = false;
    QList<Advisor> m_advisors;
    std::chrono::milliseconds m_exportPollInterval{1000};
    std::chrono::milliseconds m_exportRetryInterval{3000};
    bool m_disposed = false;
    // Raised by clearRemoteState: answers of loads started before it are dropped.
    quint64 m_remoteGeneration = 0;
};

}  // namespace vorlane
