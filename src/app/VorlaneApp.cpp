#include "app/VorlaneApp.h"

#include "app/RootScreens.h"
#include "app/destinations/AppDestinations.h"
#include "app/shell/ChatPage.h"
#include "app/shell/Destination.h"
#include "core/async/Spawn.h"
#include "core/network/AuthApi.h"
#include "core/network/BackendServices.h"
#include "features/auth/presentation/AuthPage.h"
#include "features/profile/application/AccountController.h"
#include "ui/assets/AppAssets.h"
#include "ui/widgets/DragScrolling.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/ModalBarrier.h"

#include <QEvent>
#include <QIcon>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

namespace vorlane {

namespace {

// What floats over a screen goes with it: the dialogs opened from it (layers on the window)
// with their menus, and the screen's own menus and windows. A full-screen clip leaves full
// screen when its screen hides.
void closeLayersOf(QWidget* screen) {
    ModalBarrier::dismissAllOver(screen);
    for (QWidget* w : screen->findChildren<QWidget*>()) {
        if (w->isWindow() && w->isVisible()) w->hide();
    }
}

}  // namespace

QSize VorlaneApp::firstSize(const QSize& available) {
    const QSize wanted(1280, 800);
    if (!available.isValid() || available.isEmpty()) return wanted;
    return wanted.boundedTo(available);
}

VorlaneApp::VorlaneApp(VorlaneAppEnvironment environment, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("vorlane-app"));
    setWindowTitle(QStringLiteral("VorlaneAI"));
    QIcon icon;
    for (int size : {16, 32, 64, 128})
        icon.addPixmap(AppAssets::pixmap(QStringLiteral("assets/images/original/logo.png"),
                                         QSize(size, size)));
    setWindowIcon(icon);
    // The toolkit's own labels stay in English; the program's texts are Chinese literals.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A drag with any pointer scrolls every scroll area.
    DragScrolling::install();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_state = std::make_unique<VorlaneAppState>(std::move(environment));
    connect(m_state.get(), &VorlaneAppState::changed, this, &VorlaneApp::rebuild);
    connect(m_state.get(), &VorlaneAppState::notice, this,
            [this](const QString& text) { MessageBar::show(this, text); });
    AccountController& account = m_state->account();
    connect(&account, &AccountController::signOutRequested, this, [this] {
        QPointer<VorlaneApp> self(this);
        spawn(m_state->logout(), [self](std::exception_ptr error) {
            if (self) MessageBar::show(self, failureMessage(error, QStringLiteral("退出登录失败")));
        });
    });
    rebuild();
}

VorlaneApp::~VorlaneApp() {
    m_state->dispose();
    // Screens (also one waiting for its deferred deletion) go before the destinations and the
    // controllers that they read.
    m_current = nullptr;
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    m_destinations.reset();
    m_state.reset();
}

VorlaneApp::Screen VorlaneApp::screenFor(VorlaneAppState::Phase phase) {
    switch (phase) {
        case VorlaneAppState::Phase::unconfigured:
            return Screen::unavailable;
        case VorlaneAppState::Phase::restoring:
            return Screen::restoring;
        case VorlaneAppState::Phase::signedOut:
            return Screen::signIn;
        case VorlaneAppState::Phase::signedIn:
            return Screen::signedIn;
    }
    return Screen::signIn;
}

bool VorlaneApp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && !m_iconFontRequested) {
        // The icon font is only needed by later screens: load it once the first frame is drawn.
        m_iconFontRequested = true;
        watched->removeEventFilter(this);
        QTimer::singleShot(0, this, [] { AppAssets::loadIconFont(); });
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* VorlaneApp::makeScreen(Screen screen) {
    switch (screen) {
        case Screen::unavailable:
            return new UnavailableScreen;
        case Screen::restoring:
            return new RestoringScreen;
        case Screen::signIn: {
            QPointer<VorlaneAppState> state(m_state.get());
            AuthPage::OnAuthenticated onAuthenticated = [state](AccountProfileDto profile) {
                return VorlaneAppState::acceptThrough(state, std::move(profile));
            };
            return new AuthPage(&m_state->services()->auth(), std::move(onAuthenticated));
        }
        case Screen::signedIn: {
            AppControllers& c = m_state->controllers();
            if (!m_destinations) m_destinations = makeAppDestinations(c);
            ChatPageArgs args;
            args.controller = &c.chat();
            args.destinations = m_destinations.get();
            args.projectController = &c.projects();
            args.memoryController = &c.memory();
            args.account = &m_state->account();
            return new ChatPage(std::move(args));
        }
    }
    return nullptr;
}

void VorlaneApp::rebuild() {
    const Screen next = screenFor(m_state->phase());
    // Nothing of the signed-in session stays on the screen after it.
    if (m_currentScreen == Screen::signedIn && next != Screen::signedIn) MessageBar::hide(this);
    if (m_currentScreen != next) {
        if (m_current) {
            closeLayersOf(m_current);
            m_current->hide();
            // The old screen may be the one whose coroutine is running now.
            m_current->deleteLater();
        }
        m_current = makeScreen(next);
        ModalBarrier::markScreen(m_current);
        m_currentScreen = next;
        if (!m_iconFontRequested) m_current->installEventFilter(this);
        layout()->addWidget(m_current);
        m_current->show();
    }
    Q_EMIT rebuilt();
}

}  // namespace vorlane
