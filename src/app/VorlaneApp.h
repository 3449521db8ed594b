#pragma once

#include "app/RootControllers.h"
#include "core/async/Stream.h"
#include "core/config/BackendConfig.h"
#include "core/network/BackendServices.h"
#include "core/network/dto/AccountProfileDto.h"
#include "core/network/dto/AppVersionDto.h"
#include "core/theme/AppThemeState.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vorlane {

class AccessTokenPersistence;
class BackendServices;
class ChatRepository;

// What the root takes from its surroundings; every member left empty means the program's own.
struct VorlaneAppEnvironment {
    std::optional<BackendConfig> config;  // none: the build settings
    // The token's storage; none: the protected store.
    std::function<std::unique_ptr<AccessTokenPersistence>()> tokenPersistence;
    // The feature controllers over the services (null without a backend) and the repository.
    std::function<std::unique_ptr<RootControllers>(BackendServices*,
                                                   std::shared_ptr<ChatRepository>)>
        controllers;
    // The program's build number as written in its version information.
    std::function<QString()> buildNumber;
};

// The program's root view: creates the backend services and every controller once, restores a
// stored sign-in and shows the one screen that fills the window.
class VorlaneApp : public QWidget {
    Q_OBJECT

public:
    enum class Screen { unavailable, restoring, signIn, signedIn };

    explicit VorlaneApp(VorlaneAppEnvironment environment = {}, QWidget* parent = nullptr);
    ~VorlaneApp() override;

    Screen screen() const;
    bool restoring() const { return m_restoring; }
    bool signedIn() const { return m_signedIn; }
    bool unconfigured() const { return m_unconfigured; }
    const std::optional<AccountProfileDto>& profile() const { return m_profile; }
    QString displayName() const { return m_displayName; }
    const std::optional<QByteArray>& avatarBytes() const { return m_avatarBytes; }
    const std::optional<QString>& avatarUrl() const { return m_avatarUrl; }
    AppThemeMode themeMode() const { return m_themeMode; }
    BackendServices* services() const { return m_services; }
    RootControllers& controllers() const { return *m_controllers; }

    // The main window's callbacks.
    QCoro::Task<> logout();
    // Errors reach the caller.
    QCoro::Task<> updateProfile(QString name, std::optional<QByteArray> avatarBytes);
    QCoro::Task<> updatePassword(QString password, QString confirmation);
    QCoro::Task<AppVersionDto> checkVersion();
    void setThemeMode(AppThemeMode mode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // After every rebuild.
    void rebuilt();

private:
    QCoro::Task<> restoreSession();
    // Errors reach the caller (the sign-in page shows them).
    QCoro::Task<> acceptProfile(AccountProfileDto profile);
    // The sign-in page's way in; the root may be gone by the time it is called.
    static QCoro::Task<> acceptThrough(QPointer<VorlaneApp> self, AccountProfileDto profile);
    void handleSessionEnded();
    // The services of a configured program; fails without them.
    BackendServices* configuredServices() const;
    void rebuild();
    QWidget* makeScreen(Screen screen);

    std::unique_ptr<RootControllers> m_controllers;
    QPointer<BackendServices> m_services;
    Subscription m_tokenSubscription;
    std::function<QString()> m_buildNumber;
    AppThemeMode m_themeMode = AppThemeMode::system;
    bool m_restoring = true;
    bool m_signedIn = false;
    bool m_unconfigured = false;
    std::optional<AccountProfileDto> m_profile;
    QString m_displayName = QStringLiteral("Vorlane用户");
    std::optional<QByteArray> m_avatarBytes;
    std::optional<QString> m_avatarUrl;
    // Raised by every session end, so that an acceptance still awaiting its loads gives up.
    quint64 m_sessionEpoch = 0;
    // Set by a session end, cleared when a token is stored: the token's signed-out event that
    // follows a logout then changes nothing.
    bool m_sessionEnded = false;
    QWidget* m_current = nullptr;
    bool m_iconFontRequested = false;
    std::optional<Screen> m_currentScreen;
};

}  // namespace vorlane
