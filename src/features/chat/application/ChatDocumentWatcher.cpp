/*
 * Keeps one single-shot timer per export id and turns it into a polling loop: watch() arms the
 * timer, its callback spawns poll(), and poll() writes the loaded state into the message and arms
 * the next timer while the document is still generating. A failed load goes through the same arm()
 * with the retry interval. retryExport() asks the repository to restart the task and then enters
 * this loop. The session guard is checked after each wait, so an answer that arrives for an ended
 * session changes nothing.
 */
#include "features/chat/application/ChatDocumentWatcher.h"

#include "core/async/Spawn.h"
#include "features/chat/application/ChatShell.h"
#include "features/chat/application/ChatTranscript.h"
#include "features/chat/domain/ChatReplyFold.h"

namespace vorlane {

namespace {

// The kind of a generated document, from its file name.
QString documentKindName(const ChatAttachment& attachment) {
    const QString ext = attachment.extension();
    if (ext == u"docx" || ext == u"doc") return QStringLiteral("Word 文档");
    if (ext == u"xlsx" || ext == u"xls") return QStringLiteral("Excel 表格");
    if (ext == u"md") return QStringLiteral("Markdown 文档");
    return QStringLiteral("文件");
}

}  // namespace

void ChatDocumentWatcher::watch(const QString& conversationId, const QString& messageId,
                                const ChatAttachment& attachment) {
    // A missing or blank export id becomes an empty string here and is never armed, since the id
    // is both the timer's key and what poll() asks for.
    const QString exportId = attachment.exportId.value_or(QString()).trimmed();
    if (exportId.isEmpty() || !attachment.generating()) return;
    arm(conversationId, messageId, exportId, m_pollInterval);
}

void ChatDocumentWatcher::arm(const QString& conversationId, const QString& messageId,
                              const QString& exportId, std::chrono::milliseconds interval) {
    if (m_closed || !m_tasks) return;
    // Replacing the timer may cancel the one whose callback is running: that is safe.
    m_timers[exportId] =
        TimerSource::current().singleShot(interval, [this, conversationId, messageId, exportId] {
            spawn(poll(conversationId, messageId, exportId));
        });
}

// The ids are taken by value: they must live in the coroutine, because arm() may destroy the
// running callback and its captures.
QCoro::Task<> ChatDocumentWatcher::poll(QString conversationId, QString messageId,
                                        QString exportId) {
    const SessionScope::Guard guard = m_session.guard();
    std::shared_ptr<ChatExportTaskRepository> tasks = m_tasks;
    bool failed = false;
    try {
        const std::optional<ChatAttachment> attachment = co_await tasks->loadExportTask(exportId);
        if (!guard || m_closed) co_return;
        if (!attachment) co_return;
        write(conversationId, messageId, *attachment);
        if (attachment->generating()) {
            // Arms the next round at the normal interval, under the export id that the loaded
            // attachment carries.
            watch(conversationId, messageId, *attachment);
        } else {
            m_timers.erase(exportId);
        }
    } catch (...) {
        failed = true;
    }
    if (!failed || !guard || m_closed) co_return;
    // Failures are not counted, so a task that keeps failing is asked for again after each retry
    // interval.
    arm(conversationId, messageId, exportId, m_retryInterval);
}

QCoro::Task<> ChatDocumentWatcher::retryExport(QString messageId, QString exportId) {
    const std::optional<QString> active = m_transcript.activeConversationId();
    if (!active || !m_tasks) co_return;
    // Copied before the wait: the user may open another conversation meanwhile, and the result
    // belongs to this one.
    const QString conversationId = *active;
    const SessionScope::Guard guard = m_session.guard();
    std::shared_ptr<ChatExportTaskRepository> tasks = m_tasks;
    try {
        const std::optional<ChatAttachment> attachment = co_await tasks->retryExportTask(exportId);
        if (!guard || m_closed || !attachment) co_return;
        write(conversationId, messageId, *attachment);
        watch(conversationId, messageId, *attachment);
    } catch (...) {
        if (!guard) co_return;
        m_shell.setError(QStringLiteral("文件任务重试失败"));
    }
}

void ChatDocumentWatcher::write(const QString& conversationId, const QString& messageId,
                                const ChatAttachment& attachment) {
    const QString kind = documentKindName(attachment);
    ChatToolActivity row;
    row.tool = QStringLiteral("document_export");
    if (attachment.failed()) {
        row.label = kind + QStringLiteral("生成失败");
        row.phase = QStringLiteral("failed");
    } else if (attachment.ready()) {
        row.label = kind + QStringLiteral("已生成");
        row.phase = QStringLiteral("completed");
    } else {
        row.label = kind + QStringLiteral("正在生成");
        row.phase = QStringLiteral("generating");
    }
    // There is no real progress to show: 20 stands for any generating document, and ready and
    // failed both give 100.
    row.percent = attachment.generating() ? 20 : 100;
    row.error = attachment.errorMessage;
    // The text is replaced only at the end of the task; while it is generating, the answer keeps
    // its own text and only the card and the row change. Nothing is written when the message is
    // gone.
    m_transcript.updateMessage(conversationId, messageId, [&](ChatMessage m) {
        if (attachment.failed()) {
            m.content = kind + QStringLiteral("生成失败，可点击文件卡片重试。");
        } else if (attachment.ready()) {
            m.content = kind + QStringLiteral("已生成，点击文件卡片即可预览或下载。");
        }
        m.attachments = mergeExportAttachment(m.attachments, attachment);
        m.toolActivities = mergeToolActivities(m.toolActivities, row);
        return m;
    });
}

}  // namespace vorlane
