#include "app/VorlaneApp.h"

#include "app/RootScreens.h"
#include "core/assets/AppAssets.h"
#include "core/async/Spawn.h"
#include "core/network/AuthApi.h"
#include "core/network/BackendServices.h"
#include "core/widgets/DragScrolling.h"
#include "core/widgets/MessageBar.h"
#include "features/auth/presentation/AuthPage.h"
#include "features/chat/presentation/page/ChatPage.h"

#include <QEvent>
#include <QIcon>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

namespace vorlane {

namespace {

// The main window's account calls; the state may be gone by the time they run.
QCoro::Task<> updateProfileThrough(QPointer<VorlaneAppState> state, QString name,
                                   std::optional<QByteArray> picture) {
    if (!state) co_return;
    co_await state->updateProfile(std::move(name), std::move(picture));
}

QCoro::Task<> updatePasswordThrough(QPointer<VorlaneAppState> state, QString password,
                                    QString confirmation) {
    if (!state) co_return;
    co_await state->updatePassword(std::move(password), std::move(confirmation));
}

QCoro::Task<AppVersionDto> checkVersionThrough(QPointer<VorlaneAppState> state) {
    if (!state) co_return AppVersionDto{};
    AppVersionDto version = co_await state->checkVersion();
    co_return version;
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
    rebuild();
}

VorlaneApp::~VorlaneApp() {
    m_state->dispose();
    // Screens go before the controllers that they read.
    delete m_current;
    m_current = nullptr;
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
            QPointer<VorlaneApp> self(this);
            QPointer<VorlaneAppState> state(m_state.get());
            const PageControllers c = m_state->controllers().pageControllers();
            ChatPageArgs args;
            args.controller = c.chat;
            args.generationController = c.generation;
            args.memoryController = c.memory;
            args.musicController = c.music;
            args.pptController = c.ppt;
            args.projectController = c.projects;
            args.downloadController = c.downloads;
            args.themeMode = m_state->themeMode();
            args.onThemeModeChanged = [state](AppThemeMode mode) {
                if (state) state->setThemeMode(mode);
            };
            args.displayName = m_state->displayName();
            args.avatarBytes = m_state->avatarBytes();
            args.avatarUrl = m_state->avatarUrl();
            args.onUpdateProfile = [state](QString name, std::optional<QByteArray> picture) {
                return updateProfileThrough(state, std::move(name), std::move(picture));
            };
            args.onUpdatePassword = [state](QString password, QString confirmation) {
                return updatePasswordThrough(state, std::move(password), std::move(confirmation));
            };
            args.onCheckVersion = [state] { return checkVersionThrough(state); };
            args.onLogout = [self] {
                if (!self) return;
                spawn(self->m_state->logout(), [self](std::exception_ptr error) {
                    if (self)
                        MessageBar::show(self,
                                         failureMessage(error, QStringLiteral("退出登录失败")));
                });
            };
            return new ChatPage(std::move(args));
        }
    }
    return nullptr;
}

void VorlaneApp::rebuild() {
    const Screen next = screenFor(m_state->phase());
    if (m_currentScreen != next) {
        if (m_current) {
            m_current->hide();
            // The old screen may be the one whose coroutine is running now.
            m_current->deleteLater();
        }
        m_current = makeScreen(next);
        m_currentScreen = next;
        if (!m_iconFontRequested) m_current->installEventFilter(this);
        layout()->addWidget(m_current);
        m_current->show();
    }
    if (auto* page = qobject_cast<ChatPage*>(m_current)) {
        page->setAccount(m_state->displayName(), m_state->avatarBytes(), m_state->avatarUrl());
        page->setThemeMode(m_state->themeMode());
    }
    Q_EMIT rebuilt();
}

}  // namespace vorlane
