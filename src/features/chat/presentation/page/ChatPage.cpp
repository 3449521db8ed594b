#include "features/chat/presentation/page/ChatPage.h"

#include "core/animation/AnimatedValue.h"
#include "core/animation/MotionPreference.h"
#include "core/async/Spawn.h"
#include "core/widgets/MessageBar.h"
#include "core/widgets/SmoothScrollController.h"
#include "core/widgets/SmoothSingleChildScrollView.h"
#include "features/chat/application/ChatController.h"
#include "features/chat/presentation/page/ChatMainArea.h"
#include "features/chat/presentation/page/DestinationTransition.h"
#include "features/chat/presentation/page/PageDialogs.h"
#include "features/chat/presentation/sidebar/ChatSidebar.h"
#include "features/downloads/application/DownloadController.h"
#include "features/employees/application/GenerationController.h"
#include "features/music/application/MusicController.h"
#include "features/ppt/application/PptController.h"
#include "features/profile/presentation/ProfileDialog.h"
#include "features/projects/application/ProjectController.h"

#include <QApplication>
#include <QEasingCurve>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include <type_traits>
#include <utility>

namespace vorlane {

namespace {

// Easing of the sidebar column's width: steep at the start, then a long settling. Both control
// points stay within 0 to 1, so the width does not overshoot its target.
QEasingCurve columnCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.8), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
    return curve;
}

// Easing of the scroll to the end: a flat start, a quick middle and a soft stop.
QEasingCurve standardCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.0), QPointF(0.0, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QString destinationLabel(AppDestination destination) {
    switch (destination) {
        case AppDestination::imageEmployee:
            return QStringLiteral("图片员工");
        case AppDestination::videoEmployee:
            return QStringLiteral("视频员工");
        case AppDestination::musicEmployee:
            return QStringLiteral("音乐员工");
        case AppDestination::pptEmployee:
            return QStringLiteral("PPT员工");
        case AppDestination::downloadManager:
            return QStringLiteral("下载管理");
        case AppDestination::projectDocument:
            return QStringLiteral("项目文档");
        case AppDestination::chat:
            break;
    }
    return {};
}

// The dark area beside the narrow overlay's sidebar; a press closes the overlay.
class Scrim : public QWidget {
public:
    Scrim(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("sidebar-scrim"));
        setAccessibleName(QStringLiteral("收起侧栏"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(0x8C000000));
        // The raised sidebar's shadow falls on the scrim's left edge.
        QLinearGradient shade(0, 0, 14, 0);
        // Alpha falls from 64 to 0 across 14 px, on top of the even dark fill of alpha 140.
        shade.setColorAt(0, QColor::fromRgba(0x40000000));
        shade.setColorAt(1, QColor::fromRgba(0x00000000));
        p.fillRect(QRect(0, 0, 14, height()), shade);
    }
    // Accepting the press makes this widget receive the matching release and keeps the press from
    // passing on to the overlay and the page behind it.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The overlay closes on release, and only with the pointer still inside, so dragging off
        // the scrim cancels the tap.
        if (rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// The overlay's ground: the background colour under the sidebar.
class Overlay : public QWidget {
public:
    using QWidget::QWidget;
    // Set by ChatPage::placeChildren to the overlay sidebar's width. It limits the opaque ground
    // to the part under the sidebar, so the workspace still shows through the scrim beside it.
    int sidebarWidth = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(0, 0, sidebarWidth, height()),
                   AppThemeState::instance().palette().background);
    }
};

}  // namespace

DestinationStandIn::DestinationStandIn(const QString& title, std::function<void()> onToggleSidebar,
                                       QWidget* parent)
    : QWidget(parent), m_header(new WorkspaceHeader(std::move(onToggleSidebar), this)) {
    setObjectName(QStringLiteral("destination-standin"));
    m_header->setTitle(title);
}

// The header's sidebar button appears only when it has something to open: not while the sidebar is
// already open, and not while casting, when ChatPage::applyLayout keeps the sidebar hidden
// whatever its open flag says.
void DestinationStandIn::setShell(bool sidebarOpen, bool casting) {
    m_header->setButtonShown(!sidebarOpen && !casting);
}

void DestinationStandIn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppThemeState::instance().palette().background);
}

void DestinationStandIn::resizeEvent(QResizeEvent*) {
    m_header->setGeometry(0, 0, width(), WorkspaceHeader::headerHeight);
}

CastingExitButton::CastingExitButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("casting-mode-exit"));
    setToolTip(QStringLiteral("退出投屏模式"));
    setAccessibleName(QStringLiteral("退出投屏模式"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
}

void CastingExitButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette& palette = AppThemeState::instance().palette();
    // The inset leaves 2 px at the sides and 3 px below for the shadow, which reaches at most 1.2
    // px sideways and 2.1 px down and so is not cut off at the widget's edge.
    const QRectF square = QRectF(rect()).adjusted(2, 1, -2, -3);
    // Elevation 2: a soft shadow below the square.
    for (int i = 3; i >= 1; --i) {
        // Drawn from the widest and faintest layer to the narrowest: i = 3 has alpha 10 and drops
        // 2.1 px, i = 1 has alpha 30 and drops 0.7 px. Overlapping, they darken towards the
        // square.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 10 * (4 - i)));
        p.drawRoundedRect(square.translated(0, i * 0.7).adjusted(-i * 0.4, 0, i * 0.4, 0), 10, 10);
    }
    QColor fill = palette.surface;
    // Pressed wins over hover and focus. Keyboard focus shares the hover shade, so the button can
    // be found without a mouse.
    if (isDown())
        fill = fill.darker(108);
    else if (underMouse() || hasFocus())
        fill = fill.darker(104);
    p.setBrush(fill);
    p.setPen(QPen(palette.border, 1));
    p.drawRoundedRect(square, 10, 10);
    // A screen with cast waves at its lower left (a 24-unit drawing in 20 px).
    p.save();
    // Centres the 20 px icon on the square rather than on the widget, whose margins are uneven.
    // The coordinates below are then in the 24-unit drawing.
    p.translate(square.center() - QPointF(10, 10));
    p.scale(20.0 / 24, 20.0 / 24);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(palette.accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath screen;
    // An open outline, clockwise from the left edge over the top and right to the bottom. It stops
    // at (14, 20), which leaves the lower left corner free for the waves.
    screen.moveTo(2, 8);
    screen.lineTo(2, 6);
    screen.arcTo(QRectF(2, 4, 4, 4), 180, -90);
    screen.lineTo(20, 4);
    screen.arcTo(QRectF(18, 4, 4, 4), 90, -90);
    screen.lineTo(22, 18);
    screen.arcTo(QRectF(18, 16, 4, 4), 0, -90);
    screen.lineTo(14, 20);
    p.drawPath(screen);
    // drawArc counts in sixteenths of a degree, so 90 * 16 is a quarter turn. Both rectangles are
    // centred on (2, 21), with radii 9 and 5, which makes the waves concentric.
    p.drawArc(QRectF(-7, 12, 18, 18), 0, 90 * 16);
    p.drawArc(QRectF(-3, 16, 10, 10), 0, 90 * 16);
    p.drawPoint(QPointF(2.2, 20));
    p.restore();
}

// The order in the body matters: the scrim and the sidebar must exist before the first layout,
// which uses both, and the message count, generating conversation and shell signature are recorded
// before rebuild so that the first notification is compared with what is already displayed.
ChatPage::ChatPage(ChatPageArgs args, QWidget* parent)
    : QWidget(parent),
      m_args(std::move(args)),
      m_scrollController(new SmoothScrollController(0, this)),
      m_column(new QWidget(this)),
      m_columnWidth(new AnimatedValue(0, this)),
      m_main(new QWidget(this)),
      m_overlay(new Overlay(this)),
      m_scrim(nullptr),
      m_castingExit(new CastingExitButton(this)),
      m_scroll(new AnimatedValue(0, this)) {
    setObjectName(QStringLiteral("chat-page"));
    m_column->setObjectName(QStringLiteral("sidebar-column"));
    m_main->setObjectName(QStringLiteral("chat-page-main"));
    m_overlay->setObjectName(QStringLiteral("sidebar-overlay"));
    m_overlay->hide();
    m_scrim = new Scrim(
        [this] {
            if (shown()) m_args.controller->toggleSidebar();
        },
        m_overlay);
    connect(m_castingExit, &QAbstractButton::clicked, this, [this] {
        if (shown()) m_args.controller->setCastingEnabled(false);
    });
    connect(m_columnWidth, &AnimatedValue::valueChanged, this, &ChatPage::placeChildren);
    // The animated scroll heads for the end as it is at each frame, so rows that settle their
    // height meanwhile still end exactly at the bottom.
    connect(m_scroll, &AnimatedValue::valueChanged, this, [this] {
        SmoothScrollPosition* position = m_scrollController->position();
        // A value set outside a running animation, such as the reset to 0 in scrollToBottom, must
        // not move the list.
        if (!position || !position->hasPixels() || !m_scroll->isAnimating()) return;
        const double t = m_scroll->value();
        // The animated value is the fraction of the way covered. From 200 with the end at 1000, t
        // = 0.5 gives 600; had the end grown to 1200 by that frame, it would give 700.
        m_scrollController->jumpTo(m_scrollFrom + (position->maxScrollExtent() - m_scrollFrom) * t);
        markFollowed();
    });
    // Colours are read from the palette while painting, so a repaint is enough after a theme
    // change.
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            [this] { QWidget::update(); });

    m_sidebar = new ChatSidebar(sidebarValues(sidebarWidth), m_column);

    ChatController& c = *m_args.controller;
    connect(&c, &ChatController::changed, this, &ChatPage::onControllerChanged);
    // Connects a controller of whatever type through its own changed signal. These controllers are
    // optional, and a null one is skipped.
    const auto listen = [this](auto* controller) {
        if (controller)
            connect(controller, &std::remove_pointer_t<decltype(controller)>::changed, this,
                    &ChatPage::onGenerationChanged);
    };
    listen(m_args.generationController);
    listen(m_args.musicController);
    listen(m_args.pptController);
    listen(m_args.projectController);
    listen(m_args.downloadController);

    m_lastMessageCount = messageCount();
    if (c.isGenerating()) m_generatingIn = c.selectedSessionId();
    m_shellSignature = currentShellSignature();
    rebuild();
    // rebuild lays out with animation allowed. This second pass puts the column at its target at
    // once, so the page does not open with the sidebar sliding in.
    applyLayout(false);
}

ChatPage::~ChatPage() {
    m_disposing = true;
    // Listeners go with the page's connections; the workspace goes before the scroll controller.
    disconnect(m_args.controller, nullptr, this, nullptr);
    // The workspace was given the scroll controller, and both are owned by the page. Left to the
    // page's own child deletion, the scroll controller, created earlier, could be destroyed first.
    delete m_transition;
    m_transition = nullptr;
}

// Refreshes the sidebar alone, and does nothing when all three values are unchanged. The current
// width is passed back because it differs between the column and the overlay.
void ChatPage::setAccount(QString displayName, std::optional<QByteArray> avatarBytes,
                          std::optional<QString> avatarUrl) {
    if (displayName == m_args.displayName && avatarBytes == m_args.avatarBytes &&
        avatarUrl == m_args.avatarUrl)
        return;
    m_args.displayName = std::move(displayName);
    m_args.avatarBytes = std::move(avatarBytes);
    m_args.avatarUrl = std::move(avatarUrl);
    m_sidebar->update(sidebarValues(m_sidebar->values().width));
}

int ChatPage::messageCount() const { return int(m_args.controller->messages().size()); }

// Text made of the chat state that the sidebar and the shell depend on. onControllerChanged
// rebuilds only when it differs, so a streamed chunk that changes just message text costs no
// rebuild. Chat state newly shown by the sidebar has to be added here, or its changes will not
// trigger one.
QString ChatPage::currentShellSignature() const {
    const ChatController& c = *m_args.controller;
    QStringList parts{destinationText(c.destination()),
                      c.sidebarOpen() ? QStringLiteral("open") : QStringLiteral("closed"),
                      c.castingEnabled() ? QStringLiteral("casting") : QStringLiteral("plain"),
                      QString::number(c.selectedAdvisorIndex()),
                      c.selectedSessionId().value_or(QStringLiteral("-"))};
    QStringList sessions;
    for (const ChatSession& s : c.sessions()) {
        sessions << QStringList{s.id, s.title, s.pinned ? QStringLiteral("1") : QStringLiteral("0"),
                                s.remoteId.value_or(QString()), QString::number(s.sortOrder)}
                        .join(u'|');
    }
    parts << sessions.join(QChar(0x00A6));
    return parts.join(u'\n');
}

// The sidebar's history for the current destination: conversations, image or video jobs, or music
// tasks, with the open one marked. Other destinations give an empty list, as does one whose
// controller is null.
QList<SidebarHistoryEntry> ChatPage::historyEntries() const {
    const ChatController& c = *m_args.controller;
    QList<SidebarHistoryEntry> entries;
    const auto jobs = [&](GenerationKind kind) {
        if (!m_args.generationController) return;
        const std::optional<QString> active = m_args.generationController->activeJobIdFor(kind);
        for (const GenerationJob& job : m_args.generationController->jobsFor(kind))
            entries << SidebarHistoryEntry::forGenerationJob(job.id, job.title,
                                                             active && *active == job.id);
    };
    switch (c.destination()) {
        case AppDestination::chat: {
            const std::optional<QString> open = c.selectedSessionId();
            for (const ChatSession& s : c.sessions())
                entries << SidebarHistoryEntry::forConversation(
                    s.id, s.title, open && *open == s.id, s.pinned, s.remoteId);
            break;
        }
        case AppDestination::imageEmployee:
            jobs(GenerationKind::image);
            break;
        case AppDestination::videoEmployee:
            jobs(GenerationKind::video);
            break;
        case AppDestination::musicEmployee:
            if (m_args.musicController) {
                const std::optional<QString> selected = m_args.musicController->selectedTaskId();
                for (const MusicHistoryDto& task : m_args.musicController->history())
                    entries << SidebarHistoryEntry::forMusicTask(
                        task.taskId, task.prompt, selected && *selected == task.taskId);
            }
            break;
        default:
            break;
    }
    return entries;
}

// Collects a snapshot of everything the sidebar shows, plus its callbacks. Callbacks that run page
// code hold a guarded pointer and do nothing once the page is gone. Those that call the chat
// controller directly hold it unguarded, so it has to outlive the sidebar.
ChatSidebarValues ChatPage::sidebarValues(qreal width) {
    ChatController* c = m_args.controller;
    QPointer<ChatPage> self(this);
    ChatSidebarValues v;
    v.width = width;
    v.selectedAdvisorIndex = c->selectedAdvisorIndex();
    v.advisors = c->advisors();
    v.onSelectAdvisor = [c](int index) { c->selectAdvisor(index); };
    v.destination = c->destination();
    v.onSelectDestination = [self](AppDestination d) {
        if (self) self->selectDestination(d);
    };
    v.onToggleSidebar = [c] { c->toggleSidebar(); };
    v.onOpenProfile = [self] {
        if (self) spawn(self->showProfile());
    };
    v.historyEntries = historyEntries();
    v.projectController = m_args.projectController;
    v.onSelectHistory = [self](QString id) {
        if (self) self->selectHistory(id);
    };
    // Music tasks have no rename: the entry is not offered there.
    if (v.destination != AppDestination::musicEmployee) {
        v.onRenameHistory = [self](QString id, QString title) {
            if (self) self->renameHistory(id, title);
        };
    }
    v.onDeleteHistory = [self](QString id) {
        if (self) self->deleteHistory(id);
    };
    v.onTogglePinned = [c](QString id) { spawn(c->toggleHistoryPinned(std::move(id))); };
    v.onExportHistory = [self](QString id) {
        if (self) spawn(self->exportHistory(std::move(id)));
    };
    v.onReorderHistory = [c](int from, int to) { spawn(c->reorderHistory(from, to)); };
    v.displayName = m_args.displayName;
    v.avatarBytes = m_args.avatarBytes;
    v.avatarUrl = m_args.avatarUrl;
    return v;
}

// Switches the destination, then puts its controller into the starting state: the employees return
// to their editor instead of the last opened entry, and the download list is loaded afresh.
void ChatPage::selectDestination(AppDestination destination) {
    m_args.controller->selectDestination(destination);
    switch (destination) {
        case AppDestination::imageEmployee:
            if (m_args.generationController)
                m_args.generationController->showEditor(GenerationKind::image);
            break;
        case AppDestination::videoEmployee:
            if (m_args.generationController)
                m_args.generationController->showEditor(GenerationKind::video);
            break;
        case AppDestination::musicEmployee:
            if (m_args.musicController) m_args.musicController->showEditor();
            break;
        case AppDestination::pptEmployee:
            if (m_args.pptController) m_args.pptController->showEditor();
            break;
        case AppDestination::downloadManager:
            if (m_args.downloadController) spawn(m_args.downloadController->load());
            break;
        case AppDestination::chat:
        case AppDestination::projectDocument:
            break;
    }
}

// The id's meaning depends on the destination, which is read at the time of the call. The
// generation and music controllers are used without a null check, relying on historyEntries to
// list such ids only when the controller is set.
void ChatPage::selectHistory(const QString& id) {
    switch (m_args.controller->destination()) {
        case AppDestination::chat:
            m_args.controller->openHistory(id);
            break;
        case AppDestination::imageEmployee:
            m_args.generationController->selectJob(GenerationKind::image, id);
            break;
        case AppDestination::videoEmployee:
            m_args.generationController->selectJob(GenerationKind::video, id);
            break;
        case AppDestination::musicEmployee:
            m_args.musicController->selectHistory(id);
            break;
        default:
            break;
    }
}

void ChatPage::renameHistory(const QString& id, const QString& title) {
    switch (m_args.controller->destination()) {
        case AppDestination::chat:
            spawn(m_args.controller->renameHistory(id, title));
            break;
        case AppDestination::imageEmployee:
            m_args.generationController->renameJob(GenerationKind::image, id, title);
            break;
        case AppDestination::videoEmployee:
            m_args.generationController->renameJob(GenerationKind::video, id, title);
            break;
        // Music tasks end here too, which matches sidebarValues offering no rename for them.
        default:
            break;
    }
}

void ChatPage::deleteHistory(const QString& id) {
    switch (m_args.controller->destination()) {
        case AppDestination::chat:
            spawn(m_args.controller->deleteHistory(id));
            break;
        case AppDestination::imageEmployee:
            spawn(m_args.generationController->deleteJob(GenerationKind::image, id));
            break;
        case AppDestination::videoEmployee:
            spawn(m_args.generationController->deleteJob(GenerationKind::video, id));
            break;
        case AppDestination::musicEmployee:
            spawn(m_args.musicController->deleteHistory(id));
            break;
        default:
            break;
    }
}

QCoro::Task<std::optional<QString>> ChatPage::selectExportFormat() {
    return showExportFormatDialog(this);
}

// The id is taken by value because a reference might not survive the suspensions. The controllers
// are copied to locals for the same reason: after a co_await the page may be gone, so members are
// reached only through self, once it has been checked.
QCoro::Task<> ChatPage::exportHistory(QString id) {
    QPointer<ChatPage> self(this);
    ChatController* chat = m_args.controller;
    DownloadController* downloads = m_args.downloadController;
    const std::optional<QString> format = co_await selectExportFormat();
    // No format means nothing was chosen, and the export ends without a message.
    if (!format || !self || !self->shown()) co_return;
    const std::optional<QString> serverId = co_await chat->databaseIdFor(id);
    if (!self || !self->shown()) co_return;
    // The export needs the conversation's server id, not the local one. Without it the user is
    // told that synchronisation has not finished, and no export is created.
    if (!serverId || serverId->isEmpty()) {
        self->presentError(QStringLiteral("会话同步尚未完成，暂时无法导出"));
        co_return;
    }
    if (!downloads) co_return;
    const bool created = co_await downloads->createChatExport(*serverId, *format);
    if (!self || !self->shown()) co_return;
    if (created) {
        chat->selectDestination(AppDestination::downloadManager);
        MessageBar::hide(self);
        MessageBar::show(self, QStringLiteral("会话导出任务已创建"), std::chrono::seconds(4));
        co_return;
    }
    // A failed export is not silent: the download controller's text shows at once.
    const std::optional<QString> error = downloads->errorMessage();
    if (error && !error->isEmpty()) {
        // Recorded before showing, so that presentError does not repeat the same text when the
        // download controller's notification brings it again.
        self->m_lastPresentedError = error;
        MessageBar::show(self, *error);
    }
}

ProfileDialog* ChatPage::profileDialog() const { return m_profile; }

// Kept for the next profile dialog and also passed to one that is already open.
void ChatPage::setThemeMode(AppThemeMode mode) {
    m_args.themeMode = mode;
    if (m_profile) m_profile->setThemeMode(mode);
}

// Opens the dialog with the account, voice and casting values as they are now. Its voice and
// casting callbacks hold the chat controller weakly, since they may be called after it has gone.
QCoro::Task<> ChatPage::showProfile() {
    const QPointer<ChatController> chat(m_args.controller);
    ProfileDialogArgs a;
    a.themeMode = m_args.themeMode;
    a.onThemeModeChanged = m_args.onThemeModeChanged;
    a.voice = chat ? chat->speechVoice() : QString();
    a.onVoiceChanged = [chat](QString voice) {
        if (chat) chat->setSpeechVoice(std::move(voice));
    };
    a.castingEnabled = chat && chat->castingEnabled();
    a.onCastingChanged = [chat](bool on) {
        if (chat) chat->setCastingEnabled(on);
    };
    a.displayName = m_args.displayName;
    a.avatarBytes = m_args.avatarBytes;
    a.avatarUrl = m_args.avatarUrl;
    a.onUpdateProfile = m_args.onUpdateProfile;
    a.onUpdatePassword = m_args.onUpdatePassword;
    a.onCheckVersion = m_args.onCheckVersion;
    a.onLogout = m_args.onLogout;
    a.memoryController = m_args.memoryController;
    auto* dialog = new ProfileDialog(std::move(a));
    m_profile = dialog;
    co_await showProfileDialog(this, dialog);
}

// Shows a message once, however many notifications repeat it. An empty optional clears the memory,
// so the same error can appear again after it has gone away. While the page is not shown nothing
// is recorded, which leaves the message to be presented later.
void ChatPage::presentError(const std::optional<QString>& message) {
    if (!message) {
        m_lastPresentedError.reset();
        return;
    }
    if (m_lastPresentedError == message || !shown()) return;
    m_lastPresentedError = message;
    const QString text = *message;
    // Shown on the next event-loop turn, outside the notification that reported it. The page may
    // have been hidden by then, hence the second check.
    QTimer::singleShot(0, this, [this, text] {
        if (!shown()) return;
        MessageBar::show(this, text);
    });
}

bool ChatPage::nearItsEnd() const {
    SmoothScrollPosition* position = m_scrollController->position();
    // Without a measured position the list counts as at its end, so a first answer is followed
    // from the start.
    if (!position || !position->hasPixels()) return true;
    return position->maxScrollExtent() - position->pixels() <= nearEnd;
}

// Recognises a list that was taken to its end and has not been moved up since, even when its
// content has grown. Marked at 500 with the end at 500, it still follows when the end grows to
// 700, though it is now 200 away; scrolled up to 460, it no longer does. A different position
// object does not count as followed.
bool ChatPage::following() const {
    SmoothScrollPosition* position = m_scrollController->position();
    return position && position == m_followed && position->hasPixels() &&
           position->pixels() >= m_followedAt;
}

void ChatPage::markFollowed() {
    SmoothScrollPosition* position = m_scrollController->position();
    m_followed = position;
    m_followedAt = position && position->hasPixels() ? position->pixels() : 0;
}

// Decides about scrolling before rebuild, while the offset still reflects what the user was
// looking at. A changed message count scrolls with animation from wherever the list is; a growing
// answer scrolls without one, and only if the list was near its end or following.
void ChatPage::onControllerChanged() {
    if (!shown()) return;
    ChatController& c = *m_args.controller;
    const int count = messageCount();
    const bool countChanged = count != m_lastMessageCount;
    const bool generating = c.isGenerating();
    const std::optional<QString> open = c.selectedSessionId();
    // The notification that ends the open conversation's answer adds its last parts (the action
    // row): followed like its chunks.
    const bool ended = !generating && m_generatingIn && m_generatingIn == open;
    const bool wanted = countChanged || ((generating || ended) && (nearItsEnd() || following()));
    m_lastMessageCount = count;
    m_generatingIn = generating ? open : std::nullopt;
    const QString signature = currentShellSignature();
    if (signature != m_shellSignature) {
        m_shellSignature = signature;
        rebuild();
    }
    presentError(c.errorMessage() ? c.errorMessage() : c.noticeMessage());
    if (wanted) scheduleScrollToBottom(countChanged);
}

// Rebuilds on each notification, since jobs and tasks are not part of the shell signature. Only
// the error of the controller behind the current destination is presented, and chat has none here
// because onControllerChanged handles it.
void ChatPage::onGenerationChanged() {
    if (!shown()) return;
    rebuild();
    std::optional<QString> text;
    switch (m_args.controller->destination()) {
        case AppDestination::imageEmployee:
        case AppDestination::videoEmployee:
            if (m_args.generationController) text = m_args.generationController->errorMessage();
            break;
        case AppDestination::musicEmployee:
            if (m_args.musicController) text = m_args.musicController->errorMessage();
            break;
        case AppDestination::pptEmployee:
            if (m_args.pptController) text = m_args.pptController->errorMessage();
            break;
        case AppDestination::projectDocument:
            if (m_args.projectController) text = m_args.projectController->errorMessage();
            break;
        case AppDestination::downloadManager:
            if (m_args.downloadController) text = m_args.downloadController->errorMessage();
            break;
        case AppDestination::chat:
            break;
    }
    presentError(text);
}

// Merges the requests of one event-loop turn into a single scroll. One animated request is enough
// to animate it: a new message (true) followed by a chunk (false) still glides.
void ChatPage::scheduleScrollToBottom(bool animate) {
    m_pendingAnimatedScroll = m_pendingAnimatedScroll || animate;
    if (m_scrollScheduled) return;
    m_scrollScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scrollScheduled = false;
        if (!shown()) return;
        const bool animated = std::exchange(m_pendingAnimatedScroll, false);
        scrollToBottom(animated);
    });
}

void ChatPage::scrollToBottom(bool animate) {
    SmoothScrollPosition* position = m_scrollController->position();
    if (!position || !position->hasPixels()) return;
    // The range as it is once the list has taken in every change.
    if (ChatMainArea* area = chatArea()) area->sync();
    // Delivers pending layout requests now, so that maxScrollExtent includes the new rows.
    // Repeating it lets nested layouts that ask for another pass settle, with a fixed bound.
    for (int i = 0; i < 3; ++i) QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!animate || MotionPreference::current().animationsDisabled()) {
        // A scroll still running would move the list again on its next frame, so it is stopped
        // before the jump.
        m_scroll->stop();
        m_scrollController->jumpTo(position->maxScrollExtent());
        markFollowed();
        return;
    }
    m_scroll->setValue(0);
    m_scrollFrom = position->pixels();
    // Marked at the start as well, so chunks that arrive during the animation find the list
    // following although it is still far from its end.
    markFollowed();
    QPointer<SmoothScrollPosition> at(position);
    QPointer<ChatPage> page(this);
    m_scroll->animateTo(1, scrollMs, standardCurve(), [at, page] {
        // The last step goes to the scroll bar's maximum, because the frame handler ignores values
        // once the animation has stopped. The list may have been replaced meanwhile, so its
        // position is held weakly.
        if (at && at->hasPixels() && at->area()) {
            if (auto* bar = at->area()->verticalScrollBar()) bar->setValue(bar->maximum());
        }
        if (page) page->markFollowed();
    });
}

bool ChatPage::isScrollAnimating() const { return m_scroll->isAnimating(); }

qreal ChatPage::columnWidth() const { return m_columnWidth->value(); }

qreal ChatPage::columnTarget() const { return m_columnTarget; }

bool ChatPage::overlayShown() const { return m_overlay->isVisible(); }

QWidget* ChatPage::workspace() const { return m_transition ? m_transition->child() : nullptr; }

ChatMainArea* ChatPage::chatArea() const { return qobject_cast<ChatMainArea*>(workspace()); }

// Creates the workspace for the current destination without a parent; updateMainArea hands it to
// the transition straight away. The download service is null when there is no download controller.
QWidget* ChatPage::buildMainArea() {
    ChatController* c = m_args.controller;
    std::function<void()> toggle = [c] { c->toggleSidebar(); };
    const AppDestination destination = c->destination();
    if (destination == AppDestination::chat) {
        FileDownloadService* downloads =
            m_args.downloadController ? &m_args.downloadController->downloadService() : nullptr;
        return new ChatMainArea(*c, downloads, m_scrollController, toggle, c->sidebarOpen(),
                                c->castingEnabled());
    }
    auto* standIn = new DestinationStandIn(destinationLabel(destination), toggle);
    standIn->setShell(c->sidebarOpen(), c->castingEnabled());
    return standIn;
}

// Replaces the workspace only when the destination changes. Otherwise it just passes on the
// sidebar and casting flags, so switching conversations keeps the chat area and its widgets.
void ChatPage::updateMainArea() {
    const ChatController& c = *m_args.controller;
    if (!m_transition || m_transition->destination() != c.destination()) {
        if (m_transition) {
            m_transition->hide();
            m_transition->deleteLater();  // its own event may be running
        }
        m_transition = new DestinationTransition(c.destination(), buildMainArea(), m_main);
        m_transition->setGeometry(m_main->rect());
        m_transition->show();
        return;
    }
    if (auto* area = qobject_cast<ChatMainArea*>(workspace()))
        area->setShell(c.sidebarOpen(), c.castingEnabled());
    else if (auto* standIn = qobject_cast<DestinationStandIn*>(workspace()))
        standIn->setShell(c.sidebarOpen(), c.castingEnabled());
}

void ChatPage::rebuild() {
    ++m_rebuilds;
    // Layout comes first: a new transition takes its size from m_main, which this call has just
    // placed.
    applyLayout(true);
    updateMainArea();
    Q_EMIT rebuilt();
}

void ChatPage::applyLayout(bool animate) {
    const ChatController& c = *m_args.controller;
    const bool casting = c.castingEnabled();
    const bool open = c.sidebarOpen();
    const bool wide = isWide();
    // The column has width only in a wide window with the sidebar open and no casting. A narrow
    // window uses the overlay instead, and casting hides both.
    m_columnTarget = wide && open && !casting ? sidebarWidth : 0;
    if (!animate || MotionPreference::current().animationsDisabled()) {
        m_columnWidth->setValue(m_columnTarget);
    } else if (m_columnWidth->value() != m_columnTarget &&
               (!m_columnWidth->isAnimating() || m_columnTarget != m_columnTargetRunning)) {
        m_columnTargetRunning = m_columnTarget;
        m_columnWidth->animateTo(m_columnTarget, columnMs, columnCurve());
    }
    const bool overlay = !wide && open && !casting;
    const int overlayWidth = std::min(width(), overlayMaxWidth);
    QWidget* host = overlay ? m_overlay : m_column;
    if (m_sidebar->parentWidget() != host) {
        // One sidebar moves between the column and the overlay, so its state survives the change.
        // Qt hides a widget when its parent changes, so it has to be shown again.
        m_sidebar->setParent(host);
        m_sidebar->show();
    }
    m_sidebar->update(sidebarValues(overlay ? overlayWidth : sidebarWidth));
    m_overlay->setVisible(overlay);
    m_castingExit->setVisible(casting);
    placeChildren();
}

// Places the children from the column's current width, and runs on each frame of its animation as
// well as from applyLayout. It only reads that width, so it does not start another animation.
void ChatPage::placeChildren() {
    const int column = qRound(m_columnWidth->value());
    m_column->setGeometry(0, 0, column, height());
    m_column->setVisible(column > 0);
    // The sidebar keeps its full width while the column is narrower and is clipped by it, so its
    // content is revealed instead of being squeezed on each frame.
    if (m_sidebar->parentWidget() == m_column) m_sidebar->setGeometry(0, 0, sidebarWidth, height());
    m_main->setGeometry(column, 0, std::max(0, width() - column), height());
    if (m_transition) m_transition->setGeometry(m_main->rect());
    m_overlay->setGeometry(rect());
    const int overlayWidth = std::min(width(), overlayMaxWidth);
    static_cast<Overlay*>(m_overlay)->sidebarWidth = overlayWidth;
    if (m_sidebar->parentWidget() == m_overlay)
        m_sidebar->setGeometry(0, 0, overlayWidth, height());
    // The scrim takes what the sidebar leaves free. In a window no wider than overlayMaxWidth that
    // is nothing, and its width is 0.
    m_scrim->setGeometry(overlayWidth, 0, std::max(0, width() - overlayWidth), height());
    // Stacking order: the overlay covers the workspace, and the exit button, raised last, stays
    // above both.
    m_overlay->raise();
    m_castingExit->move(width() - 16 - m_castingExit->width(), 10);
    m_castingExit->raise();
}

void ChatPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppThemeState::instance().palette().background);
}

void ChatPage::resizeEvent(QResizeEvent* event) {
    // Crossing 600 px changes the layout at once.
    const bool wasWide = event->oldSize().width() >= wideFrom;
    // The first resize has no valid old size and is laid out at once too. A resize from 700 to 650
    // px stays wide and lets a running slide continue, while one from 700 to 550 px sets the
    // column width directly.
    applyLayout(event->oldSize().isValid() && wasWide == isWide());
}

}  // namespace vorlane
