/*
 * Lays out one message of the user as a right-aligned column: attachments, a gap, the bubble and
 * the action row. setMessage() stores the message and sync() carries it over to the widgets,
 * hiding the parts that have nothing to show. The column's width limit follows the window and is
 * worked out again on resize, show, reparenting and each new message.
 */
#include "features/chat/presentation/UserMessage.h"

#include "features/chat/presentation/ActionRow.h"
#include "features/chat/presentation/ChatMessageAttachments.h"
#include "features/chat/presentation/UserBubble.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vorlane {

namespace {
constexpr int kAttachmentsGap = 15;
constexpr int kActionsGap = 9;
}  // namespace

// The column is the parent of the widgets initialised after it, so m_column has to stay declared
// ahead of them in the class.
UserMessage::UserMessage(FileDownloadService* downloads, ChatMessageCallbacks callbacks,
                         QWidget* parent)
    : QWidget(parent),
      m_downloads(downloads),
      m_callbacks(std::move(callbacks)),
      m_column(new QWidget(this)),
      m_attachmentsGap(new QWidget(m_column)),
      m_bubble(new UserBubble(m_column)),
      m_actions(new ActionRow(m_column)) {
    setObjectName(QStringLiteral("chat-user-message"));
    m_column->setObjectName(QStringLiteral("chat-user-column"));
    m_attachmentsGap->setFixedHeight(kAttachmentsGap);
    m_attachmentsGap->hide();
    m_actions->setObjectName(QStringLiteral("chat-actions"));
    m_actions->setContentsMargins(0, kActionsGap, 0, 0);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The stretch takes the spare width, which pushes the column to the right edge.
    outer->addStretch(1);
    outer->addWidget(m_column);

    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_attachmentsGap);
    column->addWidget(m_bubble, 0, Qt::AlignRight);
    column->addWidget(m_actions, 0, Qt::AlignRight);

    m_actions->setActions(
        {
            MessageAction{
                QStringLiteral("assets/images/original/copy.png"), QStringLiteral("复制"),
                [this] { QGuiApplication::clipboard()->setText(m_message.content.toString()); },
                QStringLiteral("chat-action-copy")},
            MessageAction{QStringLiteral("assets/images/original/del.png"), QStringLiteral("删除"),
                          [this] {
                              if (m_callbacks.onDelete) m_callbacks.onDelete();
                          },
                          QStringLiteral("chat-action-delete")},
        },
        true);
}

int UserMessage::maxColumnWidth() const {
    const QWidget* w = window();
    // Truncated to whole pixels: a window 1001 px wide gives 720. A message without a parent is
    // its own window and uses its own width.
    const int windowWidth = w && w != this ? w->width() : width();
    return std::max(1, int(windowWidth * maxWidthShare));
}

// The message has no signal for a change of window, so these events serve as the moments to
// measure again. They still go on to QWidget afterwards.
bool UserMessage::event(QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
        event->type() == QEvent::ParentChange)
        applyWidth();
    return QWidget::event(event);
}

void UserMessage::applyWidth() {
    const int limit = maxColumnWidth();
    if (m_column->maximumWidth() != limit) m_column->setMaximumWidth(limit);
}

void UserMessage::setCasting(bool casting) {
    m_casting = casting;
    // 17 is also the bubble's initial size, so turning casting off brings back the default look.
    m_bubble->setFontSize(casting ? 18 : 17);
}

void UserMessage::setMessage(const ChatMessage& message) {
    m_message = message;
    sync();
}

void UserMessage::sync() {
    const bool hasText = !m_message.content.isEmpty();
    // The attachments widget is created with the first attachment, so plain text messages never
    // carry one. Once created it is reused, and hidden when a later message has no attachments.
    if (!m_message.attachments.isEmpty() && !m_attachments) {
        m_attachments = new ChatMessageAttachments(m_column);
        m_attachments->setObjectName(QStringLiteral("chat-attachments"));
        // Index 0 puts it above the gap. The cast relies on the constructor giving the column a
        // QVBoxLayout.
        static_cast<QVBoxLayout*>(m_column->layout())->insertWidget(0, m_attachments);
    }
    if (m_attachments) {
        m_attachments->setAttachments(m_message.attachments, true, m_downloads,
                                      m_callbacks.onRetryExport);
        m_attachments->setVisible(!m_message.attachments.isEmpty());
    }
    // The gap only separates two visible parts: with attachments alone or text alone it would
    // leave an empty strip.
    m_attachmentsGap->setVisible(!m_message.attachments.isEmpty() && hasText);
    m_bubble->setText(m_message.content.toString());
    m_bubble->setVisible(hasText);
    applyWidth();
}

}  // namespace vorlane
