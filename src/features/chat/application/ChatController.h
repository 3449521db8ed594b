#pragma once

#include "core/async/SessionController.h"
#include "core/navigation/AppDestination.h"
#include "features/advisors/Advisor.h"
#include "features/chat/application/ChatConversationList.h"
#include "features/chat/application/ChatDocumentWatcher.h"
#include "features/chat/application/ChatShell.h"
#include "features/chat/application/ChatStore.h"
#include "features/chat/application/ChatTranscript.h"
#include "features/chat/domain/ChatRepository.h"
#include "features/chat/domain/ChatSession.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

// The chat engine: the advisor roster, the conversation list and the open conversations. Owns
// one part per concern (the conversation list, the transcript, the document watcher, the shell)
// over one shared state, and forwards the operations callers use. Every change is announced at once
// by what it touched: conversationsChanged(), messagesReset(conversation),
// messageChanged(conversation, message) or shellChanged() (selection, roster, destination, sidebar,
// voice, casting, error and notice texts), each followed by changed(). Failures become Chinese
// texts in errorMessage().
class ChatController : public QObject, public SessionController {
    Q_OBJECT

public:
    // Starts with the repository's conversations.
    explicit ChatController(std::shared_ptr<ChatRepository> repository, QObject* parent = nullptr);
    ~ChatController() override;

    QList<Advisor> advisors() const { return m_store.state.advisors; }
    int selectedAdvisorIndex() const { return m_store.state.selectedAdvisorIndex; }
    QList<ChatSession> sessions() const { return m_store.state.sessions; }
    // The open conversation of the selected advisor, or none for a new, empty chat.
    std::optional<QString> selectedSessionId() const { return m_store.selectedSessionId(); }
    bool loadingSessions() const { return m_store.state.loadingSessions; }
    bool isLoadingHistory(const QString& conversationId) const {
        return m_store.state.loadingHistories.contains(conversationId);
    }
    bool isHistoryLoaded(const QString& conversationId) const {
        return m_store.state.loadedHistories.contains(conversationId);
    }
    std::optional<QString> errorMessage() const { return m_store.state.errorMessage; }
    std::optional<QString> noticeMessage() const { return m_store.state.noticeMessage; }
    int messageSeed() const { return m_transcript.messageSeed(); }
    bool sidebarOpen() const { return m_shell.sidebarOpen(); }
    AppDestination destination() const { return m_shell.destination(); }
    QString speechVoice() const { return m_shell.speechVoice(); }
    bool castingEnabled() const { return m_shell.castingEnabled(); }

    // The first load after a sign-in: the conversation list (the root loads the roster first).
    QCoro::Task<> firstLoad() override { return loadSessions(); }
    QCoro::Task<> loadAdvisors() { return m_shell.loadAdvisors(); }
    QCoro::Task<> loadSessions() { return m_conversations.loadSessions(); }
    // Opens a conversation and starts loading its history without waiting.
    void openHistory(QString conversationId) { m_transcript.openHistory(conversationId); }
    void openProjectHistory(QString assistantType, QString conversationId, QString title) {
        m_transcript.openProjectHistory(assistantType, conversationId, title);
    }
    QCoro::Task<> renameHistory(QString conversationId, QString title) {
        return m_conversations.renameHistory(std::move(conversationId), std::move(title));
    }
    QCoro::Task<> deleteHistory(QString conversationId) {
        return m_conversations.deleteHistory(std::move(conversationId));
    }
    QCoro::Task<> toggleHistoryPinned(QString conversationId) {
        return m_conversations.toggleHistoryPinned(std::move(conversationId));
    }
    // A drag in the conversation list; `newIndex` counts the dragged row as still in place.
    QCoro::Task<> reorderHistory(int oldIndex, int newIndex) {
        return m_conversations.reorderHistory(oldIndex, newIndex);
    }
    // The conversation's server session id, looked up in the conversation list when not yet
    // known.
    QCoro::Task<std::optional<QString>> databaseIdFor(QString conversationId) {
        return m_conversations.databaseIdFor(std::move(conversationId));
    }
    // Forgets everything of the signed-in user: one reset of the session state, every reply,
    // document watch and guarded coroutine of the old session ended. Nothing when the
    // conversations are no user's.
    void clearRemoteState() override;

    // Sends a question in the active conversation (created when there is none) and folds the
    // streamed reply into its answer.
    void send(QString text, QList<ChatAttachment> attachments = {}) {
        m_transcript.send(text, attachments);
    }
    // The active conversation's messages; empty without one.
    QList<ChatMessage> messages() const { return m_transcript.messages(); }
    // One message; cheap to copy and to keep (see ChatText). Read its text with content.view().
    std::optional<ChatMessage> message(const QString& conversationId,
                                       const QString& messageId) const {
        return m_transcript.message(conversationId, messageId);
    }
    bool isGenerating() const { return m_transcript.isGenerating(); }

    // Ends the active conversation's reply at once; its generating answer becomes stopped.
    QCoro::Task<> stop() { return m_transcript.stop(); }
    // Replaces an answer by a new one streamed for the message before it.
    void retryMessage(QString messageId) { m_transcript.retryMessage(messageId); }
    // Deletes a question with its answer, on the server first.
    QCoro::Task<> deleteTurn(QString messageId) {
        return m_transcript.deleteTurn(std::move(messageId));
    }
    // Submits a confirmation form and inserts its result after the form's message.
    QCoro::Task<ChatFunctionResult> submitFunction(QString functionName, QString messageId,
                                                   boost::json::object values) {
        return m_transcript.submitFunction(std::move(functionName), std::move(messageId),
                                           std::move(values));
    }
    // Restarts a failed generated document and watches it again.
    QCoro::Task<> retryExport(QString messageId, QString exportId) {
        return m_documents.retryExport(std::move(messageId), std::move(exportId));
    }
    // The address of the spoken answer, read with the chosen voice.
    QCoro::Task<QString> synthesizeSpeech(QString text);
    QCoro::Task<QString> loadChart(QString chartId);
    QCoro::Task<QString> transcribeAudio(QByteArray bytes);

    void selectDestination(AppDestination destination) { m_shell.selectDestination(destination); }
    // Shows a new, empty chat with the advisor, also when it is already selected.
    void selectAdvisor(int index) { m_shell.selectAdvisor(index); }
    void toggleSidebar() { m_shell.toggleSidebar(); }
    void setSpeechVoice(QString voice) { m_shell.setSpeechVoice(std::move(voice)); }
    void setCastingEnabled(bool enabled) { m_shell.setCastingEnabled(enabled); }

    // Ends every reply and document watch and drops every listener; called once at exit.
    void dispose() override;

    // Waits between polls of a generated document, and after a failed poll.
    void setExportPollIntervals(std::chrono::milliseconds poll, std::chrono::milliseconds retry) {
        m_documents.setPollIntervals(poll, retry);
    }
    bool isWatchingExport(const QString& exportId) const {
        return m_documents.isWatching(exportId);
    }

Q_SIGNALS:
    // The list of conversations (order, titles, pins, server ids, advisors) or its loading flag.
    void conversationsChanged();
    // A conversation's messages were replaced, added or removed, or its history loading changed.
    void messagesReset(const QString& conversationId);
    // One message changed in place (a streamed chunk, the end of an answer, a document state).
    void messageChanged(const QString& conversationId, const QString& messageId);
    // The selection (advisor, open conversation), the roster, the destination, the sidebar, the
    // voice, casting, or the error and notice texts.
    void shellChanged();
    // After each of the signals above.
    void changed();

private:
    void stopBackgroundWork();

    std::shared_ptr<ChatRepository> m_repository;
    ChatStore m_store;
    ChatShell m_shell;
    ChatDocumentWatcher m_documents;
    ChatTranscript m_transcript;
    ChatConversationList m_conversations;
    bool m_disposed = false;
};

}  // namespace vorlane
