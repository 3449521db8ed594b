#pragma once

#include "features/profile/domain/AccountRepository.h"

namespace vorlane {

// The account of a program without a backend: changes are kept in memory, pictures have no
// address and this build is the newest.
class DemoAccountRepository final : public AccountRepository {
public:
    QCoro::Task<AccountProfileDto> currentUser() override;
    QCoro::Task<QString> uploadAvatar(QByteArray bytes, QString fileName) override;
    QCoro::Task<> updateInfo(QString avatar, QString accountName, QString nickName) override;
    QCoro::Task<> updatePassword(QString password, QString confirmation) override;
    QCoro::Task<AppVersionDto> checkVersion() override;
    std::optional<QString> avatarAddress(const QString& avatar) const override;

private:
    AccountProfileDto m_profile;
};

}  // namespace vorlane
