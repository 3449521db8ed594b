#pragma once

#include "core/async/SessionScope.h"
#include "core/config/ThemeMode.h"
#include "core/network/dto/AccountProfileDto.h"
#include "core/network/dto/AppVersionDto.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

class AccountRepository;

// The signed-in account as every view shows it: the profile, the display name, the avatar (the
// picture the user chose, else the server's address) and the theme mode, with the operations of
// the account dialog. The account bar and the dialog observe accountChanged() and
// themeModeChanged(); the root starts and ends the account with the session and carries out a
// sign-out when asked.
class AccountController : public QObject {
    Q_OBJECT

public:
    static constexpr auto kDefaultDisplayName = "Vorlane用户";

    explicit AccountController(std::shared_ptr<AccountRepository> repository,
                               QObject* parent = nullptr);
    ~AccountController() override;

    const std::optional<AccountProfileDto>& profile() const { return m_state.profile; }
    const QString& displayName() const { return m_state.displayName; }
    const std::optional<QByteArray>& avatarBytes() const { return m_state.avatarBytes; }
    const std::optional<QString>& avatarUrl() const { return m_state.avatarUrl; }
    AppThemeMode themeMode() const { return m_themeMode; }

    // The session's account: set at a sign-in, cleared at its end (operations still running
    // then change nothing).
    void setProfile(AccountProfileDto profile);
    void clear();

    // Errors reach the caller; a session that ends meanwhile leaves them without effect.
    QCoro::Task<> updateProfile(QString name, std::optional<QByteArray> avatarBytes);
    QCoro::Task<> updatePassword(QString password, QString confirmation);
    QCoro::Task<AppVersionDto> checkVersion();
    // Kept across sessions.
    void setThemeMode(AppThemeMode mode);
    // Asks the root to sign out.
    void signOut();

Q_SIGNALS:
    // The profile, display name or avatar changed.
    void accountChanged();
    void themeModeChanged(AppThemeMode mode);
    void signOutRequested();

private:
    struct State {
        std::optional<AccountProfileDto> profile;
        QString displayName = QString::fromUtf8(kDefaultDisplayName);
        std::optional<QByteArray> avatarBytes;
        std::optional<QString> avatarUrl;
    };

    std::shared_ptr<AccountRepository> m_repository;
    State m_state;
    AppThemeMode m_themeMode = AppThemeMode::system;
    SessionScope m_session;
};

}  // namespace vorlane
