/*
 * Builds the chat parts over one repository and one session scope, and takes them together through
 * start, sign-out and exit. The repository's seeds fill the transcript and the conversation list.
 * At sign-out the running work is stopped and the session ended before the parts are filled again,
 * so a coroutine of the old session finds its guard false and leaves the new state alone.
 */
#include "features/chat/application/ChatController.h"

namespace vorlane {

namespace {

// Null when the repository's class does not implement export tasks; the document watcher is then
// handed the null pointer.
std::shared_ptr<ChatExportTaskRepository> exportTasksOf(
    const std::shared_ptr<ChatRepository>& repository) {
    auto* tasks = dynamic_cast<ChatExportTaskRepository*>(repository.get());
    // Shares the repository's ownership.
    return tasks ? std::shared_ptr<ChatExportTaskRepository>(repository, tasks) : nullptr;
}

}  // namespace

// The watcher and the transcript get references to parts built after them, so their constructors
// may keep those references but not call through them. The first fill runs before the connections
// are made and raises no changed().
ChatController::ChatController(std::shared_ptr<ChatRepository> repository, QObject* parent)
    : QObject(parent),
      m_repository(std::move(repository)),
      m_shell(m_session, m_announcer, m_repository),
      m_documents(m_session, m_shell, m_transcript, exportTasksOf(m_repository)),
      m_transcript(m_session, m_announcer, m_shell, m_conversations, m_documents, m_repository,
                   m_repository, m_repository),
      m_conversations(m_session, m_announcer, m_shell, m_transcript, m_repository) {
    startFresh();
    connect(&m_conversations, &ChatConversationList::conversationsChanged, this,
            &ChatController::changed);
    connect(&m_shell, &ChatShell::shellChanged, this, &ChatController::changed);
    connect(&m_transcript, &ChatTranscript::messagesReset, this, &ChatController::changed);
    connect(&m_transcript, &ChatTranscript::messageChanged, this, &ChatController::changed);
}

ChatController::~ChatController() {
    m_session.end();
    stopBackgroundWork();
}

void ChatController::startFresh() {
    const QList<ChatSessionSeed> seeds = m_repository->initialSessions();
    QList<ChatSession> sessions;
    sessions.reserve(seeds.size());
    for (const ChatSessionSeed& seed : seeds) sessions.append(seed.session);
    // The three resets count as one change: a listener told of the new list already finds the new
    // transcript and shell.
    const ChatAnnouncer::Hold hold(m_announcer);
    m_transcript.reset(seeds);
    m_shell.reset();
    m_conversations.reset(sessions);
}

void ChatController::stopBackgroundWork() {
    m_transcript.stopAll();
    m_documents.stopAll();
}

void ChatController::clearRemoteState() {
    // Conversations that are no user's stay.
    if (!m_repository->holdsUserData()) return;
    stopBackgroundWork();
    m_session.end();
    startFresh();
}

QCoro::Task<QString> ChatController::loadChart(QString chartId) {
    // The local copy keeps the repository alive through the wait, even when the controller is
    // destroyed meanwhile.
    std::shared_ptr<ChatMediaRepository> repository = m_repository;
    co_return co_await repository->loadChart(std::move(chartId));
}

QCoro::Task<QString> ChatController::transcribeAudio(QByteArray bytes) {
    std::shared_ptr<ChatMediaRepository> repository = m_repository;
    co_return co_await repository->transcribeAudio(std::move(bytes));
}

QCoro::Task<QString> ChatController::synthesizeSpeech(QString text) {
    std::shared_ptr<ChatMediaRepository> repository = m_repository;
    const QString voice = m_shell.speechVoice();
    co_return co_await repository->synthesizeSpeech(std::move(text), voice);
}

void ChatController::dispose() {
    if (m_disposed) return;
    m_disposed = true;
    m_session.end();
    m_transcript.stopAll();
    m_documents.close();
    // Without arguments this drops every connection from the part's signals, the constructor's
    // links to changed() included.
    m_shell.disconnect();
    m_conversations.disconnect();
    m_transcript.disconnect();
    disconnect();
}

}  // namespace vorlane
