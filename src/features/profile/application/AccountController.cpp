/*
 * Holds the account's state and changes it through the repository, announcing each change with
 * accountChanged(). Long operations copy the repository pointer into their own frame, and
 * updateProfile() also takes a guard from m_session, which clear() and the destructor end. A
 * result that arrives after that is dropped before it can touch m_state.
 */
#include "features/profile/application/AccountController.h"

#include "features/profile/domain/AccountRepository.h"

#include <utility>

namespace vorlane {

AccountController::AccountController(std::shared_ptr<AccountRepository> repository, QObject* parent)
    : QObject(parent), m_repository(std::move(repository)) {}

// Ends the session first, so a suspended updateProfile() finds its guard false and returns without
// touching the members.
AccountController::~AccountController() { m_session.end(); }

// The name and address are read before the profile is moved from. A picture chosen earlier is
// dropped, so views fall back to the server's address.
void AccountController::setProfile(AccountProfileDto profile) {
    m_state.displayName = profile.displayName();
    m_state.avatarUrl = m_repository->avatarAddress(profile.avatar);
    m_state.avatarBytes.reset();
    m_state.profile = std::move(profile);
    Q_EMIT accountChanged();
}

void AccountController::clear() {
    m_session.end();
    m_state = State();
    Q_EMIT accountChanged();
}

// Without a new picture the current avatar is sent again, so that saving only a name keeps it.
QCoro::Task<> AccountController::updateProfile(QString name,
                                               std::optional<QByteArray> avatarBytes) {
    const auto guard = m_session.guard();
    const std::shared_ptr<AccountRepository> repository = m_repository;
    const std::optional<AccountProfileDto> current = m_state.profile;
    QString avatar = current ? current->avatar : QString();
    if (avatarBytes) {
        const QString userId = current ? current->userId : QStringLiteral("user");
        avatar = co_await repository->uploadAvatar(
            *avatarBytes, QStringLiteral("avatar-") + userId + QStringLiteral(".png"));
        if (!guard) co_return;
    }
    // An existing account name is kept and only the nickname changes: "li" renamed to "Wei" sends
    // "li" and "Wei". With no account name, "Wei" serves as both.
    const QString accountName = current && !current->name.isEmpty() ? current->name : name;
    co_await repository->updateInfo(avatar, accountName, name);
    if (!guard) co_return;
    AccountProfileDto fresh = co_await repository->currentUser();
    if (!guard) co_return;
    m_state.displayName = fresh.displayName();
    m_state.avatarBytes = avatarBytes;
    m_state.avatarUrl = repository->avatarAddress(fresh.avatar);
    m_state.profile = std::move(fresh);
    Q_EMIT accountChanged();
}

QCoro::Task<> AccountController::updatePassword(QString password, QString confirmation) {
    const std::shared_ptr<AccountRepository> repository = m_repository;
    co_await repository->updatePassword(std::move(password), std::move(confirmation));
}

QCoro::Task<AppVersionDto> AccountController::checkVersion() {
    const std::shared_ptr<AccountRepository> repository = m_repository;
    co_return co_await repository->checkVersion();
}

void AccountController::setThemeMode(AppThemeMode mode) {
    if (mode == m_themeMode) return;
    m_themeMode = mode;
    Q_EMIT themeModeChanged(mode);
}

void AccountController::signOut() { Q_EMIT signOutRequested(); }

}  // namespace vorlane
