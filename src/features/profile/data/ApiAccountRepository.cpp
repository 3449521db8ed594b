/*
 * Passes the account's operations on to the backend's services. The methods returning a task are
 * not coroutines themselves: they call the service at once and hand back its task, so errors reach
 * the caller who awaits it. The services are held by reference and must outlive this object.
 */
#include "features/profile/data/ApiAccountRepository.h"

#include "core/errors/VorlaneError.h"
#include "core/network/ApiClient.h"
#include "core/network/AuthApi.h"
#include "core/network/BackendServices.h"
#include "core/network/FileApi.h"
#include "core/network/VersionApi.h"
#include "core/text/Text.h"

#include <utility>

namespace vorlane {

ApiAccountRepository::ApiAccountRepository(BackendServices& services,
                                           std::function<QString()> buildNumber)
    : m_services(services), m_buildNumber(std::move(buildNumber)) {}

QCoro::Task<AccountProfileDto> ApiAccountRepository::currentUser() {
    return m_services.auth().currentUser();
}

QCoro::Task<QString> ApiAccountRepository::uploadAvatar(QByteArray bytes, QString fileName) {
    return m_services.files().uploadAvatar(std::move(bytes), std::move(fileName));
}

QCoro::Task<> ApiAccountRepository::updateInfo(QString avatar, QString accountName,
                                               QString nickName) {
    return m_services.auth().updateInfo(std::move(avatar), std::move(accountName),
                                        std::move(nickName));
}

QCoro::Task<> ApiAccountRepository::updatePassword(QString password, QString confirmation) {
    return m_services.auth().updatePassword(std::move(confirmation), std::move(password));
}

// The build text is parsed as a decimal number: "57" asks with 57. Text that yields no number, as
// when no build function was given, asks with 1.
QCoro::Task<AppVersionDto> ApiAccountRepository::checkVersion() {
    const QString build = m_buildNumber ? m_buildNumber() : QString();
    return m_services.versions().check(text::parseDecimalInt(build).value_or(1));
}

// An address that cannot be resolved counts as no avatar instead of an error, so AccountController
// can still show the rest of the profile. Only FormatException is handled this way; others pass
// through.
std::optional<QString> ApiAccountRepository::avatarAddress(const QString& avatar) const {
    try {
        const QString url = m_services.client().config().resolveMediaUrl(avatar);
        if (url.isEmpty()) return std::nullopt;
        return url;
    } catch (const FormatException&) {
        return std::nullopt;
    }
}

}  // namespace vorlane
