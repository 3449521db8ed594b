/*
 * Lays out the signed-in window and keeps it in step with the chat controller's shell state. Shell
 * signals mark a ViewSync dirty; syncShell then either rebuilds layout and page or just refreshes
 * the roster. One ChatSidebar moves between the wide column and the narrow overlay, and
 * placeChildren sets the geometry on each resize, layout change and animation step. Destination
 * texts take another path, through speak and presentError to the message bar. The controller and
 * the destinations must outlive the page, because its destructor still uses both.
 */
#include "app/shell/ChatPage.h"

#include "app/shell/Destination.h"
#include "app/shell/DestinationTransition.h"
#include "app/shell/sidebar/ChatSidebar.h"
#include "core/async/Spawn.h"
#include "core/errors/VorlaneError.h"
#include "features/chat/application/ChatController.h"
#include "features/chat/presentation/page/ChatMainArea.h"
#include "features/memory/presentation/MemoryManagementView.h"
#include "features/profile/application/AccountController.h"
#include "features/profile/presentation/ProfileDialog.h"
#include "media/HeapTrim.h"
#include "ui/animation/AnimatedValue.h"
#include "ui/animation/FramePacer.h"
#include "ui/animation/MotionPreference.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/ModalBarrier.h"
#include "ui/widgets/SmoothScrollController.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"
#include "ui/widgets/ViewSync.h"

#include <QApplication>
#include <QEasingCurve>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include <utility>

namespace vorlane {

namespace {

QEasingCurve columnCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // A spline easing curve must end at (1, 1), so this single segment covers the whole run.
    curve.addCubicBezierSegment(QPointF(0.2, 0.8), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
    return curve;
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
        // fromRgba reads the alpha first: 0x8C is 140 of 255, about 55% black, so the page stays
        // visible underneath.
        p.fillRect(rect(), QColor::fromRgba(0x8C000000));
        // The raised sidebar's shadow falls on the scrim's left edge.
        QLinearGradient shade(0, 0, 14, 0);
        shade.setColorAt(0, QColor::fromRgba(0x40000000));
        shade.setColorAt(1, QColor::fromRgba(0x00000000));
        p.fillRect(QRect(0, 0, 14, height()), shade);
    }
    // QWidget ignores a press by default and would pass it on to the overlay; accepting it ends it
    // here.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The tap counts on release, so dragging off the scrim before letting go cancels it.
        if (rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// The overlay's ground: the background colour under the sidebar.
class Overlay : public QWidget {
public:
    using QWidget::QWidget;
    // placeChildren sets this along with the scrim's left edge, so the painted ground and the
    // scrim meet without a gap.
    int sidebarWidth = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(0, 0, sidebarWidth, height()),
                   AppThemeState::instance().palette().background);
    }
};

}  // namespace

CastingExitButton::CastingExitButton(QWidget* parent) : KitPressable(parent) {
    setObjectName(QStringLiteral("casting-mode-exit"));
    setToolTip(QStringLiteral("退出投屏模式"));
    setAccessibleName(QStringLiteral("退出投屏模式"));
    setRadius(10);
    setHitsShapeOnly(true);
    setFixedSize(sizeHint());
}

// In the 40 x 40 widget this gives a 36 x 36 square at (2, 1), leaving 2 px at each side and 3 px
// below for the shadow.
QRectF CastingExitButton::square() const { return QRectF(rect()).adjusted(2, 1, -2, -3); }

QPainterPath CastingExitButton::overlayShape() const {
    QPainterPath shape;
    shape.addRoundedRect(square(), radius(), radius());
    return shape;
}

void CastingExitButton::paintBackground(QPainter& p, const KitControlState&) {
    const AppPalette& palette = AppPalette::of(this);
    const QRectF box = square();
    // Elevation 2: a soft shadow below the square.
    p.setPen(Qt::NoPen);
    // Three stacked layers, the widest and faintest first: i = 3 has alpha 10, sits 2.1 px lower
    // and is 1.2 px wider on each side; i = 1 has alpha 30. The largest offsets still fit the
    // margins that square() leaves.
    for (int i = 3; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 10 * (4 - i)));
        p.drawRoundedRect(box.translated(0, i * 0.7).adjusted(-i * 0.4, 0, i * 0.4, 0), radius(),
                          radius());
    }
    p.setBrush(palette.surface);
    p.drawRoundedRect(box, radius(), radius());
}

void CastingExitButton::paintContent(QPainter& p, const KitControlState&) {
    const AppPalette& palette = AppPalette::of(this);
    const QRectF box = square();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(palette.border, 1));
    p.drawRoundedRect(box, radius(), radius());
    // A screen with cast waves at its lower left (a 24-unit drawing in 20 px).
    p.save();
    // Translate comes before scale, so the 10 px offset is in widget pixels and centres the 20 px
    // icon. The pen scales too: 2 units become about 1.7 px.
    p.translate(box.center() - QPointF(10, 10));
    p.scale(20.0 / 24, 20.0 / 24);
    p.setPen(QPen(palette.accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath screen;
    screen.moveTo(2, 8);
    screen.lineTo(2, 6);
    // Angles run counter-clockwise from three o'clock, so the start at 180 with a sweep of -90
    // goes clockwise from the left edge to the top, rounding the corner.
    screen.arcTo(QRectF(2, 4, 4, 4), 180, -90);
    screen.lineTo(20, 4);
    screen.arcTo(QRectF(18, 4, 4, 4), 90, -90);
    screen.lineTo(22, 18);
    screen.arcTo(QRectF(18, 16, 4, 4), 0, -90);
    screen.lineTo(14, 20);
    p.drawPath(screen);
    // drawArc counts in sixteenths of a degree, unlike arcTo above. Both waves are quarter circles
    // around (2, 21), with radii 9 and 5.
    p.drawArc(QRectF(-7, 12, 18, 18), 0, 90 * 16);
    p.drawArc(QRectF(-3, 16, 10, 10), 0, 90 * 16);
    // With the round cap a single point paints as a dot as wide as the pen.
    p.drawPoint(QPointF(2.2, 20));
    p.restore();
}

ChatPage::ChatPage(ChatPageArgs args, QWidget* parent)
    : Themed<QWidget>(parent),
      m_args(std::move(args)),
      m_scrollController(new SmoothScrollController(0, this)),
      m_column(new QWidget(this)),
      m_columnWidth(new AnimatedValue(0, this)),
      m_main(new QWidget(this)),
      m_overlay(new Overlay(this)),
      m_scrim(nullptr),
      m_castingExit(new CastingExitButton(this)) {
    setObjectName(QStringLiteral("chat-page"));
    // It fills all of itself: the window's background under it is never painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The signed-in screen: its dialogs go with it.
    ModalBarrier::markScreen(this);
    m_column->setObjectName(QStringLiteral("sidebar-column"));
    m_main->setObjectName(QStringLiteral("chat-page-main"));
    m_overlay->setObjectName(QStringLiteral("sidebar-overlay"));
    m_overlay->hide();
    // Created here and not in the initialiser list's first pass, with the overlay as parent, so it
    // shows and hides with the overlay.
    m_scrim = new Scrim(
        [this] {
            if (shown()) m_args.controller->shell().toggleSidebar();
        },
        m_overlay);
    connect(m_castingExit, &QAbstractButton::clicked, this, [this] {
        if (shown()) m_args.controller->shell().setCastingEnabled(false);
    });
    // Each animation step places the children again, so the main area follows the moving column
    // edge.
    connect(m_columnWidth, &AnimatedValue::valueChanged, this, &ChatPage::placeChildren);

    m_sidebar = new ChatSidebar(sidebarValues(sidebarWidth), m_column);

    ChatController& c = *m_args.controller;
    // The shell follows the window's part of the chat controller once per turn, and the roster
    // for the sidebar; the pages follow their controllers themselves.
    m_shellSync = std::make_unique<ViewSync>(this, [this] { syncShell(); });
    connect(m_args.account, &AccountController::accountChanged, this, &ChatPage::onAccountChanged);
    connect(m_args.account, &AccountController::themeModeChanged, this, [this](AppThemeMode mode) {
        if (m_profile) m_profile->setThemeMode(mode);
    });
    // This only marks the sync, so several shell signals in one turn lead to one syncShell call.
    const auto dirty = [this] {
        if (shown()) m_shellSync->markDirty();
    };
    connect(&c.shell(), &ChatShell::placeChanged, this, dirty);
    connect(&c.shell(), &ChatShell::selectionChanged, this, dirty);
    for (const std::unique_ptr<Destination>& d : m_args.destinations->all()) {
        Destination* destination = d.get();
        // A text from a destination that is not on screen is left unshown here unless that
        // destination speaks everywhere.
        connect(destination, &Destination::messageChanged, this, [this, destination] {
            if (shown() && (destination == current() || destination->speaksEverywhere()))
                speak(destination);
        });
    }

    // The first rebuild finds no transition and so creates the first workspace page.
    rebuild();
    // rebuild lays out with animation, which would slide the column open from 0; this second pass
    // sets the final width at once.
    applyLayout(false);
    // Texts set before the connections above existed have raised no signal here, so they are
    // picked up once.
    for (const std::unique_ptr<Destination>& d : m_args.destinations->all()) {
        if (d->speaksEverywhere() || d.get() == current()) speak(d.get());
    }
}

// Forgetting the last text first lets a newly set message appear even when its words are the same.
// With a serial of 0 an unchanged text stays suppressed by presentError. A destination without a
// text clears the memory as well.
void ChatPage::speak(Destination* destination) {
    const std::optional<QString> text = destination->message();
    // A new setting shows, also of the text shown last.
    if (text && destination->messageSerial() != 0) m_lastPresentedError.reset();
    presentError(text);
    if (text) destination->messageShown();
}

ChatPage::~ChatPage() {
    // From here shown() is false, so callbacks that still arrive during teardown do nothing.
    m_disposing = true;
    // Listeners go with the page's connections; the workspace goes before the scroll controller.
    disconnect(m_args.controller, nullptr, this, nullptr);
    for (const std::unique_ptr<Destination>& d : m_args.destinations->all())
        disconnect(d.get(), nullptr, this, nullptr);
    // Left to the QObject parent, the scroll controller, created first, would go before the
    // workspace that was handed it.
    delete m_transition;
    m_transition = nullptr;
}

// The sidebar and an open account dialog hold their own account values, so both get the change;
// m_profile turns null once the dialog is destroyed.
void ChatPage::onAccountChanged() {
    const AccountController& a = *m_args.account;
    m_sidebar->setAccount(a.displayName(), a.avatarBytes(), a.avatarUrl());
    if (m_profile) m_profile->setAccount(a.displayName(), a.avatarBytes(), a.avatarUrl());
}

// Null when no destination is registered for the shell's id; callers that use the result directly
// check for that.
Destination* ChatPage::current() const {
    return m_args.destinations->find(m_args.controller->shell().destination());
}

QList<SidebarHistoryEntry> ChatPage::historyEntries() const {
    Destination* d = current();
    return d ? d->historyEntries() : QList<SidebarHistoryEntry>();
}

ChatSidebarValues ChatPage::sidebarValues(qreal width) {
    ChatController* c = m_args.controller;
    // The sidebar keeps these callbacks, so they reach the page through a guarded pointer that
    // turns null with it.
    QPointer<ChatPage> self(this);
    ChatSidebarValues v;
    v.width = width;
    v.selectedAdvisorIndex = c->shell().selectedAdvisorIndex();
    v.advisors = c->shell().advisors();
    v.onSelectAdvisor = [c](int index) { c->shell().selectAdvisor(index); };
    v.destination = c->shell().destination();
    v.onSelectDestination = [self](AppDestination d) {
        if (self) self->selectDestination(d);
    };
    v.onToggleSidebar = [c] { c->shell().toggleSidebar(); };
    v.onOpenProfile = [self] {
        if (self) spawn(self->showProfile());
    };
    v.destinations = m_args.destinations;
    v.history = current();
    v.projectController = m_args.projectController;
    v.onExportHistory = [self](QString id) {
        if (self) spawn(self->exportHistory(std::move(id)));
    };
    v.displayName = m_args.account->displayName();
    v.avatarBytes = m_args.account->avatarBytes();
    v.avatarUrl = m_args.account->avatarUrl();
    return v;
}

// The shell switches first, so enter() runs with its destination already selected. enter() also
// runs when the current destination is chosen again, while updateMainArea keeps the page in that
// case.
void ChatPage::selectDestination(AppDestination destination) {
    m_args.controller->shell().selectDestination(destination);
    if (Destination* d = m_args.destinations->find(destination)) d->enter();
}

// The id is taken by value because the coroutine may suspend, and a reference could dangle by
// then. The destination is looked up once, so switching during the export doesn't redirect it.
QCoro::Task<> ChatPage::exportHistory(QString id) {
    Destination* d = current();
    if (!d || !d->exportsHistory()) co_return;
    co_await d->exportHistory(std::move(id), this);
}

ProfileDialog* ChatPage::profileDialog() const { return m_profile; }

QCoro::Task<> ChatPage::showProfile() {
    const QPointer<ChatController> chat(m_args.controller);
    const QPointer<AccountController> account(m_args.account);
    ProfileDialogArgs a;
    a.themeMode = account->themeMode();
    a.onThemeModeChanged = [account](AppThemeMode mode) {
        if (account) account->setThemeMode(mode);
    };
    a.voice = chat ? chat->shell().speechVoice() : QString();
    a.onVoiceChanged = [chat](QString voice) {
        if (chat) chat->shell().setSpeechVoice(std::move(voice));
    };
    a.castingEnabled = chat && chat->shell().castingEnabled();
    a.onCastingChanged = [chat](bool on) {
        if (chat) chat->shell().setCastingEnabled(on);
    };
    a.displayName = account->displayName();
    a.avatarBytes = account->avatarBytes();
    a.avatarUrl = account->avatarUrl();
    a.onUpdateProfile = [account](QString name,
                                  std::optional<QByteArray> picture) -> QCoro::Task<> {
        // An awaited operation reports a vanished account as an exception, so the caller sees a
        // failure and not a silent success; the plain setters simply do nothing.
        if (!account) throw StateException(QStringLiteral("The account is gone."));
        co_await account->updateProfile(std::move(name), std::move(picture));
    };
    a.onUpdatePassword = [account](QString password, QString confirmation) -> QCoro::Task<> {
        if (!account) throw StateException(QStringLiteral("The account is gone."));
        co_await account->updatePassword(std::move(password), std::move(confirmation));
    };
    a.onCheckVersion = [account]() -> QCoro::Task<AppVersionDto> {
        if (!account) throw StateException(QStringLiteral("The account is gone."));
        co_return co_await account->checkVersion();
    };
    a.onLogout = [account] {
        if (account) account->signOut();
    };
    MemoryController* memory = m_args.memoryController;
    // The memory page is optional: without a controller the factory stays empty. The view is built
    // when the dialog calls the factory.
    if (memory) a.memoryPage = [memory] { return new MemoryManagementView(memory); };
    auto* dialog = new ProfileDialog(std::move(a));
    // Stored before the await, so account and theme changes that arrive while the dialog is open
    // reach it.
    m_profile = dialog;
    co_await showProfileDialog(this, dialog);
}

void ChatPage::presentError(const std::optional<QString>& message) {
    if (!message) {
        m_lastPresentedError.reset();
        return;
    }
    if (m_lastPresentedError == message || !shown()) return;
    // Recorded before the timer fires, so a second call with the same text in this turn queues
    // nothing.
    m_lastPresentedError = message;
    const QString text = *message;
    // The text is copied for the later turn, and with the page as context object the timer call is
    // dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this, text] {
        // A window that shows another screen by now shows nothing of this one; a bar that
        // shows the text already is not shown again.
        if (!shown() || !isVisible()) return;
        if (MessageBar* bar = MessageBar::of(this); bar && bar->isVisible() && bar->text() == text)
            return;
        MessageBar::show(this, text);
    });
}

void ChatPage::syncShell() {
    if (!shown()) return;
    const ChatController& c = *m_args.controller;
    // The m_shown values are what rebuild last applied. Only a changed destination, sidebar or
    // casting flag needs a rebuild; a roster or selection change updates the sidebar alone.
    const bool switched = m_shownDestination != c.shell().destination();
    if (switched || m_shownOpen != c.shell().sidebarOpen() ||
        m_shownCasting != c.shell().castingEnabled()) {
        rebuild();
    } else {
        m_sidebar->setAdvisors(c.shell().advisors(), c.shell().selectedAdvisorIndex());
    }
    // A destination's text shows when its controller sets it, not again when it is entered.
}

qreal ChatPage::columnWidth() const { return m_columnWidth->value(); }

qreal ChatPage::columnTarget() const { return m_columnTarget; }

bool ChatPage::overlayShown() const { return m_overlay->isVisible(); }

QWidget* ChatPage::workspace() const { return m_transition ? m_transition->child() : nullptr; }

// Null whenever the current workspace is not the chat's page.
ChatMainArea* ChatPage::chatArea() const { return qobject_cast<ChatMainArea*>(workspace()); }

// The flags are a snapshot for a new page; later changes reach it through setShell in
// updateMainArea.
PageShell ChatPage::pageShell() {
    ChatController* c = m_args.controller;
    PageShell shell;
    shell.sidebarOpen = c->shell().sidebarOpen();
    shell.casting = c->shell().castingEnabled();
    shell.toggleSidebar = [c] { c->shell().toggleSidebar(); };
    shell.scrollController = m_scrollController;
    return shell;
}

// Replaces the workspace when the destination differs from the one the transition was made for;
// otherwise the page stays, with its state, and just receives the new flags.
void ChatPage::updateMainArea() {
    const ChatController& c = *m_args.controller;
    Destination* d = current();
    if (!m_transition || m_transition->destination() != c.shell().destination()) {
        if (m_transition) {
            // Hidden at once, because deleteLater leaves it alive until control returns to the
            // event loop.
            m_transition->hide();
            m_transition->deleteLater();  // its own event may be running
            // What the page held goes back to the system once it is gone.
            returnFreeHeapSoon();
        }
        QWidget* page = d ? d->createPage(pageShell()) : new QWidget;
        m_transition = new DestinationTransition(c.shell().destination(), page, m_main);
        m_transition->setGeometry(m_main->rect());
        // A child added to a parent that is already visible stays hidden until it is shown.
        m_transition->show();
        return;
    }
    // The blank widget used when no destination was found fails this cast and is left alone.
    if (auto* page = qobject_cast<WorkspacePage*>(workspace()))
        page->setShell(c.shell().sidebarOpen(), c.shell().castingEnabled());
}

void ChatPage::rebuild() {
    ++m_rebuilds;
    const ChatController& c = *m_args.controller;
    // The applied state is stored before anything else, so the next syncShell compares against it.
    m_shownDestination = c.shell().destination();
    m_shownOpen = c.shell().sidebarOpen();
    m_shownCasting = c.shell().castingEnabled();
    // Layout comes before the page, so a new workspace takes its size from an up-to-date main
    // area.
    applyLayout(true);
    updateMainArea();
    Q_EMIT rebuilt();
}

void ChatPage::applyLayout(bool animate) {
    const ChatController& c = *m_args.controller;
    const bool casting = c.shell().castingEnabled();
    const bool open = c.shell().sidebarOpen();
    const bool wide = isWide();
    // A 1000 px window with the sidebar open gives 304; closing it, casting or a 500 px window
    // gives 0.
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
    // The narrow overlay starts fresh each time it opens.
    if (overlay && !m_overlay->isVisible()) m_sidebar->resetViewState();
    QWidget* host = overlay ? m_overlay : m_column;
    // setParent hides a widget, so the sidebar has to be shown again after the move.
    if (m_sidebar->parentWidget() != host) {
        m_sidebar->setParent(host);
        m_sidebar->show();
    }
    m_sidebar->setWidth(overlay ? overlayWidth : sidebarWidth);
    m_sidebar->setAdvisors(c.shell().advisors(), c.shell().selectedAdvisorIndex());
    m_sidebar->setDestination(c.shell().destination());
    m_sidebar->setHistory(current());
    m_overlay->setVisible(overlay);
    m_castingExit->setVisible(casting);
    // Called even if the column width did not change, since the host or the window size may have.
    placeChildren();
}

void ChatPage::placeChildren() {
    // Halfway through opening in a 1000 px window, 152 puts the main area at x = 152 with a width
    // of 848, while the sidebar keeps its 304 px and is cut off by the column.
    const int column = qRound(m_columnWidth->value());
    m_column->setGeometry(0, 0, column, height());
    m_column->setVisible(column > 0);
    if (m_sidebar->parentWidget() == m_column) m_sidebar->setGeometry(0, 0, sidebarWidth, height());
    m_main->setGeometry(column, 0, std::max(0, width() - column), height());
    if (m_transition) m_transition->setGeometry(m_main->rect());
    m_overlay->setGeometry(rect());
    const int overlayWidth = std::min(width(), overlayMaxWidth);
    static_cast<Overlay*>(m_overlay)->sidebarWidth = overlayWidth;
    if (m_sidebar->parentWidget() == m_overlay)
        m_sidebar->setGeometry(0, 0, overlayWidth, height());
    // A 500 px window leaves 140 px of scrim beside the 360 px sidebar; at 360 px or less the
    // sidebar fills the window and no scrim remains to tap.
    m_scrim->setGeometry(overlayWidth, 0, std::max(0, width() - overlayWidth), height());
    // Stacking order matters: the overlay must cover the column and main area, and the exit button
    // must lie above both.
    m_overlay->raise();
    m_castingExit->move(width() - 16 - m_castingExit->width(), 10);
    m_castingExit->raise();
}

void ChatPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // WA_OpaquePaintEvent promises that every pixel is painted, so the fill must cover the whole
    // rect.
    p.fillRect(rect(), AppThemeState::instance().palette().background);
}

void ChatPage::showEvent(QShowEvent* event) {
    Themed<QWidget>::showEvent(event);
    // The window paints at most once per frame, however fast answers stream in.
    FramePacer::install(window());
}

void ChatPage::resizeEvent(QResizeEvent* event) {
    // Crossing 600 px changes the layout at once.
    const bool wasWide = event->oldSize().width() >= wideFrom;
    // The first resize has no valid old size and takes its layout without animation, as does a
    // crossing such as 640 to 560.
    applyLayout(event->oldSize().isValid() && wasWide == isWide());
}

}  // namespace vorlane
