#pragma once

#include "features/chat/domain/ChatMessage.h"
#include "ui/theme/Themed.h"
#include "ui/widgets/KeyedWindow.h"
#include "ui/widgets/WorkspaceHeader.h"
#include "ui/widgets/WorkspacePage.h"

#include <QAbstractButton>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vorlane {

class AdvisorWelcome;
class AnimatedValue;
class ChatComposer;
class ChatController;
class ChatMessageView;
class FileDownloadService;
class KitText;
class SmoothScrollController;
class SmoothScrollPosition;
class SmoothSingleChildScrollView;
class ViewSync;

// A message's height at `width` without laying it out: from its text's length and line
// structure, and what else it shows. The list uses it for messages that never had a view.
int estimateMessageHeight(const ChatMessage& message, int width, bool casting);

// The chat destination's workspace: the header with the advisor's name, the open conversation's
// messages (a ChatMessageView per message near the viewport, keyed by id, reused in place while
// it stays near; the others have a cached or estimated height) or the advisor's
// welcome, the composer over the bottom of the list and the footer note. It follows the chat
// controller itself, once per event-loop turn (a turn in which only messages changed in place
// updates their rows alone); the window only updates the sidebar flags. It keeps the open
// conversation at its end: a change of its message count scrolls there with an animation, and a
// streamed answer is followed without one while the list is within 84 px of its end.
class ChatMainArea : public WorkspacePage {
    Q_OBJECT

public:
    static constexpr int columnWidth = 730;
    static constexpr int castingColumnWidth = 960;
    static constexpr int messageSpacing = 42;
    static constexpr QMargins listPadding{28, 18, 28, 142};
    // The message list's scroll bar, always shown.
    static constexpr int listScrollBarExtent = 7;
    static constexpr int composerSide = 28;
    static constexpr int composerBottom = 26;
    static constexpr int welcomeFadeMs = 180;
    static constexpr int nearEnd = 84;
    static constexpr int scrollMs = 160;

    ChatMainArea(ChatController& controller, FileDownloadService* downloads,
                 SmoothScrollController* scrollController, std::function<void()> onToggleSidebar,
                 bool sidebarOpen, bool casting, QWidget* parent = nullptr);
    ~ChatMainArea() override;

    // Brings the view in line with the controller now.
    void sync();
    // Asks to confirm, then deletes the question and its answer.
    void confirmDeleteTurn(const QString& messageId);

    SmoothSingleChildScrollView* messageList() const { return m_list; }
    QWidget* composer() const { return m_composer; }
    // The welcome showing (null while the list shows); one that fades out is not it.
    QWidget* welcome() const { return m_welcome; }
    // Shown in place of the welcome while the open conversation's history failed to load.
    KitText* historyFailedNote() const { return m_historyFailed; }
    // The view of a message, while it has one (it is within a screen of the viewport).
    ChatMessageView* messageView(const QString& id) const;
    // Every message's id, in order.
    QStringList messageIds() const;
    // The ids of the messages that have a view, in order.
    QStringList builtMessageIds() const;
    // Scrolls the list so that the message starts at the top of the view.
    void scrollToMessage(const QString& id);
    KitText* footer() const { return m_footer; }
    QWidget* composerGround() const { return m_ground; }

    // One scroll to the end after the next frame; requests before it merge, animated when any
    // asked for it.
    void scheduleScrollToBottom(bool animate);
    // To the end as measured now, over 160 ms or at once; nothing without a list position.
    void scrollToBottom(bool animate);
    bool scrollScheduled() const { return m_scrollScheduled; }
    bool isScrollAnimating() const;
    // How often the whole list was brought in line with the conversation.
    int reconcileCount() const { return m_reconciles; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void shellChanged() override;

private:
    // The list's top in the scrolled content.
    int columnTop() const;
    // Brings the views in line with a view at `viewTop` (the list scrolled there), or with the
    // one that keeps the message on screen where it was; pinned, the view keeps the end.
    void placeRows(std::optional<int> viewTop, bool pinEnd);
    void relayout();
    void syncWelcome(bool shown);
    ChatMessageView* makeView(const ChatMessage& message);
    void orderTabChain();
    void applyColumnWidth();
    // The open conversation's messages changed, or another one opened.
    void onMessagesChanged();
    bool nearItsEnd() const;
    // The list was taken to its end and the offset has not moved up since: layout that settles
    // later only raises the end, while the user's wheel, drag or scroll bar move up.
    bool following() const;
    void markFollowed();

    QPointer<ChatController> m_controller;
    FileDownloadService* m_downloads;
    SmoothScrollController* m_scrollController;

    QWidget* m_body;
    QWidget* m_column;
    SmoothSingleChildScrollView* m_list;
    std::unique_ptr<KeyedWindow<ChatMessage, ChatMessageView>> m_views;
    bool m_placing = false;
    QWidget* m_welcome = nullptr;
    QString m_welcomeKey;
    QWidget* m_composer = nullptr;
    // The page colour behind the composer's lower half down to the window's edge, so that the
    // answers scroll out of sight there instead of running into the footer note.
    QWidget* m_ground = nullptr;
    QWidget* m_groundFill = nullptr;  // the ground's opaque part, below its fade
    KitText* m_footer;
    KitText* m_historyFailed;
    std::unique_ptr<ViewSync> m_sync;
    // Since the last sync: messages of the open conversation changed in place, and whether
    // anything else changed (then the whole list is brought in line).
    QSet<QString> m_changedMessages;
    // The built messages in the order Tab passes them.
    QStringList m_tabOrder;
    bool m_resetPending = true;
    int m_reconciles = 0;

    int m_lastMessageCount = 0;
    // The open conversation while its answer was generating, as of the last notification.
    std::optional<QString> m_generatingIn;
    bool m_scrollScheduled = false;
    bool m_pendingAnimatedScroll = false;
    QPointer<SmoothScrollPosition> m_followed;
    double m_followedAt = 0;
    AnimatedValue* m_scroll;
    double m_scrollFrom = 0;
};

}  // namespace vorlane
