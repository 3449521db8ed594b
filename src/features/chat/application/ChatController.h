#pragma once

#include "core/async/SessionController.h"
#include "core/async/SessionScope.h"
#include "features/chat/application/ChatAnnouncer.h"
#include "features/chat/application/ChatConversationList.h"
#include "features/chat/application/ChatDocumentWatcher.h"
#include "features/chat/application/ChatShell.h"
#include "features/chat/application/ChatTranscript.h"
#include "features/chat/domain/ChatRepository.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

#include <qcoro/qcorotask.h>

namespace vorlane {

// The chat engine: the advisor roster, the conversation list and the open conversations. Builds
// one part per concern, each owning its state and announcing its changes: the conversation list
// (conversationsChanged), the shell (shellChanged: selection, roster, destination, sidebar,
// voice, casting, error and notice texts), the transcript (messagesReset, messageChanged) and
// the document watcher. Callers use the parts; changed() follows each of their signals.
// Failures become Chinese texts in shell().errorMessage().
class ChatController : public QObject, public SessionController {
    Q_OBJECT

public:
    // Starts with the repository's conversations.
    explicit ChatController(std::shared_ptr<ChatRepository> repository, QObject* parent = nullptr);
    ~ChatController() override;

    ChatShell& shell() { return m_shell; }
    const ChatShell& shell() const { return m_shell; }
    ChatConversationList& conversations() { return m_conversations; }
    const ChatConversationList& conversations() const { return m_conversations; }
    ChatTranscript& transcript() { return m_transcript; }
    const ChatTranscript& transcript() const { return m_transcript; }
    ChatDocumentWatcher& documents() { return m_documents; }
    const ChatDocumentWatcher& documents() const { return m_documents; }

    // The first load after a sign-in: the conversation list (the root loads the roster first).
    QCoro::Task<> firstLoad() override { return m_conversations.loadSessions(); }
    // Forgets everything of the signed-in user: every part back to its start, every reply,
    // document watch and guarded coroutine of the old session ended. Nothing when the
    // conversations are no user's.
    void clearRemoteState() override;

    // The address of the spoken answer, read with the chosen voice.
    QCoro::Task<QString> synthesizeSpeech(QString text);
    QCoro::Task<QString> loadChart(QString chartId);
    QCoro::Task<QString> transcribeAudio(QByteArray bytes);

    // Ends every reply and document watch and drops every listener; called once at exit.
    void dispose() override;

Q_SIGNALS:
    // After each signal of a part.
    void changed();

private:
    void stopBackgroundWork();
    void startFresh();

    std::shared_ptr<ChatRepository> m_repository;
    // Guards the coroutines of every part.
    SessionScope m_session;
    ChatAnnouncer m_announcer;
    ChatShell m_shell;
    ChatDocumentWatcher m_documents;
    ChatTranscript m_transcript;
    ChatConversationList m_conversations;
    bool m_disposed = false;
};

}  // namespace vorlane
