#include "app/VorlaneAppState.h"

#include "app/AppControllers.h"
#include "core/async/Spawn.h"
#include "core/errors/VorlaneError.h"
#include "core/network/AccessTokenStore.h"
#include "core/network/ApiClient.h"
#include "core/network/AuthApi.h"
#include "core/network/BackendServices.h"
#include "core/network/FileApi.h"
#include "core/network/VersionApi.h"
#include "core/text/Text.h"
#include "features/chat/data/ApiChatRepository.h"
#include "features/chat/data/MockChatRepository.h"
#include "features/profile/application/AccountController.h"
#include "features/profile/data/ApiAccountRepository.h"
#include "features/profile/data/DemoAccountRepository.h"
#include "ui/theme/AppThemeState.h"
#include "ui/widgets/PictureLoader.h"

#include <algorithm>
#include <exception>

#ifndef VORLANE_BUILD_NUMBER
#define VORLANE_BUILD_NUMBER "1"
#endif

namespace vorlane {

namespace {

[[noreturn]] void throwSessionEnded() {
    throw StateException(QStringLiteral("The session ended before the sign-in was complete."));
}

// The shared picture loader gives up this root's pipeline (and its cached pictures).
void releasePictures(const BackendServices* services) {
    PictureLoader& pictures = PictureLoader::shared();
    if (services && pictures.client() == &services->client()) pictures.setClient(nullptr);
}

}  // namespace

VorlaneAppState::VorlaneAppState(VorlaneAppEnvironment environment, QObject* parent)
    : QObject(parent) {
    std::function<QString()> buildNumber = environment.buildNumber ? environment.buildNumber : [] {
        return QStringLiteral(VORLANE_BUILD_NUMBER);
    };
    const BackendConfig config = environment.config.value_or(BackendConfig::fromBuild());
    std::shared_ptr<ChatRepository> repository;
    if (config.isApplicationConfigured()) {
        std::unique_ptr<AccessTokenPersistence> storage =
            environment.tokenPersistence ? environment.tokenPersistence() : nullptr;
        // The system may ask the user to unlock the store: allow at least the request limit.
        if (!storage) {
            storage = std::make_unique<SecureAccessTokenPersistence>(
                std::max(config.requestTimeout, SecureAccessTokenPersistence::kDefaultJobTimeout));
        }
        auto persistence = std::make_unique<RemovalMarkedTokenPersistence>(
            std::move(storage), environment.tokenRemovalMarker);
        m_services = new BackendServices(config, std::move(persistence), this);
        repository = std::make_shared<ApiChatRepository>(*m_services);
        m_account = std::make_unique<AccountController>(
            std::make_shared<ApiAccountRepository>(*m_services, std::move(buildNumber)));
    } else {
        repository = std::make_shared<MockChatRepository>();
        m_account = std::make_unique<AccountController>(std::make_shared<DemoAccountRepository>());
        m_restoring = false;
        m_unconfigured = true;
    }
    // The theme mode chosen in the account dialog takes effect at once.
    connect(m_account.get(), &AccountController::themeModeChanged, this,
            [](AppThemeMode mode) { AppThemeState::instance().setMode(mode); });
    m_controllers = environment.controllers
                        ? environment.controllers(m_services.data(), repository)
                        : std::make_unique<AppControllers>(m_services.data(), repository);
    if (!m_services) return;
    QPointer<VorlaneAppState> self(this);
    m_tokenSubscription = m_services->tokenStore().changes().listen([self](const bool& signedIn) {
        if (!self) return;
        if (signedIn) {
            self->m_sessionEnded = false;
        } else if (!self->m_sessionEnded) {
            // A sign-out whose session was ended already (by logout) is not ended twice.
            self->handleSessionEnded();
        }
    });
    spawn(restoreSession());
}

VorlaneAppState::~VorlaneAppState() { dispose(); }

void VorlaneAppState::dispose() {
    if (m_disposed) return;
    m_disposed = true;
    m_lifetime.end();
    m_session.end();
    m_controllers->dispose();
    m_tokenSubscription.cancel();
    releasePictures(m_services);
    if (m_services) m_services->dispose();
}

VorlaneAppState::Phase VorlaneAppState::phase() const {
    if (m_unconfigured) return Phase::unconfigured;
    if (m_restoring) return Phase::restoring;
    if (m_signedIn) return Phase::signedIn;
    return Phase::signedOut;
}

QCoro::Task<> VorlaneAppState::restoreSession() {
    const auto guard = m_session.guard();
    AccessTokenStore& tokens = m_services->tokenStore();
    AuthApi& auth = m_services->auth();
    try {
        co_await tokens.restore();
        if (!guard) co_return;
        if (tokens.token()) {
            const AccountProfileDto profile = co_await auth.currentUser();
            if (!guard) co_return;
            try {
                co_await acceptProfile(profile);
            } catch (...) {
                // The sign-in page shows instead.
            }
        }
    } catch (...) {
        // A stored sign-in that cannot be used leaves the user signed out.
    }
    if (!guard || !m_restoring) co_return;
    m_restoring = false;
    Q_EMIT changed();
}

QCoro::Task<> VorlaneAppState::acceptThrough(QPointer<VorlaneAppState> state,
                                             AccountProfileDto profile) {
    if (state) co_await state->acceptProfile(std::move(profile));
}

QCoro::Task<> VorlaneAppState::acceptProfile(AccountProfileDto profile) {
    const auto guard = m_session.guard();
    const auto alive = m_lifetime.guard();
    co_await m_controllers->loadAdvisors();
    if (!guard) {
        // Ended by a rejected token or a sign-out: the sign-in page says it did not work.
        if (alive) throwSessionEnded();
        co_return;
    }
    std::vector<QCoro::Task<>> loads = m_controllers->startFirstLoads();
    std::exception_ptr failure;
    for (auto& load : loads) {
        try {
            co_await std::move(load);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        if (!guard) {
            if (!alive) co_return;
            if (failure) std::rethrow_exception(failure);
            throwSessionEnded();
        }
    }
    if (failure) std::rethrow_exception(failure);
    // A token dropped meanwhile whose event has not arrived yet is not brought back either.
    if (m_services && !m_services->tokenStore().token()) throwSessionEnded();
    m_account->setProfile(std::move(profile));
    m_signedIn = true;
    m_restoring = false;
    if (m_services) PictureLoader::shared().setClient(&m_services->client());
    Q_EMIT changed();
}

void VorlaneAppState::handleSessionEnded() {
    m_session.end();
    m_sessionEnded = true;
    releasePictures(m_services);
    m_controllers->clearRemoteState();
    m_signedIn = false;
    // A restore still running gives up: the user is signed out.
    m_restoring = false;
    m_account->clear();
    Q_EMIT changed();
}

QCoro::Task<> VorlaneAppState::logout() {
    const auto guard = m_lifetime.guard();
    bool removed = true;
    if (m_services) {
        try {
            co_await m_services->auth().logout();
        } catch (const VorlaneError&) {
            // Signed out in memory; the removal marker keeps the next start signed out.
            removed = false;
        }
        if (!guard) co_return;
    }
    // With a token held, its signed-out event may have ended the session already.
    if (m_signedIn) handleSessionEnded();
    if (!removed) Q_EMIT notice(QStringLiteral("退出登录时未能清除本机保存的登录信息"));
}

}  // namespace vorlane
