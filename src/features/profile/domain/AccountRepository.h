#pragma once

#include "core/network/dto/AccountProfileDto.h"
#include "core/network/dto/AppVersionDto.h"

#include <QByteArray>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

// Where the signed-in account's profile, password and the program's version are read and
// changed.
class AccountRepository {
public:
    virtual ~AccountRepository() = default;

    virtual QCoro::Task<AccountProfileDto> currentUser() = 0;
    // The stored picture's path on the server.
    virtual QCoro::Task<QString> uploadAvatar(QByteArray bytes, QString fileName) = 0;
    virtual QCoro::Task<> updateInfo(QString avatar, QString accountName, QString nickName) = 0;
    virtual QCoro::Task<> updatePassword(QString password, QString confirmation) = 0;
    // What the server says of this build.
    virtual QCoro::Task<AppVersionDto> checkVersion() = 0;
    // The address of an avatar path; none when it is blank or no address.
    virtual std::optional<QString> avatarAddress(const QString& avatar) const = 0;
};

}  // namespace vorlane
