#pragma once

#include "features/profile/domain/AccountRepository.h"

#include <functional>

namespace vorlane {

class BackendServices;

// The account through the backend's sign-in, file and version services.
class ApiAccountRepository final : public AccountRepository {
public:
    // `buildNumber` is the program's build as its version information writes it.
    ApiAccountRepository(BackendServices& services, std::function<QString()> buildNumber);

    QCoro::Task<AccountProfileDto> currentUser() override;
    QCoro::Task<QString> uploadAvatar(QByteArray bytes, QString fileName) override;
    QCoro::Task<> updateInfo(QString avatar, QString accountName, QString nickName) override;
    QCoro::Task<> updatePassword(QString password, QString confirmation) override;
    QCoro::Task<AppVersionDto> checkVersion() override;
    std::optional<QString> avatarAddress(const QString& avatar) const override;

private:
    BackendServices& m_services;
    std::function<QString()> m_buildNumber;
};

}  // namespace vorlane
