#pragma once

#include "app/shell/SidebarHistoryEntry.h"
#include "core/navigation/AppDestination.h"
#include "ui/kit/KitPressable.h"
#include "ui/theme/Themed.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

class AccountController;
class AnimatedValue;
class ChatController;
class ChatMainArea;
class ChatSidebar;
class Destination;
class Destinations;
class DestinationTransition;
class MemoryController;
class ProfileDialog;
class ProjectController;
class SmoothScrollController;
class ViewSync;
struct ChatSidebarValues;
struct PageShell;
class WorkspacePage;

// What the root hands the main window.
struct ChatPageArgs {
    // The window's own state: destination, sidebar, casting, the roster and the open
    // conversation.
    ChatController* controller = nullptr;
    // Every destination's rows, operations, texts and page.
    const Destinations* destinations = nullptr;
    // The sidebar's folders and the account dialog's memory page.
    ProjectController* projectController = nullptr;
    MemoryController* memoryController = nullptr;
    // The account bar's and the account dialog's account.
    AccountController* account = nullptr;
};

// The raised square that leaves casting mode ("casting-mode-exit", "退出投屏模式").
class CastingExitButton : public KitPressable {
    Q_OBJECT

public:
    explicit CastingExitButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintBackground(QPainter& painter, const KitControlState& state) override;
    void paintContent(QPainter& painter, const KitControlState& state) override;
    QPainterPath overlayShape() const override;

private:
    // The raised square inside the widget (the rest holds its shadow).
    QRectF square() const;
};

// The main window after sign-in: the sidebar beside the current destination's workspace. It owns
// no feature state: destination, sidebar, casting, advisor and conversation live in the chat
// controller; the page reads the window's part of it, hands the destination's page the sidebar
// and casting flags, and shows the destinations' texts in the message bar as they are set.
//
// Layout: wide from 600 px, with a 304 px sidebar column (0 while the sidebar is closed or
// casting; 200 ms on Cubic(0.2, 0.8, 0.2, 1.0), the sidebar clipped, not squeezed). Narrow with
// the sidebar open: an overlay of the sidebar, min(width, 360) wide, and a 0x8C000000 scrim whose
// tap closes it ("sidebar-scrim"). Casting: no sidebar, the exit button at the top right.
class ChatPage : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int wideFrom = 600;
    static constexpr int sidebarWidth = 304;
    static constexpr int overlayMaxWidth = 360;
    static constexpr int columnMs = 200;

    explicit ChatPage(ChatPageArgs args, QWidget* parent = nullptr);
    ~ChatPage() override;

    // The account dialog while it is open.
    ProfileDialog* profileDialog() const;

    // The sidebar's callbacks.
    void selectDestination(AppDestination destination);
    QCoro::Task<> exportHistory(QString id);
    QCoro::Task<> showProfile();

    // Shows `message` in the message bar after the next frame unless it was the last one shown;
    // none forgets the last one.
    void presentError(const std::optional<QString>& message);

    // The history entries of the current destination.
    QList<SidebarHistoryEntry> historyEntries() const;

    bool isWide() const { return width() >= wideFrom; }
    // The sidebar column's width now and where it is going.
    qreal columnWidth() const;
    qreal columnTarget() const;
    QWidget* column() const { return m_column; }
    // The narrow overlay: shown or not.
    bool overlayShown() const;
    QWidget* overlay() const { return m_overlay; }
    ChatSidebar* sidebar() const { return m_sidebar; }
    CastingExitButton* castingExit() const { return m_castingExit; }
    DestinationTransition* transition() const { return m_transition; }
    // The workspace of the current destination (inside the transition).
    QWidget* workspace() const;
    ChatMainArea* chatArea() const;
    SmoothScrollController* scrollController() const { return m_scrollController; }
    int rebuildCount() const { return m_rebuilds; }

Q_SIGNALS:
    void rebuilt();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onAccountChanged();
    void syncShell();
    void rebuild();
    void applyLayout(bool animate);
    void placeChildren();
    ChatSidebarValues sidebarValues(qreal width);
    Destination* current() const;
    // Presents the destination's text and tells it so.
    void speak(Destination* destination);
    PageShell pageShell();
    void updateMainArea();
    bool shown() const { return !m_disposing; }

    ChatPageArgs m_args;
    SmoothScrollController* m_scrollController;
    std::optional<QString> m_lastPresentedError;
    bool m_disposing = false;
    std::unique_ptr<ViewSync> m_shellSync;
    // The shell as of the last sync.
    std::optional<AppDestination> m_shownDestination;
    bool m_shownOpen = true;
    bool m_shownCasting = false;
    int m_rebuilds = 0;

    QWidget* m_column;
    AnimatedValue* m_columnWidth;
    qreal m_columnTarget = 0;
    qreal m_columnTargetRunning = -1;
    QWidget* m_main;
    DestinationTransition* m_transition = nullptr;
    ChatSidebar* m_sidebar = nullptr;
    QWidget* m_overlay;
    QWidget* m_scrim;
    CastingExitButton* m_castingExit;
    QPointer<ProfileDialog> m_profile;
};

}  // namespace vorlane
