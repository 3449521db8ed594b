#pragma once

#include "app/AppControllers.h"
#include "core/async/SessionScope.h"
#include "core/async/Stream.h"
#include "core/config/BackendConfig.h"
#include "core/network/BackendServices.h"
#include "core/network/dto/AccountProfileDto.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vorlane {

class AccessTokenPersistence;
class AccountController;
class ChatRepository;

// What the root takes from its surroundings; every member left empty means the program's own.
struct VorlaneAppEnvironment {
    std::optional<BackendConfig> config;  // none: the build settings
    // The token's storage; none: the protected store.
    std::function<std::unique_ptr<AccessTokenPersistence>()> tokenPersistence;
    // The file that marks a sign-out whose stored token may not be removed yet; empty: one in
    // the user's configuration folder.
    QString tokenRemovalMarker;
    // The feature controllers over the services (null without a backend) and the repository.
    std::function<std::unique_ptr<AppControllers>(BackendServices*,
                                                  std::shared_ptr<ChatRepository>)>
        controllers;
    // The program's build number as written in its version information.
    std::function<QString()> buildNumber;
};

// The program's session, without any widget: creates the backend services, the account and every
// controller once, restores a stored sign-in, accepts a sign-in (the account takes its profile)
// and signs out (the account is cleared). Emits changed() after every change of the phase.
class VorlaneAppState : public QObject {
    Q_OBJECT

public:
    enum class Phase { unconfigured, restoring, signedOut, signedIn };

    // Starts restoring a stored sign-in at once.
    explicit VorlaneAppState(VorlaneAppEnvironment environment = {}, QObject* parent = nullptr);
    ~VorlaneAppState() override;

    Phase phase() const;
    bool restoring() const { return m_restoring; }
    bool signedIn() const { return m_signedIn; }
    bool unconfigured() const { return m_unconfigured; }
    // The signed-in account: its profile, avatar, theme mode and operations.
    AccountController& account() const { return *m_account; }
    // Null for an unconfigured program.
    BackendServices* services() const { return m_services; }
    AppControllers& controllers() const { return *m_controllers; }

    // Errors reach the caller (the sign-in page shows them). A session that ends meanwhile is
    // not brought back: it fails with StateException (nothing is raised after disposal).
    QCoro::Task<> acceptProfile(AccountProfileDto profile);
    // The sign-in page's way in; the state may be gone by the time it is called.
    static QCoro::Task<> acceptThrough(QPointer<VorlaneAppState> state, AccountProfileDto profile);

    // A stored token that could not be removed is reported through notice(), not raised; the
    // next start does not restore it.
    QCoro::Task<> logout();

    // Disposes the controllers, drops the token's changes and cuts every connection; once
    // (the destructor calls it too).
    void dispose();

Q_SIGNALS:
    void changed();
    // A text for the user, shown in the window's message bar.
    void notice(const QString& text);

private:
    QCoro::Task<> restoreSession();
    void handleSessionEnded();
    std::unique_ptr<AccountController> m_account;
    std::unique_ptr<AppControllers> m_controllers;
    QPointer<BackendServices> m_services;
    Subscription m_tokenSubscription;
    bool m_restoring = true;
    bool m_signedIn = false;
    bool m_unconfigured = false;
    // Ended only at disposal: the state's own coroutines stop.
    SessionScope m_lifetime;
    // Ended by every session end and at disposal, so that a restore, an acceptance or a profile
    // update still awaiting gives up.
    SessionScope m_session;
    // Set by a session end, cleared when a token is stored: the token's signed-out event that
    // follows a logout then changes nothing.
    bool m_sessionEnded = false;
    bool m_disposed = false;
};

}  // namespace vorlane
