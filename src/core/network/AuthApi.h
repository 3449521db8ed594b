#pragma once

#include "core/config/BackendConfig.h"
#include "core/network/dto/AccountProfileDto.h"

#include <QString>
#include <boost/json.hpp>

#include <qcoro/qcorotask.h>

namespace vorlane {

class AccessTokenStore;
class ApiClient;

// Sign-in by OAuth password grant, sign-out and the account operations.
class AuthApi {
public:
    AuthApi(ApiClient& client, AccessTokenStore& tokenStore, BackendConfig config);

    // Signs in; returns the token once the token store holds it.
    QCoro::Task<QString> login(QString username, QString password);
    // Drops the token; there is no server call.
    QCoro::Task<> logout();
    QCoro::Task<AccountProfileDto> currentUser();
    // A blank avatar is left out.
    QCoro::Task<> updateInfo(QString avatar, QString name, QString nickname);
    QCoro::Task<> updatePassword(QString code, QString newPassword);
    QCoro::Task<> resetPassword(QString account, QString code, QString newPassword);
    QCoro::Task<> registerAccount(QString account, QString code, QString confirmPassword,
                                  QString name, QString password);
    // Asks for a verification code sent to the account.
    QCoro::Task<> requestRegisterCode(QString account);
    QCoro::Task<> requestForgotCode(QString account);

private:
    // Posts a JSON body and fails on an envelope failure.
    QCoro::Task<> post(QString path, boost::json::object body);
    QCoro::Task<> requestCode(QString prefix, QString account);

    ApiClient& m_client;
    AccessTokenStore& m_tokenStore;
    BackendConfig m_config;
};

}  // namespace vorlane
