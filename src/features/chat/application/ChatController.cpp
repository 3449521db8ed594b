#include "features/chat/application/ChatController.h"

#include "features/advisors/AdvisorCatalogue.h"

namespace vorlane {

namespace {

std::shared_ptr<ChatExportTaskRepository> exportTasksOf(
    const std::shared_ptr<ChatRepository>& repository) {
    auto* tasks = dynamic_cast<ChatExportTaskRepository*>(repository.get());
    // Shares the repository's ownership.
    return tasks ? std::shared_ptr<ChatExportTaskRepository>(repository, tasks) : nullptr;
}

}  // namespace

ChatController::ChatController(std::shared_ptr<ChatRepository> repository, QObject* parent)
    : QObject(parent),
      m_repository(std::move(repository)),
      m_shell(m_store, m_repository),
      m_documents(m_store, exportTasksOf(m_repository)),
      m_transcript(m_store, m_shell, m_documents, m_repository, m_repository, m_repository),
      m_conversations(m_store, m_transcript, m_repository) {
    m_store.state.advisors = vorlaneAdvisors();
    m_store.state.sessions = m_repository->initialSessions();
    connect(&m_store, &ChatStore::conversationsChanged, this,
            &ChatController::conversationsChanged);
    connect(&m_store, &ChatStore::messagesReset, this, &ChatController::messagesReset);
    connect(&m_store, &ChatStore::messageChanged, this, &ChatController::messageChanged);
    connect(&m_store, &ChatStore::shellChanged, this, &ChatController::shellChanged);
    connect(&m_store, &ChatStore::changed, this, &ChatController::changed);
}

ChatController::~ChatController() {
    m_store.session.end();
    stopBackgroundWork();
}

void ChatController::stopBackgroundWork() {
    m_transcript.stopAll();
    m_documents.stopAll();
}

void ChatController::clearRemoteState() {
    // Conversations that are no user's stay.
    if (!m_repository->holdsUserData()) return;
    stopBackgroundWork();
    m_store.session.end();
    ChatSessionState fresh;
    fresh.advisors = vorlaneAdvisors();
    fresh.sessions = m_repository->initialSessions();
    m_store.state = std::move(fresh);
    m_store.announce(ChatStore::Conversations | ChatStore::Shell);
}

QCoro::Task<QString> ChatController::loadChart(QString chartId) {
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
    m_store.session.end();
    m_transcript.stopAll();
    m_documents.close();
    disconnect();
}

}  // namespace vorlane
