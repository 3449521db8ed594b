/*
 * Builds the sign-in and account requests, sends them through the shared client and turns refusals
 * inside an envelope into exceptions. Login posts a form with client credentials in a Basic
 * header, then puts the received token into the token store; logout only clears that store. The
 * account changes go through post() and the code requests through requestCode(), which both unwrap
 * the answer just to detect failure.
 */
#include "core/network/AuthApi.h"

#include "core/errors/VorlaneError.h"
#include "core/json/Json.h"
#include "core/network/AccessTokenStore.h"
#include "core/network/ApiClient.h"
#include "core/network/ApiEnvelope.h"
#include "core/network/ApiPath.h"
#include "core/text/Text.h"

namespace vorlane {

namespace {

boost::json::string js(const QString& s) { return json::fromQString(s); }

}  // namespace

AuthApi::AuthApi(ApiClient& client, AccessTokenStore& tokenStore, BackendConfig config)
    : m_client(client), m_tokenStore(tokenStore), m_config(std::move(config)) {}

QCoro::Task<QString> AuthApi::login(QString username, QString password) {
    // A blank client id fails here, before any request is made.
    const QString clientId = text::trim(m_config.oauthClientId);
    if (clientId.isEmpty()) {
        throw ConfigurationException(
            QStringLiteral("OAuth is not configured. Set VORLANE_OAUTH_CLIENT_ID."));
    }
    // The colon is written even when the secret is empty: id "app" without a secret gives "app:".
    // The pair is encoded as UTF-8 before Base64.
    const QByteArray credentials =
        (clientId + u':' + text::trim(m_config.oauthClientSecret)).toUtf8();
    const QString authorization =
        QStringLiteral("Basic ") + QString::fromLatin1(credentials.toBase64());

    QueryMap form;
    form.emplace_back(QStringLiteral("username"), js(text::trim(username)));
    // The password goes out exactly as typed, since blanks at its ends may belong to it; the user
    // name is trimmed.
    form.emplace_back(QStringLiteral("password"), js(password));
    form.emplace_back(QStringLiteral("grant_type"), "password");
    form.emplace_back(QStringLiteral("scope"), js(text::trim(m_config.oauthScope)));
    HeaderList headers;
    headers.emplace_back(QStringLiteral("Authorization"), authorization);

    const boost::json::value answer =
        co_await m_client.postForm(std::move(form), std::move(headers));
    // A token object without a `code` member comes through unchanged, so both a bare and an
    // enveloped token answer work.
    const boost::json::value data = unwrapApiData(answer);
    // `object` refers into `data`, so `data` has to stay a named local until the token is read.
    const auto& object = asJsonObject(data, QStringLiteral("OAuth token"));
    const QString token = text::trim(json::textOr(object, "access_token"));
    if (token.isEmpty()) {
        throw FormatException(QStringLiteral("Login response did not contain a token."));
    }
    // Storing comes before returning: if the store throws, the caller gets the exception and no
    // token.
    co_await m_tokenStore.replace(token);
    co_return token;
}

QCoro::Task<> AuthApi::logout() { co_await m_tokenStore.clear(); }

QCoro::Task<AccountProfileDto> AuthApi::currentUser() {
    const auto answer = co_await m_client.getJson(QStringLiteral("/appUserExtend/info"));
    const boost::json::value data = unwrapApiData(answer);
    co_return AccountProfileDto::fromJson(asJsonObject(data, QStringLiteral("current user")));
}

QCoro::Task<> AuthApi::updateInfo(QString avatar, QString name, QString nickname) {
    boost::json::object body;
    body["name"] = js(text::trim(name));
    body["nickname"] = js(text::trim(nickname));
    const QString trimmedAvatar = text::trim(avatar);
    // Name and nickname are sent even when empty, while a blank avatar leaves its member out of
    // the body altogether.
    if (!trimmedAvatar.isEmpty()) body["avatar"] = js(trimmedAvatar);
    co_await post(QStringLiteral("/appUserExtend/updateInfo"), std::move(body));
}

QCoro::Task<> AuthApi::updatePassword(QString code, QString newPassword) {
    boost::json::object body;
    // The member names differ from those in resetPassword, so the two bodies are not
    // interchangeable.
    body["newpassword1"] = js(newPassword);
    body["mobileCode"] = js(code);
    co_await post(QStringLiteral("/appUserExtend/updatePassword"), std::move(body));
}

QCoro::Task<> AuthApi::resetPassword(QString account, QString code, QString newPassword) {
    boost::json::object body;
    body["account"] = js(text::trim(account));
    body["code"] = js(text::trim(code));
    body["newPassword"] = js(newPassword);
    co_await post(QStringLiteral("/appUserExtend/resetPassword"), std::move(body));
}

QCoro::Task<> AuthApi::registerAccount(QString account, QString code, QString confirmPassword,
                                       QString name, QString password) {
    boost::json::object body;
    body["name"] = js(text::trim(name));
    body["account"] = js(text::trim(account));
    body["password"] = js(password);
    // The two passwords are not compared here; both are sent untrimmed.
    body["confirmPassword"] = js(confirmPassword);
    body["code"] = js(text::trim(code));
    co_await post(QStringLiteral("/appUserExtend/register"), std::move(body));
}

QCoro::Task<> AuthApi::requestRegisterCode(QString account) {
    co_await requestCode(QStringLiteral("/appUserExtend/register/code/"), std::move(account));
}

QCoro::Task<> AuthApi::requestForgotCode(QString account) {
    co_await requestCode(QStringLiteral("/appUserExtend/forget/code/"), std::move(account));
}

QCoro::Task<> AuthApi::post(QString path, boost::json::object body) {
    const auto answer = co_await m_client.postJson(path, std::move(body));
    // The payload is dropped; the call matters because it throws on a failed envelope.
    unwrapApiData(answer);
}

QCoro::Task<> AuthApi::requestCode(QString prefix, QString account) {
    // A blank account trims to an empty segment, so pathSegment throws before anything is sent.
    const QString path = prefix + pathSegment(text::trim(account));
    // A refusal inside the envelope is a failure too, not "code sent".
    const auto answer = co_await m_client.getJson(path);
    unwrapApiData(answer);
}

}  // namespace vorlane
