/*
 * Turns the chat controller's conversations, errors and notices into sidebar rows and one message,
 * and passes the row actions back to it. Signals from the conversation list and the shell run one
 * reader, which updates the cached notice before refresh(), because readMessage() looks at the
 * cache and not at the shell. Rename, delete, pin and reorder start coroutines without waiting for
 * them. Export waits several times, so it checks guarded pointers after each wait.
 */
#include "app/destinations/ChatDestination.h"

#include "core/async/Spawn.h"
#include "features/chat/application/ChatController.h"
#include "features/chat/presentation/page/ChatMainArea.h"
#include "features/chat/presentation/page/PageDialogs.h"
#include "features/downloads/application/DownloadController.h"
#include "ui/widgets/MessageBar.h"

#include <QPointer>

#include <chrono>

namespace vorlane {

ChatDestination::ChatDestination(ChatController& chat, DownloadController& downloads)
    : Destination(AppDestination::chat, sidebarTile()), m_chat(chat), m_downloads(downloads) {
    // The shown flag is cleared only when the text differs. The same notice read twice stays shown
    // once, while reading A, then none, then A shows A again.
    const auto read = [this] {
        // A new notice (or none) is shown again.
        if (m_chat.shell().noticeMessage() != m_notice) {
            m_notice = m_chat.shell().noticeMessage();
            m_noticeShown = false;
        }
        refresh();
    };
    connect(&chat.conversations(), &ChatConversationList::conversationsChanged, this, read);
    // The rows' selection and the texts.
    connect(&chat.shell(), &ChatShell::selectionChanged, this, read);
    connect(&chat.shell(), &ChatShell::textsChanged, this, read);
    // The first reading happens here, since the base constructor cannot reach this class's
    // overrides.
    read();
}

DestinationTile ChatDestination::sidebarTile() {
    return {DestinationTile::Group::advisors, QStringLiteral("assets/images/original/agent_n.png"),
            QStringLiteral("VorlaneAI军师"), QStringLiteral("sidebar-advisor-panel"), 0};
}

QList<SidebarHistoryEntry> ChatDestination::readEntries() const {
    QList<SidebarHistoryEntry> entries;
    const std::optional<QString> open = m_chat.shell().selectedSessionId();
    for (const ChatSession& s : m_chat.conversations().sessions())
        entries << SidebarHistoryEntry::forConversation(s.id, s.title, open && *open == s.id,
                                                        s.pinned, s.remoteId);
    return entries;
}

// An error covers the notice without marking it shown, so a notice that was still waiting appears
// once the error clears.
DestinationText ChatDestination::readMessage() const {
    if (const std::optional<QString> error = m_chat.shell().errorMessage()) return error;
    return m_noticeShown ? std::nullopt : m_notice;
}

// Only the notice itself can be marked shown: nothing happens while an error stands, without a
// notice, or when message() holds another text. After the refresh readMessage() gives nothing
// until the notice changes.
void ChatDestination::messageShown() {
    if (m_chat.shell().errorMessage() || !m_notice || m_noticeShown || message() != m_notice)
        return;
    m_noticeShown = true;
    refresh();
}

void ChatDestination::selectHistory(const QString& id) { m_chat.transcript().openHistory(id); }

void ChatDestination::renameHistory(const QString& id, const QString& title) {
    spawn(m_chat.conversations().renameHistory(id, title));
}

void ChatDestination::deleteHistory(const QString& id) {
    spawn(m_chat.conversations().deleteHistory(id));
}

void ChatDestination::togglePinned(const QString& id) {
    spawn(m_chat.conversations().toggleHistoryPinned(id));
}

void ChatDestination::reorderHistory(int from, int to) {
    spawn(m_chat.conversations().reorderHistory(from, to));
}

// The id is taken by value so that it lives in the coroutine across the waits. This object, the
// window and both controllers may go meanwhile, so members are not touched after a wait until self
// is checked.
QCoro::Task<> ChatDestination::exportHistory(QString id, QWidget* window) {
    QPointer<ChatDestination> self(this);
    QPointer<QWidget> context(window);
    QPointer<ChatController> chat(&m_chat);
    QPointer<DownloadController> downloads(&m_downloads);
    const std::optional<QString> format = co_await showExportFormatDialog(window);
    if (!format || !context || !chat) co_return;
    const std::optional<QString> serverId = co_await chat->conversations().databaseIdFor(id);
    if (!self || !context || !chat || !downloads) co_return;
    // The export is created from the server's id, so a conversation that has none yet stops here
    // with a message.
    if (!serverId || serverId->isEmpty()) {
        say(QStringLiteral("会话同步尚未完成，暂时无法导出"));
        co_return;
    }
    const bool created = co_await downloads->createChatExport(*serverId, *format);
    if (!self || !context || !chat || !downloads) co_return;
    if (created) {
        chat->shell().selectDestination(AppDestination::downloadManager);
        MessageBar::hide(context);
        MessageBar::show(context, QStringLiteral("会话导出任务已创建"), std::chrono::seconds(4));
        co_return;
    }
    // A failed export is not silent: the download list's text shows at once.
    const std::optional<QString> error = downloads->errorMessage();
    if (error && !error->isEmpty()) say(*error);
}

WorkspacePage* ChatDestination::createPage(const PageShell& shell) {
    return new ChatMainArea(m_chat, &m_downloads.downloadService(), shell.scrollController,
                            shell.toggleSidebar, shell.sidebarOpen, shell.casting);
}

}  // namespace vorlane
