/*
 * Drives an AuthPage through its sign-in, registration and password-reset views and compares what
 * the user sees with what a fake HTTP backend received. A test builds a PageFixture, registers the
 * backend's answers before the click that needs them, acts on widgets found by object name, then
 * reads back the title, error line, message bar and request list. A successful sign-in runs the
 * token request, the profile request and then the page's callback, which a shared Callback record
 * can hold open or make throw. Requests finish on the event loop, so their results are polled with
 * the QTRY macros, while a local check can be compared right after the click. The theme is
 * process-wide state that init() sets back to light before each test row.
 */
#include "features/auth/presentation/AuthPage.h"

#include "core/async/AsyncEvent.h"
#include "core/network/AccessTokenStore.h"
#include "core/network/AuthApi.h"
#include "support/FakeEndpoints.h"
#include "support/KeyboardWalk.h"
#include "support/ManualFrameClock.h"
#include "support/ViewProbe.h"
#include "ui/theme/AppThemeState.h"
#include "ui/widgets/MessageBar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <memory>
#include <stdexcept>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

// Served with HTTP status 200, so the refusal shows only in the nonzero code of the envelope. The
// page has to look at that code and put msg in its error line.
const char* kRefused = R"({"code":1,"msg":"账号或密码错误"})";
// Success without data. That is enough for registration, reset and sending a code; served as the
// profile answer it has no user object to read, which the "profile shape" scenario relies on.
const char* kOk = R"({"code":0})";
// The token answer carries no envelope code. The value comes back as "Bearer tok-9" in the profile
// request, which shows that the page's sign-in used the token from this very answer.
const char* kToken = R"({"access_token":"tok-9"})";
// userId is a JSON number here, but the profile holds it as text: signInHandsTheProfileOn expects
// "7".
const char* kProfile = R"({"code":0,"data":{"appUser":{"userId":7,"name":"Ann"}}})";

// These paths leave out the /api/admin prefix. answerApi() and onApi() take them like this, while
// a recorded request includes the prefix, so comparisons go through api() or add it themselves.
const QString kTokenPath = QStringLiteral("/oauth2/token");
const QString kInfoPath = QStringLiteral("/appUserExtend/info");
const QString kRegisterPath = QStringLiteral("/appUserExtend/register");
const QString kResetPath = QStringLiteral("/appUserExtend/resetPassword");

// What the page hands to onAuthenticated, and how the callback behaves.
struct Callback {
    // Gets one entry per call, so its size also tells how often the page reported a sign-in.
    QList<AccountProfileDto> profiles;
    std::shared_ptr<AsyncEvent> gate;  // when set, the callback waits for it
    std::exception_ptr failure;        // raised at the end when set
};

// An AuthPage on a fake backend, shown offscreen.
struct PageFixture {
    // Member initialisers run before the constructor body, so build() can already copy callback
    // although it is declared further down. The timeout goes to the services; the time-out
    // scenario passes 200ms against an answer delayed by 2s.
    explicit PageFixture(std::chrono::milliseconds timeout = 5s) : f(timeout) { build(f.services); }
    // Puts the page on services owned by the caller; f is still built, but the page does not talk
    // to it. The caller's services must outlive this fixture because the page gets a pointer into
    // them.
    explicit PageFixture(BackendServices& other) : f() { build(other); }

    void build(BackendServices& services) {
        // The callback holds its own reference to the record. It reads through that pointer when
        // it runs, so a test may set gate or failure after the page was built, and the record
        // stays valid even when the fixture is gone.
        auto state = callback;
        AuthPage::OnAuthenticated onAuthenticated =
            [state](AccountProfileDto profile) -> QCoro::Task<> {
            // Recorded before the wait, so a test can see that the callback was entered while the
            // gate still holds it.
            state->profiles << profile;
            // From here on the body still reads state through its capture. Captures live in the
            // closure object and not in the coroutine frame, so the function object has to exist
            // until the coroutine has finished.
            if (state->gate) co_await state->gate->wait();
            // Thrown after the gate, so the error reaches the page through awaiting the callback
            // and not through a backend call. The check is needed because rethrowing an empty
            // exception_ptr is undefined.
            if (state->failure) std::rethrow_exception(state->failure);
        };
        page = std::make_unique<AuthPage>(&services.auth(), onAuthenticated);
        page->resize(800, 760);
        page->show();
    }

    // findChild() searches all descendants, hidden ones too, so the fields of another view can be
    // read and filled. It returns null when name or type does not match; most callers use the
    // result directly, so the name has to exist.
    template <class T = QWidget>
    T* get(const QString& name) const {
        return page->findChild<T*>(name);
    }
    QLineEdit* field(const QString& name) const { return get<QLineEdit>(name); }
    QAbstractButton* button(const QString& name) const { return get<QAbstractButton>(name); }
    QAbstractButton* submit() const { return button(QStringLiteral("login-submit-button")); }
    QAbstractButton* sendCode() const { return button(QStringLiteral("auth-send-code-button")); }
    // isVisibleTo() asks whether the widget would show if the page did, so the answer does not
    // depend on the state of the window. An unknown name counts as not shown.
    bool shown(const QString& name) const {
        QWidget* w = get(name);
        return w && w->isVisibleTo(page.get());
    }
    QString title() const { return get<QLabel>(QStringLiteral("auth-title"))->text(); }
    // The error line, "" while it is hidden.
    QString error() const {
        // A null QString compares equal to "", so tests may expect either form for a hidden line.
        if (!shown(QStringLiteral("auth-error-text"))) return QString();
        return get<QLabel>(QStringLiteral("auth-error-text"))->text();
    }
    // A page without a bar and a page with a hidden bar both read as empty text.
    QString bar() const {
        MessageBar* b = MessageBar::of(page.get());
        return b && !b->isHidden() ? b->text() : QString();
    }
    // Always goes through the sign-in view, the one that shows the register and forgot links.
    // Asking for the register view while on it therefore leaves and reopens it, with the side
    // effects of a switch; asking for "login" on the sign-in view does nothing.
    void toView(const QString& view) {
        if (title() != u"VorlaneAI") button(QStringLiteral("auth-back-link"))->click();
        if (view == u"register") button(QStringLiteral("auth-register-link"))->click();
        if (view == u"forgot") button(QStringLiteral("auth-forgot-link"))->click();
    }
    // A real mouse click that toggles: a second call takes the agreement back. Tests call it while
    // the sign-in view is up, since the other views do not show the box.
    void tickAgreement() {
        auto* box = get<QAbstractButton>(QStringLiteral("login-agreement-checkbox"));
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    }
    // Sets all five fields in any view, including those the view hides. A view has to ignore the
    // hidden ones: the sign-in rows leave name, code and confirm empty and still pass. setText()
    // also stands apart from typing, so the filtering of typed codes is tested elsewhere with key
    // clicks and insert().
    void fill(const QString& name, const QString& account, const QString& code,
              const QString& password, const QString& confirm) {
        field(QStringLiteral("auth-name-field"))->setText(name);
        field(QStringLiteral("login-account-field"))->setText(account);
        field(QStringLiteral("auth-code-field"))->setText(code);
        field(QStringLiteral("login-password-field"))->setText(password);
        field(QStringLiteral("auth-confirm-field"))->setText(confirm);
    }
    // Lists what this fixture's own server received, in order of arrival. A page built on other
    // services sends nothing here; signInFailures asks the other server for its count instead.
    QStringList requestLines() const {
        QStringList lines;
        for (const auto& r : f.server.requests()) lines << requestLine(r);
        return lines;
    }

    // The order of these members matters. They are destroyed in reverse, so the page goes first,
    // before the callback record and the services it holds a pointer into.
    ServicesFixture f;
    std::shared_ptr<Callback> callback = std::make_shared<Callback>();
    std::unique_ptr<AuthPage> page;
};

// Builds the line a recorded request is compared with: api("POST", kTokenPath) gives "POST
// /api/admin/oauth2/token".
QString api(const QString& method, const QString& path) {
    return method + QStringLiteral(" /api/admin") + path;
}

}  // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. A failed QCOMPARE or QVERIFY returns from the slot at once, so clean-up written at
// the end of a test is skipped on failure.
class TestAuthPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every row of every test. Some tests switch to dark and go back only in their
    // last lines, so a failure halfway would otherwise leave the dark theme to the tests that
    // follow.
    void init() { AppThemeState::instance().setMode(AppThemeMode::light); }

    // rows and hints are read with the same index, so they need the same length. The agreement box
    // has "" as its hint only to keep them aligned; hints are compared for line edits alone.
    void views_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("submitLabel");
        QTest::addColumn<QStringList>("rows");   // visible rows, top to bottom
        QTest::addColumn<QStringList>("hints");  // their hint texts
        QTest::addColumn<QStringList>("links");

        QTest::newRow("login") << "login"
                               << "VorlaneAI" << QString::fromUtf8("登录")
                               << QStringList{"login-account-field", "login-password-field",
                                              "login-agreement-checkbox"}
                               << QStringList{"填写邮箱/手机号", "填写密码", ""}
                               << QStringList{"auth-forgot-link", "auth-or-text",
                                              "auth-register-link"};
        QTest::newRow("register") << "register" << QString::fromUtf8("注册账户")
                                  << QString::fromUtf8("注 册")
                                  << QStringList{"auth-name-field", "login-account-field",
                                                 "auth-code-field", "login-password-field",
                                                 "auth-confirm-field"}
                                  << QStringList{"输入姓名", "手机号/邮箱", "输入验证码",
                                                 "填写密码", "再次输入密码"}
                                  << QStringList{"auth-back-link"};
        QTest::newRow("forgot password")
            << "forgot" << QString::fromUtf8("找回密码") << QString::fromUtf8("确 认")
            << QStringList{"login-account-field", "auth-code-field", "login-password-field",
                           "auth-confirm-field"}
            << QStringList{"手机号/邮箱", "输入验证码", "填写新密码", "再次填写新密码"}
            << QStringList{"auth-back-link"};
    }
    void views() {
        QFETCH(QString, view);
        QFETCH(QString, title);
        QFETCH(QString, submitLabel);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, hints);
        QFETCH(QStringList, links);
        PageFixture p;
        p.toView(view);
        QCOMPARE(p.title(), title);
        QCOMPARE(p.submit()->text(), submitLabel);
        QVERIFY(!p.shown(QStringLiteral("auth-error-text")));

        // Lists every row the page can show. The visible names are collected in this order, so the
        // rows column has to follow it too, and comparing the whole list also catches a row that
        // should be hidden.
        const QStringList allRows{"auth-name-field",    "login-account-field",
                                  "auth-code-field",    "login-password-field",
                                  "auth-confirm-field", "login-agreement-checkbox"};
        QStringList visible;
        for (const QString& name : allRows) {
            if (p.shown(name)) visible << name;
        }
        QCOMPARE(visible, rows);
        // Starting at -1 lets a first row at y = 0 pass. The strict comparison below also fails
        // when two rows share the same top.
        int lastTop = -1;
        for (int i = 0; i < rows.size(); ++i) {
            QWidget* w = p.get(rows[i]);
            // Mapped to the page so that the positions can be compared however deeply each row is
            // nested.
            const int top = w->mapTo(p.page.get(), QPoint(0, 0)).y();
            QVERIFY2(top > lastTop, qPrintable(rows[i]));  // in this order
            lastTop = top;
            if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                QCOMPARE(edit->placeholderText(), hints[i]);
                QCOMPARE(edit->height(), 48);
            }
        }
        // Only the views that ask for a code offer to send one.
        QCOMPARE(p.shown(QStringLiteral("auth-send-code-button")), view != u"login");
        // Checked in every view, even where the confirm field is hidden: switching views must not
        // turn either field into readable text.
        QCOMPARE(p.field(QStringLiteral("login-password-field"))->echoMode(), QLineEdit::Password);
        QCOMPARE(p.field(QStringLiteral("auth-confirm-field"))->echoMode(), QLineEdit::Password);

        for (const char* name :
             {"auth-forgot-link", "auth-or-text", "auth-register-link", "auth-back-link"}) {
            // Compares both ways, so a link that should be hidden fails the row just as a missing
            // one does.
            QCOMPARE(p.shown(name), links.contains(name));
        }
    }

    // Field values per view, and the error line that a submit leaves; only a row that passes
    // every check reaches the backend, which refuses it here.
    void submitChecks_data() {
        // Each row must stream one value per column, in this order. The helper text columns come
        // last: message is the expected error line, while request and body describe what the
        // server should have received.
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<bool>("agreed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("request");  // "" when nothing may be sent
        QTest::addColumn<QString>("body");

        const QString login = api("POST", kTokenPath);
        const QString reg = api("POST", kRegisterPath);
        const QString reset = api("POST", kResetPath);
        // Covers a missing account, a missing password and an account of blanks; the user gets one
        // text for all of them.
        const QString empty = QString::fromUtf8("请输入邮箱/手机号和密码");
        // Sign-in names the e-mail first and the other two views name the phone number first. The
        // texts look alike, so keep the two constants apart when adding rows.
        const QString badLoginAccount = QString::fromUtf8("邮箱/手机号格式不正确");
        const QString badAccount = QString::fromUtf8("手机号/邮箱格式不正确");
        const QString shortPassword = QString::fromUtf8("密码长度至少 6 位");
        const QString badCode = QString::fromUtf8("验证码格式不正确");
        const QString refused = QString::fromUtf8("账号或密码错误");

        // view, name, account, code, password, confirm, agreed
        QTest::newRow("login empty") << "login"
                                     << ""
                                     << ""
                                     << ""
                                     << ""
                                     << "" << true << empty << ""
                                     << "";
        QTest::newRow("login empty password") << "login"
                                              << ""
                                              << "123456"
                                              << ""
                                              << ""
                                              << "" << true << empty << ""
                                              << "";
        // Spaces and a tab trim down to nothing, so this counts as a missing account and not as a
        // badly formed one.
        QTest::newRow("login blank account") << "login"
                                             << ""
                                             << " \t "
                                             << ""
                                             << "secret1"
                                             << "" << true << empty << ""
                                             << "";
        // One digit short. The accepted numbers in this table have 6, 11 and 15 digits, so
        // together with the 16-digit row both ends of the range are pinned down.
        QTest::newRow("login 5 digits") << "login"
                                        << ""
                                        << "12345"
                                        << ""
                                        << "secret1"
                                        << "" << true << badLoginAccount << ""
                                        << "";
        QTest::newRow("login 16 digits") << "login"
                                         << ""
                                         << "1234567890123456"
                                         << ""
                                         << "secret1"
                                         << "" << true << badLoginAccount << ""
                                         << "";
        // Full-width digits are digits to Unicode, and QChar::isDigit() accepts them. The page
        // must take ASCII digits only, so a change to such a helper would break this row.
        QTest::newRow("login wide digits") << "login"
                                           << "" << QString::fromUtf8("１２３４５６") << ""
                                           << "secret1"
                                           << "" << true << badLoginAccount << ""
                                           << "";
        QTest::newRow("login address with a space") << "login"
                                                    << ""
                                                    << "a b@x.cn"
                                                    << ""
                                                    << "secret1"
                                                    << "" << true << badLoginAccount << ""
                                                    << "";
        // U+3000 is white space outside ASCII. It stands inside the address, where trimming cannot
        // remove it, so the format check itself has to refuse it.
        QTest::newRow("login address with an ideographic space")
            << "login"
            << "" << QString::fromUtf8("a　b@x.cn") << ""
            << "secret1"
            << "" << true << badLoginAccount << ""
            << "";
        QTest::newRow("login address without a dot") << "login"
                                                     << ""
                                                     << "a@xcn"
                                                     << ""
                                                     << "secret1"
                                                     << "" << true << badLoginAccount << ""
                                                     << "";
        QTest::newRow("login address ending in a dot") << "login"
                                                       << ""
                                                       << "a@x."
                                                       << ""
                                                       << "secret1"
                                                       << "" << true << badLoginAccount << ""
                                                       << "";
        QTest::newRow("login two at signs") << "login"
                                            << ""
                                            << "a@b@c.d"
                                            << ""
                                            << "secret1"
                                            << "" << true << badLoginAccount << ""
                                            << "";
        // The first line alone would be a valid six-digit number. The check has to cover the whole
        // text, so a pattern that matches line by line would wrongly let this through.
        QTest::newRow("login digits and a line break") << "login"
                                                       << ""
                                                       << "123456\n7"
                                                       << ""
                                                       << "secret1"
                                                       << "" << true << badLoginAccount << ""
                                                       << "";
        QTest::newRow("login short password") << "login"
                                              << ""
                                              << "a@b.c"
                                              << ""
                                              << "12345"
                                              << "" << true << shortPassword << ""
                                              << "";
        // Account and password are valid here, so the missing agreement is the only thing that can
        // stop the request.
        QTest::newRow("login not agreed")
            << "login"
            << ""
            << "a@b.c"
            << ""
            << "secret1"
            << "" << false << QString::fromUtf8("请先同意服务条款和隐私政策") << ""
            << "";
        // The account is trimmed but the password is not: six spaces count as six characters and
        // travel as "++++++" in the form body. The closing "&" in the expected text proves that
        // the value ends there.
        QTest::newRow("login trimmed account, password of spaces")
            << "login"
            << ""
            << "  123456 "
            << ""
            << "      "
            << "" << true << refused << login << "username=123456&password=++++++&";
        QTest::newRow("login 15 digits")
            << "login"
            << ""
            << "123456789012345"
            << ""
            << "secret1"
            << "" << true << refused << login << "username=123456789012345&";
        // Length is counted in UTF-16 units, as QString does. Each emoji takes two, so three of
        // them reach the minimum of 6. The "@" is sent as %40.
        QTest::newRow("login shortest address, password of 6 units")
            << "login"
            << ""
            << "a@b.c"
            << "" << QString::fromUtf8("😀😀😀") << "" << true << refused << login
            << "username=a%40b.c&";

        // Everything is wrong at once, and the name is what gets reported: registration checks it
        // before the other fields.
        QTest::newRow("register empty") << "register"
                                        << ""
                                        << ""
                                        << ""
                                        << ""
                                        << "" << false << QString::fromUtf8("请输入姓名") << ""
                                        << "";
        QTest::newRow("register blank name")
            << "register"
            << "  "
            << "a@b.c"
            << "1234"
            << "secret1"
            << "secret1" << false << QString::fromUtf8("请输入姓名") << ""
            << "";
        QTest::newRow("register bad account") << "register"
                                              << "Bo"
                                              << "12345"
                                              << "1234"
                                              << "secret1"
                                              << "secret1" << false << badAccount << ""
                                              << "";
        // Password, confirmation and code are all wrong here, and the short password wins.
        // Together with the next rows this fixes the order of registration: password length, then
        // confirmation, then code.
        QTest::newRow("register short password first") << "register"
                                                       << "Bo"
                                                       << "a@b.c"
                                                       << ""
                                                       << "12345"
                                                       << "x" << false << shortPassword << ""
                                                       << "";
        // The confirmation differs only by a trailing space, so neither password may be trimmed
        // before they are compared. The code is empty as well, which shows that the confirmation
        // is checked first.
        QTest::newRow("register confirm differs")
            << "register"
            << "Bo"
            << "a@b.c"
            << ""
            << "secret1"
            << "secret1 " << false << QString::fromUtf8("两次密码输入不一致") << ""
            << "";
        QTest::newRow("register code of 3 digits") << "register"
                                                   << "Bo"
                                                   << "a@b.c"
                                                   << "123"
                                                   << "secret1"
                                                   << "secret1" << false << badCode << ""
                                                   << "";
        // Only sign-in needs the agreement. The spaces around the account are gone in the JSON
        // body.
        QTest::newRow("register passes without the agreement")
            << "register"
            << " Bo "
            << " a@b.c "
            << "1234"
            << "secret1"
            << "secret1" << false << refused << reg << R"("account":"a@b.c")";

        QTest::newRow("reset bad account") << "forgot"
                                           << ""
                                           << "a@b"
                                           << "1234"
                                           << "secret1"
                                           << "secret1" << false << badAccount << ""
                                           << "";
        // The reset checks the code before the passwords, the other way round from registration:
        // the short password and the differing confirmation are not reported here.
        QTest::newRow("reset no code") << "forgot"
                                       << ""
                                       << "a@b.c"
                                       << ""
                                       << "12345"
                                       << "x" << false << badCode << ""
                                       << "";
        QTest::newRow("reset short password") << "forgot"
                                              << ""
                                              << "a@b.c"
                                              << "1234"
                                              << "12345"
                                              << "12345" << false << shortPassword << ""
                                              << "";
        QTest::newRow("reset confirm differs")
            << "forgot"
            << ""
            << "a@b.c"
            << "1234"
            << "secret1"
            << "secret2" << false << QString::fromUtf8("两次输入的新密码不一致") << ""
            << "";
        // The body is compared in full and has no confirmation in it: that field is used only for
        // the check on the page.
        QTest::newRow("reset passes")
            << "forgot"
            << ""
            << "13800000000"
            << "1234"
            << "secret1"
            << "secret1" << false << refused << reset
            << R"({"account":"13800000000","code":"1234","newPassword":"secret1"})";
    }
    void submitChecks() {
        QFETCH(QString, view);
        QFETCH(QString, name);
        QFETCH(QString, account);
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(bool, agreed);
        QFETCH(QString, message);
        QFETCH(QString, request);
        QFETCH(QString, body);

        PageFixture p;
        // All three submit paths answer with a refusal, so a row that passes the checks ends in a
        // known error whichever view sent it, and the page never leaves its view through success.
        for (const QString& path : {kTokenPath, kRegisterPath, kResetPath}) {
            answerApi(p.f.server, "POST", path, 200, kRefused);
        }
        p.toView(view);
        if (agreed) p.tickAgreement();
        p.fill(name, account, code, password, confirm);
        p.submit()->click();
        // A failed local check leaves the button enabled and this passes at once. After a real
        // request it waits until the answer has been handled, so the error line below is final.
        QTRY_VERIFY(p.submit()->isEnabled());

        QCOMPARE(p.error(), message);
        if (request.isEmpty()) {
            QCOMPARE(p.f.server.requestCount(), 0);
        } else {
            // Comparing the whole list also proves that one click sent exactly one request.
            QCOMPARE(p.requestLines(), QStringList{request});
            // The body column may hold just a fragment, hence contains(); on failure the full body
            // is printed.
            QVERIFY2(bodyText(p.f.server.lastRequest()).contains(body),
                     qPrintable(bodyText(p.f.server.lastRequest())));
        }
        QCOMPARE(p.bar(), QString());  // failures never go to the message bar
        // A failure keeps the view and what was typed.
        p.toView(view);
        // For register and reset the call above leaves the view and opens it again, which empties
        // code and confirmation. Account and password outlive a switch, so they can be compared in
        // all three views, exactly as typed and untrimmed.
        QCOMPARE(p.field(QStringLiteral("login-account-field"))->text(), account);
        QCOMPARE(p.field(QStringLiteral("login-password-field"))->text(), password);
    }

    void signInHandsTheProfileOn() {
        PageFixture p;
        answerApi(p.f.server, "POST", kTokenPath, 200, kToken);
        answerApi(p.f.server, "GET", kInfoPath, 200, kProfile);
        // Set before the submit. Without a gate the callback would return at once and the busy
        // state checked below could not be observed.
        p.callback->gate = AsyncEvent::create();

        p.field(QStringLiteral("login-account-field"))->setText(QStringLiteral(" ann@x.cn "));
        auto* password = p.field(QStringLiteral("login-password-field"));
        QTest::keyClicks(password, QStringLiteral("secret1"));
        p.tickAgreement();
        // Return in the password field stands in for a click on the button; the keys before it go
        // through the field's normal input handling.
        QTest::keyClick(password, Qt::Key_Return);

        // The profile shows up once the token and profile requests are done and the callback has
        // been entered, so the request list is complete from here on.
        QTRY_COMPARE(p.callback->profiles.size(), 1);
        QCOMPARE(p.callback->profiles[0].userId, QStringLiteral("7"));
        QCOMPARE(p.callback->profiles[0].name, QStringLiteral("Ann"));
        QCOMPARE(p.requestLines(), QStringList({api("POST", kTokenPath), api("GET", kInfoPath)}));
        // The spaces around the account are gone and the form fields are compared in full,
        // including their order.
        QCOMPARE(bodyText(p.f.server.requests()[0]),
                 QStringLiteral("username=ann%40x.cn&password=secret1&grant_type=password&"
                                "scope=server"));
        QCOMPARE(qs(p.f.server.lastRequest().header("authorization")),
                 QStringLiteral("Bearer tok-9"));

        // Until the callback returns the button spins and a second press does nothing.
        QVERIFY(!p.submit()->isEnabled());
        QCOMPARE(p.submit()->text(), QString());
        QVERIFY(p.shown(QStringLiteral("login-submit-spinner")));
        QTest::keyClick(password, Qt::Key_Return);
        p.submit()->click();
        // Gives a wrongly started second sign-in time to reach the server. The counts below must
        // still be those of the first one: two requests and one profile.
        QTest::qWait(50);
        QCOMPARE(p.f.server.requestCount(), 2);
        QCOMPARE(p.callback->profiles.size(), 1);

        // Lets the callback return, which is what ends the busy state: the label comes back and
        // the spinner goes.
        p.callback->gate->set();
        QTRY_VERIFY(p.submit()->isEnabled());
        QCOMPARE(p.submit()->text(), QString::fromUtf8("登录"));
        QVERIFY(!p.shown(QStringLiteral("login-submit-spinner")));
        QCOMPARE(p.error(), QString());
    }

    // The scenario text selects a branch in signInFailures(); a text that matches none runs as a
    // normal sign-in. tokenStored is true wherever the token request succeeded, even if the
    // profile or the callback failed afterwards.
    void signInFailures_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("tokenStored");
        const QString offline = QString::fromUtf8("请求失败，请检查网络后重试");
        QTest::newRow("envelope refusal")
            << "refused" << QString::fromUtf8("账号或密码错误") << false;
        QTest::newRow("http 400") << "http 400"
                                  << "invalid_grant" << false;
        QTest::newRow("answer without token") << "no token"
                                              << "Login response did not contain a token." << false;
        QTest::newRow("profile fails") << "profile 500" << QString::fromUtf8("服务器错误") << true;
        QTest::newRow("profile of the wrong shape")
            << "profile shape"
            << "Expected current user to be a JSON object." << true;
        QTest::newRow("callback raises a backend error")
            << "callback api" << QString::fromUtf8("资料加载失败") << true;
        // Only the text of an ApiException reaches the user. Any other exception, here a
        // runtime_error saying "boom", ends in the same general message as a broken connection.
        QTest::newRow("callback raises something else") << "callback other" << offline << true;
        QTest::newRow("connection cut") << "cut" << offline << false;
        QTest::newRow("time-out") << "timeout" << offline << false;
        QTest::newRow("sign-in client missing")
            << "unconfigured" << QString::fromUtf8("登录服务尚未配置 OAuth 客户端参数") << false;
    }
    void signInFailures() {
        QFETCH(QString, scenario);
        QFETCH(QString, message);
        QFETCH(bool, tokenStored);

        // These objects are declared before the page that may use them, so they are destroyed
        // after it.
        ServicesFixture other;
        BackendConfig unconfigured = other.server.config();
        // A client id of blanks counts as not configured, so the sign-in has to stop before it
        // sends anything. The request count of this server is checked further down.
        unconfigured.oauthClientId = QStringLiteral("  ");
        BackendServices unconfiguredServices(unconfigured,
                                             std::make_unique<MemoryTokenPersistence>());
        std::unique_ptr<PageFixture> made;
        if (scenario == u"unconfigured") {
            made = std::make_unique<PageFixture>(unconfiguredServices);
        } else {
            // Only the time-out scenario gets a short limit. The others keep 5s so that a slow
            // machine does not turn their answers into time-outs.
            made = std::make_unique<PageFixture>(scenario == u"timeout" ? 200ms : 5000ms);
        }
        PageFixture& p = *made;
        FakeBackend& server = scenario == u"unconfigured" ? other.server : p.f.server;

        // Both steps succeed by default, and each scenario then replaces one answer. This depends
        // on a later registration for the same method and path taking over from the earlier one.
        answerApi(server, "POST", kTokenPath, 200, kToken);
        answerApi(server, "GET", kInfoPath, 200, kProfile);
        if (scenario == u"refused") answerApi(server, "POST", kTokenPath, 200, kRefused);
        if (scenario == u"http 400") {
            answerApi(server, "POST", kTokenPath, 400, R"({"msg":"invalid_grant"})");
        }
        if (scenario == u"no token") {
            answerApi(server, "POST", kTokenPath, 200, R"({"token_type":"bearer"})");
        }
        if (scenario == u"profile 500") {
            answerApi(server, "GET", kInfoPath, 500, R"({"msg":"服务器错误"})");
        }
        if (scenario == u"profile shape") answerApi(server, "GET", kInfoPath, 200, kOk);
        if (scenario == u"callback api") {
            p.callback->failure =
                std::make_exception_ptr(ApiException(QString::fromUtf8("资料加载失败")));
        }
        if (scenario == u"callback other") {
            p.callback->failure = std::make_exception_ptr(std::runtime_error("boom"));
        }
        if (scenario == u"cut") {
            server.onApi("POST", kTokenPath.toStdString(), FakeBackend::truncated("{\"a", 100));
        }
        if (scenario == u"timeout") {
            // The 2s delay is far beyond the 200ms limit of this scenario, so the page gives up
            // before the token arrives.
            server.onApi("POST", kTokenPath.toStdString(),
                         server.delayed(2s, FakeBackend::json(200, kToken)));
        }

        // Valid input plus the agreement, so no local check can produce the message and each error
        // comes from the step under test.
        p.field(QStringLiteral("login-account-field"))->setText(QStringLiteral("ann@x.cn"));
        p.field(QStringLiteral("login-password-field"))->setText(QStringLiteral("secret1"));
        p.tickAgreement();
        p.submit()->click();
        // Whatever step failed, the button must become usable again; a page stuck in its busy
        // state times out here.
        QTRY_VERIFY(p.submit()->isEnabled());

        QCOMPARE(p.error(), message);
        QCOMPARE(p.title(), QStringLiteral("VorlaneAI"));
        QCOMPARE(p.bar(), QString());
        if (scenario == u"unconfigured") QCOMPARE(other.server.requestCount(), 0);
        // The page never clears the token that the sign-in stored.
        QCOMPARE(p.f.services.tokenStore().token().has_value(), tokenStored);

        // The next attempt clears the line.
        answerApi(server, "POST", kTokenPath, 200, kRefused);
        p.field(QStringLiteral("login-password-field"))->clear();
        // The empty password fails the local check, so its text replaces the old error
        // synchronously and no waiting is needed.
        p.submit()->click();
        QCOMPARE(p.error(), QString::fromUtf8("请输入邮箱/手机号和密码"));
    }

    void sendCode_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        // The column type is QByteArray, so the rows wrap their literals: Qt Test would store a
        // plain char pointer as a QString, which does not match the column.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("bar");
        const QString sent = QString::fromUtf8("验证码已发送");
        QTest::newRow("register") << "register"
                                  << "/appUserExtend/register/code/a@b.cn" << 200 << QByteArray(kOk)
                                  << "" << sent;
        QTest::newRow("forgot password")
            << "forgot"
            << "/appUserExtend/forget/code/a@b.cn" << 200 << QByteArray(kOk) << "" << sent;
        // The request itself succeeds with status 200 and only the envelope refuses. This must
        // look the same to the user as the HTTP 500 of the next row: error line set, message bar
        // empty.
        QTest::newRow("refused in the envelope") << "register"
                                                 << "/appUserExtend/register/code/a@b.cn" << 200
                                                 << QByteArray(R"({"code":429,"msg":"发送太频繁"})")
                                                 << QString::fromUtf8("发送太频繁") << "";
        QTest::newRow("http 500") << "forgot"
                                  << "/appUserExtend/forget/code/a@b.cn" << 500
                                  << QByteArray(R"({"msg":"短信服务不可用"})")
                                  << QString::fromUtf8("短信服务不可用") << "";
    }
    void sendCode() {
        QFETCH(QString, view);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        QFETCH(QString, bar);
        PageFixture p;
        // Held back by 100ms so that the sending state can be checked before the answer arrives.
        p.f.server.onApi(
            "GET", path.toStdString(),
            p.f.server.delayed(100ms, FakeBackend::json(status, answer.toStdString())));
        p.toView(view);
        const QString idle = QString::fromUtf8("发送验证码");
        QCOMPARE(p.sendCode()->text(), idle);

        // An account that is not one: the error line, no request, the button stays usable.
        p.field(QStringLiteral("login-account-field"))->setText(QStringLiteral("12345"));
        // The send button checks the account alone. Name, code and passwords are still empty here
        // and must not be reported.
        p.sendCode()->click();
        QCOMPARE(p.error(), QString::fromUtf8("手机号/邮箱格式不正确"));
        QVERIFY(p.sendCode()->isEnabled());
        QCOMPARE(p.sendCode()->text(), idle);
        QCOMPARE(p.f.server.requestCount(), 0);

        // A valid one: the error goes, the button waits for the answer.
        p.field(QStringLiteral("login-account-field"))->setText(QStringLiteral(" a@b.cn "));
        p.sendCode()->click();
        // The old error has to go when the request starts and not when it is answered, so it is
        // compared before the event loop runs again.
        QCOMPARE(p.error(), QString());
        QCOMPARE(p.sendCode()->text(), QString::fromUtf8("发送中..."));
        QVERIFY(!p.sendCode()->isEnabled());
        p.sendCode()->click();  // ignored while sending

        QTRY_VERIFY(p.sendCode()->isEnabled());
        QCOMPARE(p.sendCode()->text(), idle);
        // Still one request: neither the refused account nor the click on the disabled button
        // reached the server.
        QCOMPARE(p.f.server.requestCount(), 1);
        QCOMPARE(qs(p.f.server.lastRequest().path), QStringLiteral("/api/admin") + path);
        QCOMPARE(p.error(), error);
        QCOMPARE(p.bar(), bar);
        // No countdown: another code can be asked for at once.
        p.sendCode()->click();
        QTRY_COMPARE(p.f.server.requestCount(), 2);
    }

    // Checks that the two buttons have separate busy states. The registration is answered after
    // 300ms and the code request without delay, so the code request starts second and finishes
    // first.
    void codeRequestAndSubmitRunSideBySide() {
        PageFixture p;
        answerApi(p.f.server, "GET", "/appUserExtend/register/code/a@b.cn", 200, kOk);
        p.f.server.onApi("POST", kRegisterPath.toStdString(),
                         p.f.server.delayed(300ms, FakeBackend::json(200, kOk)));
        p.toView("register");
        p.fill("Bo", "a@b.cn", "1234", "secret1", "secret1");
        p.submit()->click();
        QVERIFY(!p.submit()->isEnabled());
        p.sendCode()->click();
        QVERIFY(!p.sendCode()->isEnabled());

        QTRY_COMPARE(p.bar(), QString::fromUtf8("验证码已发送"));
        QVERIFY(!p.submit()->isEnabled());  // the registration still runs
        // Its success replaces the bar showing.
        QTRY_COMPARE(p.bar(), QString::fromUtf8("注册成功，请登录"));
        // The second message replaced the first one and was not queued behind it, so nothing is
        // waiting to be shown.
        QVERIFY(MessageBar::of(p.page.get())->pending().isEmpty());
        QVERIFY(p.submit()->isEnabled());
    }

    void successReturnsToSignIn_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("register")
            << "register" << kRegisterPath
            << R"({"name":"Bo","account":"bo@x.cn","password":"secret1","confirmPassword":"secret1","code":"1234"})"
            << QString::fromUtf8("注册成功，请登录");
        QTest::newRow("reset") << "forgot" << kResetPath
                               << R"({"account":"bo@x.cn","code":"1234","newPassword":"secret1"})"
                               << QString::fromUtf8("重置成功，请使用新密码登录");
    }
    void successReturnsToSignIn() {
        QFETCH(QString, view);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, message);
        PageFixture p;
        answerApi(p.f.server, "POST", path, 200, kOk);
        // An older message is still up for 4s. The success text must take its place at once;
        // queued behind it, the comparison with the bar below would fail.
        MessageBar::show(p.page.get(), QStringLiteral("older"), 4s, MessageBar::Mode::replace);
        p.toView(view);
        // Name and account have spaces around them, to show that the body sent is trimmed while
        // the fields keep the typed text.
        p.fill(" Bo ", " bo@x.cn ", "1234", "secret1", "secret1");
        p.submit()->click();
        // The title changes back only after the answer, so this waits for the whole request.
        QTRY_COMPARE(p.title(), QStringLiteral("VorlaneAI"));

        // Compared as a full list: a token request in it would mean that the page had signed in on
        // its own.
        QCOMPARE(p.requestLines(), QStringList{api("POST", path)});
        QCOMPARE(bodyText(p.f.server.lastRequest()), body);
        QCOMPARE(p.bar(), message);
        QCOMPARE(MessageBar::of(p.page.get())->duration(), 4000ms);
        QCOMPARE(p.error(), QString());
        QVERIFY(p.submit()->isEnabled());
        QCOMPARE(p.field(QStringLiteral("login-account-field"))->text(),
                 QStringLiteral(" bo@x.cn "));
        // After success the secrets are cleared, password included, unlike a plain switch of
        // views, which keeps the password. Name and account stay, so the user can sign in with the
        // account just used.
        QCOMPARE(p.field(QStringLiteral("login-password-field"))->text(), QString());
        QCOMPARE(p.field(QStringLiteral("auth-name-field"))->text(), QStringLiteral(" Bo "));
        QCOMPARE(p.field(QStringLiteral("auth-code-field"))->text(), QString());
        QCOMPARE(p.field(QStringLiteral("auth-confirm-field"))->text(), QString());
        QVERIFY(p.callback->profiles.isEmpty());  // never signs in by itself
    }

    // Pins down which state belongs to the page and which to a single view. Name, account,
    // password and agreement survive a switch; code, confirmation and error line do not.
    void switchingViewsKeepsWhatWasTyped() {
        PageFixture p;
        p.tickAgreement();
        p.toView("register");
        // A code of two digits makes the submit fail locally, so there is an error line to lose
        // and no request is sent.
        p.fill("Bo", "a@b.cn", "12", "secret1", "secret1");
        p.submit()->click();
        QCOMPARE(p.error(), QString::fromUtf8("验证码格式不正确"));

        p.toView("login");
        QCOMPARE(p.error(), QString());
        QVERIFY(p.get<QAbstractButton>(QStringLiteral("login-agreement-checkbox"))->isChecked());
        p.toView("register");
        QCOMPARE(p.field(QStringLiteral("auth-name-field"))->text(), QStringLiteral("Bo"));
        QCOMPARE(p.field(QStringLiteral("login-account-field"))->text(), QStringLiteral("a@b.cn"));
        QCOMPARE(p.field(QStringLiteral("login-password-field"))->text(),
                 QStringLiteral("secret1"));
        QCOMPARE(p.field(QStringLiteral("auth-code-field"))->text(), QString());
        QCOMPARE(p.field(QStringLiteral("auth-confirm-field"))->text(), QString());

        // The agreement still counts after the round trip.
        p.toView("login");
        // Account and password were typed in the register view. The sign-in gets past its local
        // checks with them, so the single request shows that the kept values and the agreement are
        // really used.
        answerApi(p.f.server, "POST", kTokenPath, 200, kRefused);
        p.submit()->click();
        QTRY_VERIFY(p.submit()->isEnabled());
        QCOMPARE(p.f.server.requestCount(), 1);

        // Unticking withdraws it.
        p.tickAgreement();
        p.submit()->click();
        // The count below stays at 1, so the withdrawn agreement stops the sign-in before anything
        // is sent.
        QCOMPARE(p.error(), QString::fromUtf8("请先同意服务条款和隐私政策"));
        QCOMPARE(p.f.server.requestCount(), 1);
    }

    // Key_Return is the main key and Key_Enter the one on the number pad; both must behave alike.
    // Every field of the other views gets its own row to show that it submits nothing.
    void enterSubmitsOnlyFromTheSignInPassword_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<bool>("submits");
        QTest::newRow("login password") << "login"
                                        << "login-password-field" << true;
        QTest::newRow("login account") << "login"
                                       << "login-account-field" << false;
        for (const char* f : {"auth-name-field", "login-account-field", "auth-code-field",
                              "login-password-field", "auth-confirm-field"}) {
            QTest::addRow("register %s", f) << "register" << f << false;
        }
        for (const char* f : {"login-account-field", "auth-code-field", "login-password-field",
                              "auth-confirm-field"}) {
            QTest::addRow("forgot %s", f) << "forgot" << f << false;
        }
    }
    void enterSubmitsOnlyFromTheSignInPassword() {
        QFETCH(QString, view);
        QFETCH(QString, fieldName);
        QFETCH(bool, submits);
        PageFixture p;
        for (const QString& path : {kTokenPath, kRegisterPath, kResetPath}) {
            answerApi(p.f.server, "POST", path, 200, kRefused);
        }
        // Done before leaving the sign-in view. With all fields valid and the agreement given, an
        // unwanted submit would really reach the server and could not hide behind a failed check.
        p.tickAgreement();
        p.toView(view);
        p.fill("Bo", "a@b.cn", "1234", "secret1", "secret1");
        QTest::keyClick(p.field(fieldName), Qt::Key_Return);
        QTest::keyClick(p.field(fieldName), Qt::Key_Enter);
        if (submits) {
            QVERIFY(!p.submit()->isEnabled());
            QTRY_VERIFY(p.submit()->isEnabled());
            QCOMPARE(p.f.server.requestCount(), 1);  // the second Enter came while busy
        } else {
            // Time for a stray request to arrive. The empty error line then shows that not even a
            // local check was run.
            QTest::qWait(50);
            QVERIFY(p.submit()->isEnabled());
            QCOMPARE(p.f.server.requestCount(), 0);
            QCOMPARE(p.error(), QString());
        }
    }

    void codeFieldTakesFourDigits_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("digits") << "1234"
                                << "1234";
        QTest::newRow("letters between") << "1a2b3c"
                                         << "123";
        QTest::newRow("a fifth digit") << "12345"
                                       << "1234";
        QTest::newRow("only letters") << "abc -"
                                      << "";
    }
    // Goes through key clicks because setText() does not take the path of typed input. Rejected
    // characters are dropped one at a time: "1a2b3c" leaves "123", and the letters neither block
    // nor clear what is there.
    void codeFieldTakesFourDigits() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        PageFixture p;
        p.toView("register");
        auto* code = p.field(QStringLiteral("auth-code-field"));
        QTest::keyClicks(code, typed);
        QCOMPARE(code->text(), kept);
    }

    void codeFieldFiltersPastes() {
        PageFixture p;
        p.toView("forgot");
        auto* code = p.field(QStringLiteral("auth-code-field"));
        // insert() puts in a whole text at once, as a paste does, so the filter has to work on
        // several characters together.
        code->insert(QString::fromUtf8("１２３"));  // wide digits are not digits here
        QCOMPARE(code->text(), QString());
        // The other characters are dropped before the length is cut: the digits are 98765 and the
        // first four stay. Cutting first would leave " 9-8" and thus only 98.
        code->insert(QStringLiteral(" 9-8x7 6 5"));
        QCOMPARE(code->text(), QStringLiteral("9876"));
        // A full field stays as it was when more is typed at its start.
        code->setCursorPosition(0);
        // Inserting and then cutting to four would give 1987 and push out the last digit. The
        // field must refuse the new digit instead.
        QTest::keyClicks(code, QStringLiteral("1"));
        QCOMPARE(code->text(), QStringLiteral("9876"));
        code->clear();
        QTest::keyClicks(code, QStringLiteral("12"));
        // A paste into a partly filled field is shortened to the room left: after 12 only 3 and 4
        // still fit.
        code->insert(QStringLiteral("3456"));
        QCOMPARE(code->text(), QStringLiteral("1234"));
    }

    // Tab walks every view in reading order and wraps around; the scroll area takes no focus.
    void tabOrder_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("login") << "login"
                               << QStringList{"login-account-field",      "login-password-field",
                                              "login-agreement-checkbox", "login-submit-button",
                                              "auth-forgot-link",         "auth-register-link"};
        QTest::newRow("register") << "register"
                                  << QStringList{"auth-name-field",      "login-account-field",
                                                 "auth-code-field",      "auth-send-code-button",
                                                 "login-password-field", "auth-confirm-field",
                                                 "login-submit-button",  "auth-back-link"};
        QTest::newRow("forgot password")
            << "forgot"
            << QStringList{"login-account-field",  "auth-code-field",    "auth-send-code-button",
                           "login-password-field", "auth-confirm-field", "login-submit-button",
                           "auth-back-link"};
    }
    void tabOrder() {
        QFETCH(QString, view);
        QFETCH(QStringList, order);
        PageFixture p;
        // QApplication::focusWidget() is set only while a window of the application is active, so
        // the walk cannot start before that.
        p.page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.page.get()));
        p.toView(view);
        QCOMPARE(p.get(QStringLiteral("auth-scroll"))->focusPolicy(), Qt::NoFocus);
        // The window starts on its first field.
        p.page->focusWidget()->clearFocus();
        QTest::keyClick(p.page.get(), Qt::Key_Tab);
        QStringList seen;
        // Runs one step more than there are controls, so the last name recorded is the first
        // control again. For sign-in that is 7 names for 6 controls.
        for (int i = 0; i <= order.size(); ++i) {
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus);
            seen << focus->objectName();
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        QCOMPARE(seen, order + QStringList{order.first()});
        // Shift+Tab walks back.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        // The loop pressed Tab once more after recording the last name, so the focus was on the
        // second control. One step back gives the first, and another one wraps round to the last.
        QCOMPARE(QApplication::focusWidget()->objectName(), order.first());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), order.last());
    }

    // In each view Tab from the first control visits every control the pointer can use, each
    // drawn focused, and Enter or Space on a link does what its click does.
    void keyboardReachesEveryControl_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("title");
        QTest::newRow("login") << "login"
                               << "auth-register-link" << QString::fromUtf8("注册账户");
        QTest::newRow("register") << "register"
                                  << "auth-back-link"
                                  << "VorlaneAI";
        QTest::newRow("forgot password") << "forgot"
                                         << "auth-back-link"
                                         << "VorlaneAI";
    }
    void keyboardReachesEveryControl() {
        QFETCH(QString, view);
        QFETCH(QString, link);
        QFETCH(QString, title);
        PageFixture p;
        p.page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.page.get()));
        p.toView(view);
        // Complements tabOrder(): that test compares against a fixed list, while this walk also
        // reports controls the list could have forgotten and controls that look the same with and
        // without focus.
        test::KeyboardWalk walk(p.page.get());
        walk.walk();
        QVERIFY2(walk.missed().isEmpty(),
                 qPrintable(QStringLiteral("missed: ") + walk.missed().join(u", ") +
                            QStringLiteral("; walked: ") + walk.describe()));
        QVERIFY2(walk.withoutFocusLook().isEmpty(),
                 qPrintable(walk.withoutFocusLook().join(u", ")));
        // The first key press leaves the view, so it is opened again before the second key is
        // tried.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
            p.toView(view);
            test::KeyboardWalk::press(p.button(link), key);
            QCOMPARE(p.title(), title);
        }
    }

    void firstFocusIsTheAccountField() {
        PageFixture p;
        p.page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.page.get()));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("login-account-field"));
    }

    // Pressing the focused submit from the keyboard: while it is busy the focus goes to no other
    // control, and it is back on the submit when the work ends.
    void busySubmitKeepsTheFocus() {
        PageFixture p;
        // The 150ms delay keeps the page busy long enough to look at the focus in between.
        p.f.server.onApi("POST", kTokenPath.toStdString(),
                         p.f.server.delayed(150ms, FakeBackend::json(200, kRefused)));
        p.page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.page.get()));
        p.field(QStringLiteral("login-account-field"))->setText(QStringLiteral("ann@x.cn"));
        p.field(QStringLiteral("login-password-field"))->setText(QStringLiteral("secret1"));
        p.tickAgreement();
        // Space activates a focused button, so the submit starts without the mouse and the focus
        // begins on the button that is about to be disabled.
        p.submit()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(p.submit(), Qt::Key_Space);
        QVERIFY(!p.submit()->isEnabled());
        QWidget* during = QApplication::focusWidget();
        // Qt moves the focus on to the next widget when the focused one is disabled. No focus at
        // all, a widget that is no button, or the submit itself are all accepted; another button
        // is not, since the next key press would trigger it.
        QVERIFY2(!during || !qobject_cast<QAbstractButton*>(during) || during == p.submit(),
                 qPrintable(during ? during->objectName() : QString()));
        // The forgot link comes right after the submit in tab order, so it is where the focus
        // would land by default.
        QVERIFY(!p.button(QStringLiteral("auth-forgot-link"))->hasFocus());
        QTRY_VERIFY(p.submit()->isEnabled());
        QCOMPARE(p.error(), QString::fromUtf8("账号或密码错误"));
        QVERIFY(p.submit()->hasFocus());
        // Enter on the focused submit runs it too.
        QTest::keyClick(p.submit(), Qt::Key_Return);
        QTRY_COMPARE(p.f.server.requestCount(), 2);
        // Waits for the second sign-in to end, so the page is idle when the fixture is destroyed.
        QTRY_VERIFY(p.submit()->isEnabled());
    }

    // A theme change animates by repainting: no widget of the page is restyled, and every
    // frame repaints the page in the colours of the moment.
    void themeChangeRepaintsWithoutStyleSheets() {
        // With this clock the animation moves only when run() is called, so a colour halfway
        // through can be compared exactly. It is declared before the page and therefore outlives
        // it.
        test::ManualFrameClock clock;
        PageFixture p;
        p.toView("register");  // every kind of control shows
        QVERIFY(QTest::qWaitForWindowExposed(p.page.get()));
        struct StyleChanges : QObject {
            int count = 0;
            QObject* root = nullptr;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::StyleChange) {
                    // The filter sits on the application and sees the events of every object.
                    // Walking up the parents counts only those sent to the page or to something
                    // inside it.
                    for (QObject* o = watched; o; o = o->parent())
                        if (o == root) ++count;
                }
                return false;
            }
        } changes;
        changes.root = p.page.get();
        // Installed after the page was built and shown, so style events from its construction are
        // not counted.
        qApp->installEventFilter(&changes);
        ViewProbe probe(p.page.get());
        // Renders the page on each call and reads one pixel, with the position given relative to
        // the widget. The point has to hit plain fill: text or a border there would break the
        // exact comparison.
        const auto colourAt = [&](QWidget* w, QPoint pos) {
            return p.page->grab().toImage().pixelColor(w->mapTo(p.page.get(), pos));
        };
        QWidget* submit = p.submit();
        AppThemeState::instance().setMode(AppThemeMode::dark);
        clock.run(96);  // mid-way through the change
        // A reference and not a copy, so it is read only until the clock moves on.
        const AppPalette& mid = AppPalette::of(p.page.get());
        // The colour must differ from both ends. Without this a theme that switched in one jump
        // could satisfy the comparisons that follow.
        QVERIFY(mid.background != AppPalette::light().background &&
                mid.background != AppPalette::dark().background);
        QCOMPARE(colourAt(p.page.get(), QPoint(3, 3)), mid.background);
        QCOMPARE(colourAt(submit, QPoint(12, 24)), mid.accent);
        QCOMPARE(colourAt(p.field(QStringLiteral("auth-code-field")), QPoint(8, 24)),
                 mid.surfaceMuted);
        // 96 and 200 add up to 296, beyond the 250 that other tests use to get past the animation,
        // so the dark colours must now be reached exactly.
        clock.run(200);
        QCOMPARE(colourAt(p.page.get(), QPoint(3, 3)), AppPalette::dark().background);
        QVERIFY(probe.paints() > 0);
        QCOMPARE(changes.count, 0);
        // The event count would miss a style sheet set before the filter was installed, so each
        // widget is checked for one directly.
        for (auto* w : p.page->findChildren<QWidget*>()) QVERIFY(w->styleSheet().isEmpty());
        qApp->removeEventFilter(&changes);
        AppThemeState::instance().setMode(AppThemeMode::light);
        // Finishes the way back to light while the manual clock still exists, so no half-done
        // animation is left to the next test.
        clock.run(250);
    }

    // Hints are textMuted and follow the theme.
    void hintsAreMuted_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void hintsAreMuted() {
        QFETCH(bool, dark);
        // No frame clock is run in this test. Motion is turned off before the mode changes, so the
        // palette can be read without stepping through an animation.
        test::FakeMotionPreference motion;
        motion.disabled = true;
        AppThemeState::instance().setMode(dark ? AppThemeMode::dark : AppThemeMode::light);
        PageFixture p;
        const QColor muted = (dark ? AppPalette::dark() : AppPalette::light()).textMuted;
        for (const char* name : {"login-account-field", "login-password-field"}) {
            auto* field = p.field(QString::fromLatin1(name));
            // The hint colour has to come from the palette's PlaceholderText role; the check below
            // rules out a style sheet as its source.
            QCOMPARE(field->palette().color(QPalette::PlaceholderText), muted);
            QVERIFY(field->styleSheet().isEmpty());
        }
        AppThemeState::instance().setMode(AppThemeMode::light);
    }

    // Compares the resting colours before and after a change in the sign-in view, while
    // themeChangeRepaintsWithoutStyleSheets looks at the moments in between.
    void followsTheTheme() {
        test::ManualFrameClock clock;
        PageFixture p;
        const auto colourAt = [&](QWidget* w, QPoint pos) {
            return p.page->grab().toImage().pixelColor(w->mapTo(p.page.get(), pos));
        };
        QWidget* submit = p.submit();
        QCOMPARE(colourAt(p.page.get(), QPoint(3, 3)), AppPalette::light().background);
        QCOMPARE(colourAt(submit, QPoint(30, 24)), AppPalette::light().accent);
        AppThemeState::instance().setMode(AppThemeMode::dark);
        clock.run(250);  // past the theme change's animation
        QCOMPARE(colourAt(p.page.get(), QPoint(3, 3)), AppPalette::dark().background);
        QCOMPARE(colourAt(submit, QPoint(30, 24)), AppPalette::dark().accent);
        QCOMPARE(colourAt(p.field(QStringLiteral("login-account-field")), QPoint(30, 24)),
                 AppPalette::dark().surfaceMuted);
        AppThemeState::instance().setMode(AppThemeMode::light);
        clock.run(250);
    }

    void wheelStepsGlide() {
        test::ManualFrameClock clock;
        PageFixture p;
        // At the fixture's normal height there might be nothing to scroll. The check on the scroll
        // bar's maximum makes sure that the wheel has somewhere to go.
        p.page->resize(480, 300);  // shorter than the page's content
        auto* area = p.get<QScrollArea>(QStringLiteral("auth-scroll"));
        QVERIFY(area && area->verticalScrollBar()->maximum() > 0);
        const QPoint at = area->viewport()->rect().center();
        // An angle delta of -120 is one notch of an ordinary wheel, downwards. The pixel delta is
        // empty and there is no scroll phase, so this looks like a mouse and not like a touchpad.
        QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &wheel);
        QCOMPARE(area->verticalScrollBar()->value(), 0);  // no jump
        // After 40 the position must lie strictly between start and end, and 800 more lets the
        // movement finish. A jump would make both readings equal, and a wheel without effect would
        // leave them at 0.
        clock.run(40);
        const int midway = area->verticalScrollBar()->value();
        clock.run(800);
        const int end = area->verticalScrollBar()->value();
        QVERIFY2(midway > 0 && midway < end,
                 qPrintable(QStringLiteral("%1 %2").arg(midway).arg(end)));
    }

    void disposedWhileSigningIn() {
        auto p = std::make_unique<PageFixture>();
        // The token answer takes 100ms, so the page is destroyed while its first request is still
        // under way.
        p->f.server.onApi("POST", kTokenPath.toStdString(),
                          p->f.server.delayed(100ms, FakeBackend::json(200, kToken)));
        answerApi(p->f.server, "GET", kInfoPath, 200, kProfile);
        p->field(QStringLiteral("login-account-field"))->setText(QStringLiteral("ann@x.cn"));
        p->field(QStringLiteral("login-password-field"))->setText(QStringLiteral("secret1"));
        p->tickAgreement();
        p->submit()->click();
        auto callback = p->callback;
        // Only the page goes. Services and server live on in the fixture, so the answer still
        // arrives and any follow-up would be recorded.
        p->page.reset();
        // Well past the 100ms of the answer, which leaves time for a profile request if the
        // sign-in went on without its page. The one request counted below is the token request.
        QTest::qWait(250);
        // The page that went away asks for nothing more and calls nobody.
        QCOMPARE(p->f.server.requestCount(), 1);
        QVERIFY(callback->profiles.isEmpty());
    }
};

// Creates the QApplication that widgets need and runs the slots. The include after it is required
// because a class with Q_OBJECT is defined in this source file, so its moc output must be compiled
// here.
QTEST_MAIN(TestAuthPage)
#include "tst_authpage.moc"
