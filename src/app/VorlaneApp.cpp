#include "app/VorlaneApp.h"

#include "app/FeatureControllers.h"
#include "app/RootScreens.h"
#include "core/network/AccessTokenStore.h"
#include "core/network/ApiClient.h"
#include "core/network/ApiException.h"
#include "core/network/AuthApi.h"
#include "core/network/BackendServices.h"
#include "core/network/FileApi.h"
#include "core/network/VersionApi.h"
#include "core/text/Text.h"
#include "core/widgets/DragScrolling.h"
#include "features/auth/presentation/AuthPage.h"
#include "features/chat/application/ChatController.h"
#include "features/chat/data/ApiChatRepository.h"
#include "features/chat/data/MockChatRepository.h"

#include "core/assets/AppAssets.h"

#include <QEvent>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

#ifndef VORLANE_BUILD_NUMBER
#define VORLANE_BUILD_NUMBER "1"
#endif

namespace vorlane {

namespace {

// The avatar's address, none when it is blank or no address at all.
std::optional<QString> avatarAddress(const BackendServices* services, const QString& avatar) {
    if (!services) return std::nullopt;
    try {
        const QString url = services->client().config().resolveMediaUrl(avatar);
        if (url.isEmpty()) return std::nullopt;
        return url;
    } catch (const FormatException&) {
        return std::nullopt;
    }
}

}  // namespace

VorlaneApp::VorlaneApp(VorlaneAppEnvironment environment, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("vorlane-app"));
    setWindowTitle(QStringLiteral("VorlaneAI"));
    // The toolkit's own labels stay in English; the program's texts are Chinese literals.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A drag with any pointer scrolls every scroll area.
    DragScrolling::install();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_buildNumber = environment.buildNumber ? environment.buildNumber
                                            : [] { return QStringLiteral(VORLANE_BUILD_NUMBER); };
    const BackendConfig config = environment.config.value_or(BackendConfig::fromBuild());
    std::shared_ptr<ChatRepository> repository;
    if (config.isApplicationConfigured()) {
        auto persistence = environment.tokenPersistence ? environment.tokenPersistence()
                                                        : std::unique_ptr<AccessTokenPersistence>();
        m_services = new BackendServices(config, std::move(persistence), this);
        repository = std::make_shared<ApiChatRepository>(*m_services);
    } else {
        repository = std::make_shared<MockChatRepository>();
        m_restoring = false;
        m_unconfigured = true;
    }
    m_controllers = environment.controllers ? environment.controllers(m_services.data(), repository)
                                            : makeFeatureControllers(m_services.data(), repository);

    if (m_services) {
        QPointer<VorlaneApp> self(this);
        m_tokenSubscription =
            m_services->tokenStore().changes().listen([self](const bool& signedIn) {
                if (!self) return;
                if (signedIn) {
                    self->m_sessionEnded = false;
                } else if (!self->m_sessionEnded) {
                    // A sign-out whose session was ended already (by logout) is not ended twice.
                    self->handleSessionEnded();
                }
            });
        restoreSession();
    }
    rebuild();
}

VorlaneApp::~VorlaneApp() {
    m_controllers->dispose();
    m_tokenSubscription.cancel();
    if (m_services) m_services->dispose();
    // Screens go before the controllers that they read.
    delete m_current;
    m_current = nullptr;
    m_controllers.reset();
}

VorlaneApp::Screen VorlaneApp::screen() const {
    if (m_unconfigured) return Screen::unavailable;
    if (m_restoring) return Screen::restoring;
    if (m_signedIn) return Screen::signedIn;
    return Screen::signIn;
}

QCoro::Task<> VorlaneApp::restoreSession() {
    QPointer<VorlaneApp> self(this);
    QPointer<BackendServices> services = m_services;
    try {
        co_await services->tokenStore().restore();
        if (!self || !services) co_return;
        if (services->tokenStore().token()) {
            const AccountProfileDto profile = co_await services->auth().currentUser();
            if (!self) co_return;
            try {
                co_await acceptProfile(profile);
            } catch (...) {
                // The sign-in page shows instead.
            }
        }
    } catch (...) {
        // A stored sign-in that cannot be used leaves the user signed out.
    }
    if (!self) co_return;
    m_restoring = false;
    rebuild();
}

QCoro::Task<> VorlaneApp::acceptThrough(QPointer<VorlaneApp> self, AccountProfileDto profile) {
    if (self) co_await self->acceptProfile(std::move(profile));
}

QCoro::Task<> VorlaneApp::acceptProfile(AccountProfileDto profile) {
    QPointer<VorlaneApp> self(this);
    const quint64 epoch = m_sessionEpoch;
    co_await m_controllers->loadAdvisors();
    if (!self) co_return;
    std::vector<QCoro::Task<>> loads = m_controllers->startFirstLoads();
    std::exception_ptr failure;
    for (auto& load : loads) {
        try {
            co_await std::move(load);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        if (!self) co_return;
    }
    if (failure) std::rethrow_exception(failure);
    // A session that ended meanwhile (a rejected token, a sign-out) is not brought back.
    if (epoch != m_sessionEpoch || (m_services && !m_services->tokenStore().token())) co_return;
    m_displayName = profile.displayName();
    m_avatarUrl = avatarAddress(m_services, profile.avatar);
    m_profile = std::move(profile);
    m_signedIn = true;
    m_restoring = false;
    rebuild();
}

void VorlaneApp::handleSessionEnded() {
    ++m_sessionEpoch;
    m_sessionEnded = true;
    m_controllers->clearRemoteState();
    m_signedIn = false;
    m_profile.reset();
    m_displayName = QStringLiteral("Vorlane用户");
    m_avatarBytes.reset();
    m_avatarUrl.reset();
    rebuild();
}

QCoro::Task<> VorlaneApp::logout() {
    QPointer<VorlaneApp> self(this);
    if (m_services) co_await m_services->auth().logout();
    // With a token held, its signed-out event has ended the session already.
    if (self && m_signedIn) handleSessionEnded();
}

BackendServices* VorlaneApp::configuredServices() const {
    if (!m_services) throw StateException(QStringLiteral("Backend services are not configured."));
    return m_services;
}

QCoro::Task<> VorlaneApp::updateProfile(QString name, std::optional<QByteArray> avatarBytes) {
    QPointer<VorlaneApp> self(this);
    QPointer<BackendServices> services = configuredServices();
    const std::optional<AccountProfileDto> current = m_profile;
    QString avatar = current ? current->avatar : QString();
    if (avatarBytes) {
        const QString userId = current ? current->userId : QStringLiteral("user");
        avatar = co_await services->files().uploadAvatar(
            *avatarBytes, QStringLiteral("avatar-") + userId + QStringLiteral(".png"));
        if (!self || !services) co_return;
    }
    const QString accountName = current && !current->name.isEmpty() ? current->name : name;
    co_await services->auth().updateInfo(avatar, accountName, name);
    if (!self || !services) co_return;
    AccountProfileDto fresh = co_await services->auth().currentUser();
    if (!self || !services) co_return;
    m_displayName = fresh.displayName();
    m_avatarBytes = avatarBytes;
    m_avatarUrl = avatarAddress(services, fresh.avatar);
    m_profile = std::move(fresh);
    rebuild();
}

QCoro::Task<> VorlaneApp::updatePassword(QString password, QString confirmation) {
    QPointer<BackendServices> services = configuredServices();
    co_await services->auth().updatePassword(std::move(confirmation), std::move(password));
}

QCoro::Task<AppVersionDto> VorlaneApp::checkVersion() {
    QPointer<BackendServices> services = configuredServices();
    const qint64 versionCode = text::parseDecimalInt(m_buildNumber()).value_or(1);
    co_return co_await services->versions().check(versionCode);
}

void VorlaneApp::setThemeMode(AppThemeMode mode) {
    m_themeMode = mode;
    AppThemeState::instance().setMode(mode);
    rebuild();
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
            QPointer<VorlaneApp> self(this);
            AuthPage::OnAuthenticated onAuthenticated = [self](AccountProfileDto profile) {
                return acceptThrough(self, std::move(profile));
            };
            return new AuthPage(&m_services->auth(), std::move(onAuthenticated));
        }
        case Screen::signedIn: {
            auto* page = new SignedInPage;
            connect(page, &SignedInPage::signOutRequested, this, [this] { logout(); });
            return page;
        }
    }
    return nullptr;
}

void VorlaneApp::rebuild() {
    const Screen next = screen();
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
    if (auto* page = qobject_cast<SignedInPage*>(m_current)) page->setDisplayName(m_displayName);
    Q_EMIT rebuilt();
}

}  // namespace vorlane
