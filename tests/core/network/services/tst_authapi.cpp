/*
 * Drives the account service against a fake HTTP backend and checks the request it sends together
 * with the value or error it gives back. A table row names an operation; call() turns that name
 * into one service call, and operations() answers it from the row and compares the exchange.
 * Logins also have the token store and its persistence checked afterwards. The tests after the
 * table cover what a row can't express, such as altered client settings, change events, a failing
 * store, sign-out and a 401 answer. Each test, and each row, builds its own server and services,
 * so no token or recorded request carries over.
 */
#include "core/network/AccessTokenStore.h"
#include "core/network/AuthApi.h"
#include "core/network/BackendServices.h"
#include "support/ExchangeTable.h"
#include "support/FakeEndpoints.h"

#include <QTest>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// Joins the profile's fields with bars so that one string comparison covers them together. An
// empty field still shows as two bars side by side, and the derived display name comes last.
QString profileLine(const AccountProfileDto& p) {
    return QStringList{p.userId, p.username, p.name,   p.nickname,
                       p.phone,  p.email,    p.avatar, p.displayName()}
        .join(u'|');
}

// Runs one operation of the table; `op` names it.
QCoro::Task<QString> call(AuthApi* auth, QString op) {
    // Operations without a result return this word, which a row can tell apart from an exception
    // text. An op that matches no branch also ends here without calling the service, so the names
    // in the table must match exactly.
    const QString done = QStringLiteral("done");
    // The padding is deliberate: the expected form has the user name trimmed, while the password
    // keeps its spaces because they may belong to it.
    if (op == u"login")
        co_return co_await auth->login(QStringLiteral(" alice@x.cn "),
                                       QStringLiteral(" p@ss word "));
    if (op == u"currentUser") co_return profileLine(co_await auth->currentUser());
    if (op == u"updateInfo") {
        // The arguments run avatar, name, nickname, but the expected body lists name, nickname,
        // avatar. All three are padded here and trimmed there.
        co_await auth->updateInfo(QStringLiteral(" /a/me.png "), QStringLiteral(" Ann "),
                                  QStringLiteral(" 安 "));
    } else if (op == u"updateInfo blank avatar") {
        // An avatar of only white space must drop the member from the body, whereas the null
        // nickname is still sent as an empty string.
        co_await auth->updateInfo(QStringLiteral(" \t"), QStringLiteral("Ann"), QString());
    } else if (op == u"updatePassword") {
        // Neither value is trimmed: both keep their outer spaces in the expected body.
        co_await auth->updatePassword(QStringLiteral(" new pw "), QStringLiteral(" new pw "));
    } else if (op == u"resetPassword") {
        // Account and code are trimmed before sending, but the new password goes out unchanged,
        // spaces included.
        co_await auth->resetPassword(QStringLiteral(" a@b.cn "), QStringLiteral(" 1234 "),
                                     QStringLiteral(" pw "));
    } else if (op == u"register") {
        // Mind the argument order: the third value is sent as confirmPassword and the fifth as
        // password. The different texts pw2 and pw1 make a swap show up in the expected body.
        co_await auth->registerAccount(QStringLiteral(" 13800000000 "), QStringLiteral(" 9 "),
                                       QStringLiteral(" pw2 "), QStringLiteral(" Bo "),
                                       QStringLiteral(" pw1 "));
    } else if (op == u"registerCode") {
        // The account becomes a path segment, so it is trimmed first and then percent-encoded,
        // which turns the @ into %40.
        co_await auth->requestRegisterCode(QStringLiteral(" a@b.cn "));
    } else if (op == u"forgotCode") {
        // The space and the slash show that the account stays one path segment: it must arrive as
        // a%20b%2Fc, not as two segments.
        co_await auth->requestForgotCode(QStringLiteral("a b/c"));
    } else if (op == u"registerCode blank") {
        // Trims to nothing, which would leave the path ending in a bare slash.
        co_await auth->requestRegisterCode(QStringLiteral("   "));
    } else if (op == u"forgotCode dots") {
        // Trims to two dots, which URL handling reads as a step up to the parent path.
        co_await auth->requestForgotCode(QStringLiteral(" .. "));
    }
    co_return done;
}

// Form encoding writes @ as %40 and a space as a plus sign, so the password's outer spaces appear
// as the leading and trailing plus.
const char* kLoginForm =
    "username=alice%40x.cn&password=+p%40ss+word+&grant_type=password&scope=server";
const char* kUpdateInfoBody = R"({"name":"Ann","nickname":"安","avatar":"/a/me.png"})";

}  // namespace

// Qt Test pairs slots by name: operations_data() fills the table, and then operations() runs once
// for each row.
class TestAuthApi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the op, then the method, path, status and body the fake answers with, then
    // the expected request line, request body and outcome. The path is given without the
    // /api/admin prefix and unencoded, while the expected request line has both the prefix and the
    // encoding. An empty request line marks input that is refused before anything is sent.
    void operations_data() {
        addExchangeColumns();

        const QString token = QStringLiteral("/oauth2/token");
        const QString login = QStringLiteral("POST /api/admin/oauth2/token");
        // The token may stand at the top level, without a code and data around it, and its outer
        // spaces are removed: "  tok-1 " becomes tok-1.
        QTest::newRow("login plain answer")
            << "login"
            << "POST" << token << 200
            << QByteArray(R"({"access_token":"  tok-1 ","token_type":"bearer"})") << login
            << kLoginForm << "tok-1";
        // The same token is also accepted inside the data member of an envelope whose code is 0.
        QTest::newRow("login envelope answer")
            << "login"
            << "POST" << token << 200 << QByteArray(R"({"code":0,"data":{"access_token":"tok-2"}})")
            << login << kLoginForm << "tok-2";
        // A non-zero code means refusal even though the HTTP status is 200 and a token is present.
        // The token in data must not be used.
        QTest::newRow("login envelope refusal")
            << "login"
            << "POST" << token << 200
            << QByteArray(R"({"code":1,"msg":"账号或密码错误","data":{"access_token":"x"}})")
            << login << kLoginForm << QString::fromUtf8("ApiException: 账号或密码错误");
        QTest::newRow("login without token")
            << "login"
            << "POST" << token << 200 << QByteArray(R"({"token_type":"bearer"})") << login
            << kLoginForm << "FormatException: Login response did not contain a token.";
        // A token of only white space counts as missing, so it gives the same error as no token
        // member.
        QTest::newRow("login blank token")
            << "login"
            << "POST" << token << 200 << QByteArray(R"({"access_token":" "})") << login
            << kLoginForm << "FormatException: Login response did not contain a token.";
        QTest::newRow("login answer not object")
            << "login"
            << "POST" << token << 200 << QByteArray("[]") << login << kLoginForm
            << "FormatException: Expected OAuth token to be a JSON object.";
        // With an HTTP error the status appears in the exception text. Refusals inside a 200
        // answer carry no status.
        QTest::newRow("login http 400")
            << "login"
            << "POST" << token << 400 << QByteArray(R"({"msg":"invalid_grant"})") << login
            << kLoginForm << "ApiException (HTTP 400): invalid_grant";

        // The numeric id 7 becomes text and absent fields become empty. The nickname stays a
        // single space in its own field, but the display name passes over a blank nickname and
        // takes the name N, hence the N at the end.
        QTest::newRow("current user")
            << "currentUser"
            << "GET"
            << "/appUserExtend/info" << 200
            << QByteArray(R"({"code":0,"data":{"appUser":{"userId":7,"nickname":" ","name":"N"}}})")
            << "GET /api/admin/appUserExtend/info"
            << ""
            << "7||N| ||||N";
        // A successful code is not enough here: without data there is no profile, so the call
        // fails rather than returning an empty one.
        QTest::newRow("current user without data")
            << "currentUser"
            << "GET"
            << "/appUserExtend/info" << 200 << QByteArray(R"({"code":0})")
            << "GET /api/admin/appUserExtend/info"
            << ""
            << "FormatException: Expected current user to be a JSON object.";
        // A code given as the text "0" also means success. An empty object is a valid profile
        // whose seven fields are empty, and the display name then falls back to a fixed text.
        QTest::newRow("current user empty object")
            << "currentUser"
            << "GET"
            << "/appUserExtend/info" << 200 << QByteArray(R"({"code":"0","data":{}})")
            << "GET /api/admin/appUserExtend/info"
            << "" << QString::fromUtf8("|||||||Vorlane用户");

        QTest::newRow("update info")
            << "updateInfo"
            << "POST"
            << "/appUserExtend/updateInfo" << 200 << QByteArray(R"({"code":0})")
            << "POST /api/admin/appUserExtend/updateInfo" << QString::fromUtf8(kUpdateInfoBody)
            << "done";
        QTest::newRow("update info blank avatar")
            << "updateInfo blank avatar"
            << "POST"
            << "/appUserExtend/updateInfo" << 200 << QByteArray(R"({"code":0})")
            << "POST /api/admin/appUserExtend/updateInfo"
            << R"({"name":"Ann","nickname":""})"
            << "done";
        // The 500 is the envelope's code, not the HTTP status, so no status is shown. Without a
        // msg the default text is used.
        QTest::newRow("update info refused")
            << "updateInfo blank avatar"
            << "POST"
            << "/appUserExtend/updateInfo" << 200 << QByteArray(R"({"code":500})")
            << "POST /api/admin/appUserExtend/updateInfo"
            << R"({"name":"Ann","nickname":""})"
            << "ApiException: Backend request failed";
        QTest::newRow("update password")
            << "updatePassword"
            << "POST"
            << "/appUserExtend/updatePassword" << 200 << QByteArray(R"({"code":0,"data":null})")
            << "POST /api/admin/appUserExtend/updatePassword"
            << R"({"newpassword1":" new pw ","mobileCode":" new pw "})"
            << "done";
        QTest::newRow("reset password")
            << "resetPassword"
            << "POST"
            << "/appUserExtend/resetPassword" << 200 << QByteArray(R"({"code":0})")
            << "POST /api/admin/appUserExtend/resetPassword"
            << R"({"account":"a@b.cn","code":"1234","newPassword":" pw "})"
            << "done";
        QTest::newRow("register")
            << "register"
            << "POST"
            << "/appUserExtend/register" << 200 << QByteArray(R"({"code":0})")
            << "POST /api/admin/appUserExtend/register"
            << R"({"name":"Bo","account":"13800000000","password":" pw1 ","confirmPassword":" pw2 ","code":"9"})"
            << "done";
        // The code "1" as text refuses just as a number does. An empty msg is kept as it is and
        // not replaced by the default text, which leaves nothing after the colon.
        QTest::newRow("register refused")
            << "register"
            << "POST"
            << "/appUserExtend/register" << 200 << QByteArray(R"({"code":"1","msg":""})")
            << "POST /api/admin/appUserExtend/register"
            << R"({"name":"Bo","account":"13800000000","password":" pw1 ","confirmPassword":" pw2 ","code":"9"})"
            << "ApiException: ";

        QTest::newRow("register code")
            << "registerCode"
            << "GET"
            << "/appUserExtend/register/code/a@b.cn" << 200 << QByteArray(R"({"code":0})")
            << "GET /api/admin/appUserExtend/register/code/a%40b.cn"
            << ""
            << "done";
        // This call needs no data from the answer, so a body that is not JSON still counts as
        // success when the status is 200.
        QTest::newRow("register code plain answer")
            << "registerCode"
            << "GET"
            << "/appUserExtend/register/code/a@b.cn" << 200 << QByteArray("sent")
            << "GET /api/admin/appUserExtend/register/code/a%40b.cn"
            << ""
            << "done";
        // An envelope is still examined when there is one: its non-zero code turns the 200 answer
        // into an error.
        QTest::newRow("register code refused in envelope")
            << "registerCode"
            << "GET"
            << "/appUserExtend/register/code/a@b.cn" << 200
            << QByteArray(R"({"code":429,"msg":"too often"})")
            << "GET /api/admin/appUserExtend/register/code/a%40b.cn"
            << ""
            << "ApiException: too often";
        QTest::newRow("forgot code")
            << "forgotCode"
            << "GET"
            << "/appUserExtend/forget/code/a b/c" << 200 << QByteArray(R"({"code":0})")
            << "GET /api/admin/appUserExtend/forget/code/a%20b%2Fc"
            << ""
            << "done";
        // The HTML body offers no message, so the default text is built with the status. The
        // status therefore appears twice, once from the exception and once in the message.
        QTest::newRow("forgot code http 500")
            << "forgotCode"
            << "GET"
            << "/appUserExtend/forget/code/a b/c" << 500 << QByteArray("<html>down</html>")
            << "GET /api/admin/appUserExtend/forget/code/a%20b%2Fc"
            << ""
            << "ApiException (HTTP 500): Backend request failed (HTTP 500)";
        // The identifier is checked after trimming and before sending, so the prepared answer goes
        // unused.
        QTest::newRow("register code blank account")
            << "registerCode blank"
            << "GET"
            << "/appUserExtend/register/code/" << 200 << QByteArray(R"({"code":0})") << ""
            << ""
            << "FormatException: Empty identifier in request path.";
        QTest::newRow("forgot code dot account")
            << "forgotCode dots"
            << "GET"
            << "/appUserExtend/forget/code/.." << 200 << QByteArray(R"({"code":0})") << ""
            << ""
            << "FormatException: Invalid identifier in request path: ..";
    }
    // Runs one row. The general exchange check applies to every operation; the part after it is
    // only for logins that sent a request and looks at where the token ended up.
    void operations() {
        QFETCH(QString, op);
        QFETCH(QString, request);
        QFETCH(QString, outcome);

        ServicesFixture f;
        // A token is in place before each operation. It shows that a login does not send the
        // bearer, and that a refused login leaves the earlier token alone.
        f.signIn(QStringLiteral("old-token"));
        answerRow(f.server);
        const bool login = op == u"login";
        ExchangeHeaders headers;
        if (login) {
            // The form goes with the client's Basic credentials, never the bearer.
            headers.authorization = QStringLiteral("Basic ") +
                                    QString::fromLatin1(QByteArray("vorlane-client:").toBase64());
            // Only the login sends a form, so only its row expects this body type instead of the
            // default one.
            headers.bodyType = QStringLiteral("application/x-www-form-urlencoded; charset=utf-8");
        } else {
            headers.authorization = QStringLiteral("Bearer old-token");
        }
        // call() already yields the text to compare, so the function passed along returns it
        // unchanged.
        checkExchange(f.server,
                      outcomeOf(call(&f.services.auth(), op), [](QString s) { return s; }),
                      headers);
        // A failed Qt Test check inside a helper returns only from that helper, so the failure has
        // to be asked for here to stop the test.
        if (QTest::currentTestFailed() || !login || request.isEmpty()) return;
        // The expected outcome tells success from failure: error texts read "Type: message", while
        // a token such as tok-1 has no colon. Tokens in the rows must therefore never contain one.
        const bool signedIn = !outcome.contains(u':');
        const auto& held = f.services.tokenStore().token();
        // Works both ways: after a success the store must hold the new token, and after a failure
        // it must not hold the outcome text.
        QCOMPARE(held.has_value() && *held == outcome, signedIn);
        if (signedIn) {
            // An empty persistence compares as an empty string and so fails the check instead of
            // being dereferenced.
            QCOMPARE(f.persistence->stored.value_or(QString()), outcome);
        } else {
            QVERIFY(held == QStringLiteral("old-token"));
        }
    }

    // Outer spaces are stripped from id, secret and scope, while inner ones stay. The id holds
    // non-ASCII letters, so the expected header also fixes that id and secret are joined by a
    // colon and turned into UTF-8 before Base64.
    void loginBuildsBasicFromTrimmedClient() {
        FakeBackend server;
        BackendConfig config = server.config();
        config.oauthClientId = QStringLiteral("  desk 客户端 ");
        config.oauthClientSecret = QStringLiteral(" s3:cret ");
        config.oauthScope = QStringLiteral(" server all ");
        BackendServices services(config, std::make_unique<MemoryTokenPersistence>());
        server.onApi("POST", "/oauth2/token", FakeBackend::json(200, R"({"access_token":"t"})"));
        QCOMPARE(awaitTask(services.auth().login(QStringLiteral("u"), QStringLiteral("p"))),
                 QStringLiteral("t"));
        const auto r = server.lastRequest();
        QCOMPARE(
            qs(r.header("authorization")),
            QStringLiteral("Basic ") +
                QString::fromLatin1(QStringLiteral("desk 客户端:s3:cret").toUtf8().toBase64()));
        // The space inside the trimmed scope "server all" is sent as a plus sign.
        QCOMPARE(bodyText(r),
                 QStringLiteral("username=u&password=p&grant_type=password&scope=server+all"));
    }

    // A client id of only white space counts as not configured. The login must fail before any
    // request goes out and leave the store without a token.
    void loginWithoutClientIdSendsNothing() {
        FakeBackend server;
        BackendConfig config = server.config();
        config.oauthClientId = QStringLiteral(" \t ");
        BackendServices services(config, std::make_unique<MemoryTokenPersistence>());
        const auto e = failureOf(services.auth().login(QStringLiteral("u"), QStringLiteral("p")));
        QCOMPARE(describe(e),
                 QStringLiteral(
                     "StateException: OAuth is not configured. Set VORLANE_OAUTH_CLIENT_ID."));
        QCOMPARE(server.requestCount(), 0);
        QVERIFY(!services.tokenStore().token());
    }

    void loginAnnouncesSignIn() {
        ServicesFixture f;
        auto changes = f.services.tokenStore().changes();
        // The listener writes to this list by reference, so the list has to outlive the
        // subscription.
        QList<bool> events;
        auto held1 = changes.listen([&events](bool v) { events << v; });
        f.server.onApi("POST", "/oauth2/token", FakeBackend::json(200, R"({"access_token":"t1"})"));
        awaitTask(f.services.auth().login(QStringLiteral("u"), QStringLiteral("p")));
        // Keeps the event loop running until the event arrives. Exactly one true is expected,
        // since the store went from no token to one.
        QTRY_COMPARE(events, QList<bool>{true});
        // Comparing the whole list proves that the login caused one write and no other access to
        // the persistence.
        QCOMPARE(f.persistence->calls, QStringList{QStringLiteral("write:t1")});
        changes.cancel();
    }

    // A failed write is reported to the caller, but the token is already held in memory by then
    // and stays usable there.
    void loginStoreFailureKeepsToken() {
        ServicesFixture f;
        f.persistence->failWrite = true;
        f.server.onApi("POST", "/oauth2/token", FakeBackend::json(200, R"({"access_token":"t1"})"));
        const auto e = failureOf(f.services.auth().login(QStringLiteral("u"), QStringLiteral("p")));
        QCOMPARE(describe(e), QStringLiteral("StateException: write failed"));
        QVERIFY(f.services.tokenStore().token() == QStringLiteral("t1"));
    }

    // Signing out is purely local: the token leaves both memory and persistence, and the server
    // receives no request.
    void logoutClearsWithoutServerCall() {
        ServicesFixture f;
        f.signIn();
        awaitTask(f.services.auth().logout());
        QVERIFY(!f.services.tokenStore().token());
        QVERIFY(!f.persistence->stored);
        QCOMPARE(f.persistence->calls.last(), QStringLiteral("remove"));
        QCOMPARE(f.server.requestCount(), 0);
    }

    // A 401 on an ordinary call both reaches the caller with status and message and clears the
    // stored token, so the user counts as signed out.
    void rejectedTokenSignsOut() {
        ServicesFixture f;
        f.signIn();
        f.server.onApi("GET", "/appUserExtend/info",
                       FakeBackend::json(401, R"({"msg":"token expired"})"));
        const auto e = failureOf(f.services.auth().currentUser());
        const auto api = errorAs<ApiException>(e);
        QVERIFY(api);
        QCOMPARE(api->statusCode(), std::optional<int>(401));
        QCOMPARE(api->message(), QStringLiteral("token expired"));
        QVERIFY(!f.services.tokenStore().token());
    }
};

// Starts the tests with a core application only, so no display is needed. The class with Q_OBJECT
// is defined in this source file, so its moc output has to be included below it.
QTEST_GUILESS_MAIN(TestAuthApi)
#include "tst_authapi.moc"
