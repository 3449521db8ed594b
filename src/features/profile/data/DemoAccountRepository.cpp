/*
 * Serves account calls from one in-memory profile: updateInfo overwrites three of its fields and a
 * later currentUser returns a copy that has them, while the other calls finish at once with a
 * fixed or echoed value.
 */
#include "features/profile/data/DemoAccountRepository.h"

namespace vorlane {

QCoro::Task<AccountProfileDto> DemoAccountRepository::currentUser() {
    co_return AccountProfileDto(m_profile);
}

// The bytes are dropped and the name comes back as the stored path, ready to be handed to
// updateInfo.
QCoro::Task<QString> DemoAccountRepository::uploadAvatar(QByteArray, QString fileName) {
    co_return fileName;
}

QCoro::Task<> DemoAccountRepository::updateInfo(QString avatar, QString accountName,
                                                QString nickName) {
    m_profile.avatar = avatar;
    m_profile.name = accountName;
    m_profile.nickname = nickName;
    co_return;
}

QCoro::Task<> DemoAccountRepository::updatePassword(QString, QString) { co_return; }

QCoro::Task<AppVersionDto> DemoAccountRepository::checkVersion() { co_return AppVersionDto{}; }

std::optional<QString> DemoAccountRepository::avatarAddress(const QString&) const {
    return std::nullopt;
}

}  // namespace vorlane
