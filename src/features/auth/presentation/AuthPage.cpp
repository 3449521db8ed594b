/*
 * Runs sign-in, registration and password reset on one page whose widgets are built once and then
 * shown or hidden by view. State lives in m_view, m_busy, m_sendingCode and m_errorText; code that
 * changes one of them calls rebuild(), which copies the state to the widgets. A submit goes
 * through run(), which starts the current view's coroutine and turns what it throws into the error
 * line. sendCode() has its own flag and error handling. Since the page can be destroyed during a
 * request, each coroutine checks a QPointer after waiting, before it touches a member.
 */
#include "features/auth/presentation/AuthPage.h"

#include "core/errors/VorlaneError.h"
#include "core/network/AuthApi.h"
#include "core/text/Text.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitCheckBox.h"
#include "ui/kit/KitPicture.h"
#include "ui/kit/KitSpinner.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextField.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/SmoothScrollController.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>
#include <utility>

namespace vorlane {

namespace {

// The value is in 0xAARRGGBB order: the leading FF is full opacity.
const QColor kErrorRed = QColor::fromRgba(0xFFF44336);
constexpr int kColumnWidth = 400;

// Keeps ASCII digits only, at most `limit`; digits beyond the limit are dropped from what was
// just typed or pasted (before the cursor), so a full field stays as it was.
class DigitsFilter : public QValidator {
public:
    DigitsFilter(int limit, QObject* parent) : QValidator(parent), m_limit(limit) {}

    // Repairs the text instead of rejecting it, and so returns Acceptable in each case; the field
    // takes over the changed `input` and `pos`.
    State validate(QString& input, int& pos) const override {
        QString digits;
        int cursor = 0;
        for (qsizetype i = 0; i < input.size(); ++i) {
            const QChar c = input.at(i);
            if (c < u'0' || c > u'9') continue;
            digits.append(c);
            // Counts only kept digits before the cursor, so it stays behind the same digit: "1a2"
            // with the cursor at 3 becomes "12" with the cursor at 2.
            if (i < pos) ++cursor;
        }
        qsizetype excess = digits.size() - m_limit;
        if (excess > 0) {
            // With a limit of 4, typing 9 after the 2 of "1234" gives "12934" and cursor 3. One
            // digit is over, so start is 2, the 9 goes, and "1234" is back with cursor 2.
            const qsizetype start = std::max<qsizetype>(0, cursor - excess);
            digits.remove(start, cursor - start);
            excess -= cursor - start;
            cursor = int(start);
            // Reached when fewer digits stand before the cursor than must go. "9123456" with
            // cursor 1 and limit 4 loses the 9, is still two over, and is cut at the end to
            // "1234".
            if (excess > 0) digits.truncate(m_limit);
        }
        input = digits;
        pos = std::min(cursor, int(digits.size()));
        return Acceptable;
    }

private:
    int m_limit;
};

// The column's width follows the page up to 400.
class Column : public QWidget {
public:
    using QWidget::QWidget;
    // The height comes from the layout inside. The hint of 400 claims that width before the
    // stretches beside the column get any, while a narrower page can still squeeze it.
    QSize sizeHint() const override { return {kColumnWidth, QWidget::sizeHint().height()}; }
};

bool isAccount(const QString& text) {
    static const QRegularExpression phone(QRegularExpression::anchoredPattern(u"[0-9]{6,15}"));
    // The Unicode option makes \s cover spaces beyond ASCII too, such as the full-width space of
    // Chinese input.
    static const QRegularExpression email(
        QRegularExpression::anchoredPattern(u"[^@\\s]+@[^@\\s]+\\.[^@\\s]+"),
        QRegularExpression::UseUnicodePropertiesOption);
    return phone.match(text).hasMatch() || email.match(text).hasMatch();
}

bool isCode(const QString& text) {
    static const QRegularExpression code(QRegularExpression::anchoredPattern(u"[0-9]{4}"));
    return code.match(text).hasMatch();
}

// Rethrows the stored exception so that the catch clauses can sort it by type. `failure` must not
// be null, which both callers check. Types without a clause of their own get the network message.
QString messageFor(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        return e.message();
    } catch (const FormatException& e) {
        return e.message();
    } catch (const ConfigurationException&) {
        return QStringLiteral("登录服务尚未配置 OAuth 客户端参数");
    } catch (const SecureStorageException&) {
        // Signed in at the backend, but the sign-in cannot be kept: not a network fault.
        return QStringLiteral(
            "系统钥匙串不可用，无法保存登录状态，请确认系统密钥环服务已启动后重试");
    } catch (...) {
        return QStringLiteral("请求失败，请检查网络后重试");
    }
}

// Input errors take the same road as backend errors: thrown inside an action, caught in run() and
// shown through messageFor().
[[noreturn]] void refuse(const QString& message) { throw FormatException(message); }

}  // namespace

AuthPage::AuthPage(AuthApi* auth, OnAuthenticated onAuthenticated, QWidget* parent)
    : Themed<QWidget>(parent), m_auth(auth), m_onAuthenticated(std::move(onAuthenticated)) {
    setObjectName(QStringLiteral("auth-page"));
    QWidget* column = buildScrollColumn();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildHeader(layout);
    buildFields(layout);
    buildErrorLine(layout);
    buildSubmit(layout);
    buildLinks(layout);
    // Needs the widgets from all build steps above, as does the first rebuild().
    chainTabOrder();
    // Every part paints itself from the palette in effect; a theme change only repaints (the
    // theme hook's default).
    rebuild();
}

QWidget* AuthPage::buildScrollColumn() {
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("auth-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // The content follows the viewport's width, so the column can shrink, and fills at least its
    // height, which gives the vertical stretches room to centre the form.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Wheel steps glide to their target.
    (new SmoothScrollController(0, this))->attach(m_scroll);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);

    auto* content = new QWidget;
    // setWidget() turns on the content's background fill, so switching it off has to come after
    // this call.
    m_scroll->setWidget(content);
    // The page paints the background; the scroll area and its content stay see-through.
    content->setAutoFillBackground(false);
    auto* contentLayout = new QVBoxLayout(content);
    const int edge = tokens::space::xl;
    contentLayout->setContentsMargins(edge, edge, edge, edge);
    contentLayout->setSpacing(0);
    auto* centreRow = new QHBoxLayout;
    centreRow->setSpacing(0);
    auto* column = new Column(content);
    column->setMaximumWidth(kColumnWidth);
    centreRow->addStretch(1);
    centreRow->addWidget(column);
    centreRow->addStretch(1);
    // Equal stretches above and below centre the form. On a low window they shrink to nothing and
    // the page scrolls instead.
    contentLayout->addStretch(1);
    contentLayout->addLayout(centreRow);
    contentLayout->addStretch(1);
    return column;
}

void AuthPage::buildHeader(QVBoxLayout* column) {
    // The layout was installed on the column widget, so this is that widget and becomes the parent
    // of what is added.
    QWidget* parent = column->parentWidget();
    m_logo =
        new KitPicture(QStringLiteral("assets/images/original/logo.png"), QSize(64, 64), parent);
    m_logo->setObjectName(QStringLiteral("auth-logo"));
    column->addWidget(m_logo, 0, Qt::AlignHCenter);
    column->addSpacing(tokens::space::l);

    m_title = new KitText(QString(), tokens::type::headline, QFont::Bold, &AppPalette::textPrimary,
                          parent);
    m_title->setObjectName(QStringLiteral("auth-title"));
    m_title->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_title);
    column->addSpacing(tokens::space::xxl);
}

void AuthPage::buildFields(QVBoxLayout* column) {
    auto* fieldBox = new QWidget(column->parentWidget());
    auto* fieldLayout = new QVBoxLayout(fieldBox);
    fieldLayout->setContentsMargins(0, 0, 0, 0);
    fieldLayout->setSpacing(tokens::space::m);

    m_fullNameController = new KitTextField(QStringLiteral("输入姓名"), false, fieldBox);
    m_fullNameController->setObjectName(QStringLiteral("auth-name-field"));
    m_accountController = new KitTextField(QString(), false, fieldBox);
    m_accountController->setObjectName(QStringLiteral("login-account-field"));
    m_codeRow = buildCodeRow(fieldBox);
    m_passwordController = new KitTextField(QString(), true, fieldBox);
    m_passwordController->setObjectName(QStringLiteral("login-password-field"));
    connect(m_passwordController, &QLineEdit::returnPressed, this, [this] {
        // Enter signs in from the sign-in view only.
        if (m_view == AuthView::login) run(&AuthPage::login);
    });
    m_confirmController = new KitTextField(QString(), true, fieldBox);
    m_confirmController->setObjectName(QStringLiteral("auth-confirm-field"));
    m_agreementRow = buildAgreementRow(fieldBox);

    // The rows of all views are added once in a common order. Hidden rows take no space, so each
    // view shows its own rows without gaps.
    for (QWidget* row :
         {static_cast<QWidget*>(m_fullNameController), static_cast<QWidget*>(m_accountController),
          m_codeRow, static_cast<QWidget*>(m_passwordController),
          static_cast<QWidget*>(m_confirmController), m_agreementRow}) {
        fieldLayout->addWidget(row);
    }
    column->addWidget(fieldBox);
}

QWidget* AuthPage::buildCodeRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(tokens::space::s);
    m_codeController = new KitTextField(QStringLiteral("输入验证码"), false, row);
    m_codeController->setObjectName(QStringLiteral("auth-code-field"));
    // The limit of 4 must match the length isCode() asks for.
    m_codeController->setValidator(new DigitsFilter(4, this));
    m_sendCodeButton = new KitButton(KitButton::Variant::outlined, QString(), row);
    m_sendCodeButton->setObjectName(QStringLiteral("auth-send-code-button"));
    m_sendCodeButton->setRadius(tokens::radius::field);
    m_sendCodeButton->setFixedHeight(tokens::size::controlHeight);
    layout->addWidget(m_codeController, 1);
    layout->addWidget(m_sendCodeButton);
    connect(m_sendCodeButton, &QAbstractButton::clicked, this, [this] { sendCode(); });
    return row;
}

QWidget* AuthPage::buildAgreementRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_agreementBox = new KitCheckBox(row);
    m_agreementBox->setObjectName(QStringLiteral("login-agreement-checkbox"));
    m_agreementText =
        new KitText(QStringLiteral("我已阅读并同意服务条款和隐私政策"), tokens::type::caption,
                    QFont::Normal, &AppPalette::textSecondary, row);
    m_agreementText->setObjectName(QStringLiteral("login-agreement-text"));
    m_agreementText->setWordWrap(true);
    layout->addWidget(m_agreementBox);
    layout->addWidget(m_agreementText, 1);
    // The consent is kept in m_agreed, which login() reads. setView() leaves it alone, so it
    // survives a visit to the other views.
    connect(m_agreementBox, &QAbstractButton::toggled, this, [this](bool on) { m_agreed = on; });
    return row;
}

void AuthPage::buildErrorLine(QVBoxLayout* column) {
    m_errorRow = new QWidget(column->parentWidget());
    auto* layout = new QVBoxLayout(m_errorRow);
    // The top margin belongs to the row, so it vanishes together with the text when there is no
    // error.
    layout->setContentsMargins(0, tokens::space::m, 0, 0);
    m_errorLabel = new KitText(QString(), tokens::type::body, QFont::Normal,
                               &AppPalette::textPrimary, m_errorRow);
    m_errorLabel->setObjectName(QStringLiteral("auth-error-text"));
    m_errorLabel->setFixedColor(kErrorRed);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_errorLabel);
    column->addWidget(m_errorRow);
    column->addSpacing(tokens::space::l);
}

void AuthPage::buildSubmit(QVBoxLayout* column) {
    m_submitButton = new KitButton(KitButton::Variant::filled, QString(), column->parentWidget());
    m_submitButton->setObjectName(QStringLiteral("login-submit-button"));
    m_submitButton->setRadius(tokens::radius::field);
    m_submitButton->setFixedHeight(tokens::size::controlHeight);
    // The sign-in button shows only its spinner while it works.
    m_submitButton->setBusyHidesLabel(true);
    m_submitButton->spinner()->setObjectName(QStringLiteral("login-submit-spinner"));
    column->addWidget(m_submitButton);
    column->addSpacing(tokens::space::l);
    // submit() is evaluated at the click, so one connection serves all three views. The returned
    // task is dropped and the coroutine runs on by itself, which is why run() has to catch every
    // failure.
    connect(m_submitButton, &QAbstractButton::clicked, this, [this] { run(submit()); });
}

void AuthPage::buildLinks(QVBoxLayout* column) {
    QWidget* parent = column->parentWidget();
    const auto link = [parent](const char* name, const QString& text) {
        auto* button = new KitButton(KitButton::Variant::link, text, parent);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    m_forgotLink = link("auth-forgot-link", QStringLiteral("忘记密码"));
    m_orLabel = new KitText(QStringLiteral("或"), tokens::type::body, QFont::Normal,
                            &AppPalette::textMuted, parent);
    m_orLabel->setObjectName(QStringLiteral("auth-or-text"));
    m_registerLink = link("auth-register-link", QStringLiteral("注册"));
    m_backLink = link("auth-back-link", QStringLiteral("返回登录"));

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch(1);
    for (QWidget* w : {static_cast<QWidget*>(m_forgotLink), static_cast<QWidget*>(m_orLabel),
                       static_cast<QWidget*>(m_registerLink), static_cast<QWidget*>(m_backLink)}) {
        row->addWidget(w);
    }
    row->addStretch(1);
    column->addLayout(row);

    connect(m_forgotLink, &QAbstractButton::clicked, this,
            [this] { setView(AuthView::forgotPassword); });
    connect(m_registerLink, &QAbstractButton::clicked, this,
            [this] { setView(AuthView::registerAccount); });
    connect(m_backLink, &QAbstractButton::clicked, this, [this] { setView(AuthView::login); });
}

void AuthPage::chainTabOrder() {
    const QList<QWidget*> order{
        m_fullNameController, m_accountController, m_codeController, m_sendCodeButton,
        m_passwordController, m_confirmController, m_agreementBox,   m_submitButton,
        m_forgotLink,         m_registerLink,      m_backLink};
    // Links neighbours pair by pair. Tab skips hidden widgets, so this single chain works in each
    // view.
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

// A request may still be waiting at this point. Its coroutine then finds its QPointer null when it
// resumes and returns without using the page.
AuthPage::~AuthPage() = default;

QString AuthPage::title() const {
    switch (m_view) {
        case AuthView::login:
            return QStringLiteral("VorlaneAI");
        case AuthView::registerAccount:
            return QStringLiteral("注册账户");
        case AuthView::forgotPassword:
            return QStringLiteral("找回密码");
    }
    return {};
}

// Returns the widgets that sit directly in the field box, so the code row and not the code field
// inside it: rebuild() compares these pointers with its own list of rows.
QList<QWidget*> AuthPage::fields() const {
    switch (m_view) {
        case AuthView::login:
            return {m_accountController, m_passwordController, m_agreementRow};
        case AuthView::registerAccount:
            return {m_fullNameController, m_accountController, m_codeRow, m_passwordController,
                    m_confirmController};
        case AuthView::forgotPassword:
            return {m_accountController, m_codeRow, m_passwordController, m_confirmController};
    }
    return {};
}

QString AuthPage::submitLabel() const {
    switch (m_view) {
        case AuthView::login:
            return QStringLiteral("登录");
        case AuthView::registerAccount:
            return QStringLiteral("注 册");
        case AuthView::forgotPassword:
            return QStringLiteral("确 认");
    }
    return {};
}

// Hands back a member pointer and starts nothing; run() makes the call once its busy check has
// passed.
AuthPage::Action AuthPage::submit() const {
    switch (m_view) {
        case AuthView::login:
            return &AuthPage::login;
        case AuthView::registerAccount:
            return &AuthPage::registerAccount;
        case AuthView::forgotPassword:
            return &AuthPage::resetPassword;
    }
    return &AuthPage::login;
}

QList<QWidget*> AuthPage::bottomLinks() const {
    if (m_view == AuthView::login) return {m_forgotLink, m_orLabel, m_registerLink};
    return {m_backLink};
}

QCoro::Task<> AuthPage::run(Action action) {
    // Drops a second click or Enter while an action is under way, so a form is not sent twice.
    if (m_busy) co_return;
    m_busy = true;
    m_errorText.reset();
    rebuild();
    QPointer<AuthPage> self(this);
    std::exception_ptr failure;
    try {
        co_await (this->*action)();
    } catch (...) {
        // Only stored here, because the page may be gone by now. The members are touched after the
        // check of `self` below.
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) m_errorText = messageFor(failure);
    m_busy = false;
    // Needed after success as well: setView() inside an action rebuilt the page while m_busy was
    // still set, so the button has yet to get its label back.
    rebuild();
}

// The first failed check ends the run with its message, before any request is sent. The account is
// trimmed, but the password is taken as typed, since spaces may belong to it.
QCoro::Task<> AuthPage::login() {
    const QString account = text::trim(m_accountController->text());
    const QString password = m_passwordController->text();
    if (account.isEmpty() || password.isEmpty()) refuse(QStringLiteral("请输入邮箱/手机号和密码"));
    if (!isAccount(account)) refuse(QStringLiteral("邮箱/手机号格式不正确"));
    if (password.size() < 6) refuse(QStringLiteral("密码长度至少 6 位"));
    if (!m_agreed) refuse(QStringLiteral("请先同意服务条款和隐私政策"));

    QPointer<AuthPage> self(this);
    // A plain pointer: `self` guards the page only, so the AuthApi has to outlive the requests
    // made here.
    AuthApi* auth = m_auth;
    // A copy, so that the callback outlives its own run even if the page goes.
    const OnAuthenticated onAuthenticated = m_onAuthenticated;
    co_await auth->login(account, password);
    // If the page went during the sign-in, the profile is not requested and the callback does not
    // run.
    if (!self) co_return;
    const AccountProfileDto profile = co_await auth->currentUser();
    if (!self) co_return;
    // Awaited inside the action, so the button stays busy until the callback is done, and an
    // exception from it reaches the error line like a failed request.
    if (onAuthenticated) co_await onAuthenticated(profile);
}

QCoro::Task<> AuthPage::registerAccount() {
    const QString account = text::trim(m_accountController->text());
    const QString name = m_fullNameController->text();
    const QString password = m_passwordController->text();
    const QString confirm = m_confirmController->text();
    const QString code = m_codeController->text();
    // These checks run from the name to the code, and only the first problem is reported. A name
    // of spaces counts as missing, but an accepted name is sent with its outer spaces.
    if (text::isBlank(name)) refuse(QStringLiteral("请输入姓名"));
    if (!isAccount(account)) refuse(QStringLiteral("手机号/邮箱格式不正确"));
    if (password.size() < 6) refuse(QStringLiteral("密码长度至少 6 位"));
    if (password != confirm) refuse(QStringLiteral("两次密码输入不一致"));
    if (!isCode(text::trim(code))) refuse(QStringLiteral("验证码格式不正确"));

    QPointer<AuthPage> self(this);
    // `confirm` equals `password` by now. All five arguments are strings, so a swapped pair would
    // still compile: the order is account, code, confirm, name, password.
    co_await m_auth->registerAccount(account, code, confirm, name, password);
    if (!self) co_return;
    showMessage(QStringLiteral("注册成功，请登录"));
    // setView() clears only the code and the confirmation, so the password is cleared here. The
    // account stays, ready for signing in.
    m_passwordController->clear();
    setView(AuthView::login);
}

QCoro::Task<> AuthPage::resetPassword() {
    const QString account = text::trim(m_accountController->text());
    const QString code = m_codeController->text();
    const QString password = m_passwordController->text();
    const QString confirm = m_confirmController->text();
    // Here the code is checked before the password, the reverse of registration, so a form with
    // both wrong reports the code first.
    if (!isAccount(account)) refuse(QStringLiteral("手机号/邮箱格式不正确"));
    if (!isCode(text::trim(code))) refuse(QStringLiteral("验证码格式不正确"));
    if (password.size() < 6) refuse(QStringLiteral("密码长度至少 6 位"));
    if (password != confirm) refuse(QStringLiteral("两次输入的新密码不一致"));

    QPointer<AuthPage> self(this);
    co_await m_auth->resetPassword(account, code, password);
    if (!self) co_return;
    showMessage(QStringLiteral("重置成功，请使用新密码登录"));
    m_passwordController->clear();
    setView(AuthView::login);
}

// Works beside run() with its own flag: a code request disables its own button and leaves the
// submit button as it is. Failures must be caught here, because the click handler drops the task.
QCoro::Task<> AuthPage::sendCode() {
    if (m_sendingCode) co_return;
    const QString account = text::trim(m_accountController->text());
    if (!isAccount(account)) {
        // Set directly rather than through refuse(), as no run() is waiting to catch the
        // exception.
        m_errorText = QStringLiteral("手机号/邮箱格式不正确");
        rebuild();
        co_return;
    }
    m_sendingCode = true;
    m_errorText.reset();
    rebuild();

    QPointer<AuthPage> self(this);
    std::exception_ptr failure;
    try {
        // The view is read before the first wait, so switching views during the request does not
        // change which code is asked for. The button is visible in two views only, so the other
        // branch means password reset.
        if (m_view == AuthView::registerAccount) {
            co_await m_auth->requestRegisterCode(account);
        } else {
            co_await m_auth->requestForgotCode(account);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        m_errorText = messageFor(failure);
    } else {
        showMessage(QStringLiteral("验证码已发送"));
    }
    // Reset after success and failure alike; otherwise the button would stay disabled and later
    // clicks would return at once.
    m_sendingCode = false;
    rebuild();
}

// Starts the new view without the old error, code and confirmation. Name, account and password
// stay, so what was typed for sign-in carries over to registration.
void AuthPage::setView(AuthView view) {
    m_view = view;
    m_errorText.reset();
    m_codeController->clear();
    m_confirmController->clear();
    rebuild();
}

void AuthPage::showMessage(const QString& text) {
    MessageBar::show(this, text, MessageBar::defaultDuration, MessageBar::Mode::replace);
}

// Derives everything visible from the state members and leaves the typed text alone, so it can be
// called at any time and repeated without effect. A new state member that affects the display has
// to be applied here.
void AuthPage::rebuild() {
    m_title->setText(title());

    const QList<QWidget*> shown = fields();
    for (QWidget* row :
         {static_cast<QWidget*>(m_fullNameController), static_cast<QWidget*>(m_accountController),
          m_codeRow, static_cast<QWidget*>(m_passwordController),
          static_cast<QWidget*>(m_confirmController), m_agreementRow}) {
        row->setVisible(shown.contains(row));
    }
    m_accountController->setPlaceholderText(m_view == AuthView::login
                                                ? QStringLiteral("填写邮箱/手机号")
                                                : QStringLiteral("手机号/邮箱"));
    // Sign-in and registration share this text; only password reset asks for a new one.
    m_passwordController->setPlaceholderText(m_view == AuthView::forgotPassword
                                                 ? QStringLiteral("填写新密码")
                                                 : QStringLiteral("填写密码"));
    m_confirmController->setPlaceholderText(m_view == AuthView::registerAccount
                                                ? QStringLiteral("再次输入密码")
                                                : QStringLiteral("再次填写新密码"));

    m_sendCodeButton->setText(m_sendingCode ? QStringLiteral("发送中...")
                                            : QStringLiteral("发送验证码"));
    m_sendCodeButton->setEnabled(!m_sendingCode);

    // The whole row is hidden, not just its label, so that its margin goes too.
    m_errorRow->setVisible(m_errorText.has_value());
    m_errorLabel->setText(m_errorText.value_or(QString()));

    m_submitButton->setBusy(m_busy);
    // While busy the label is empty in each view, and the next rebuild() restores the one for the
    // view then current.
    m_submitButton->setText(m_busy ? QString() : submitLabel());

    const QList<QWidget*> links = bottomLinks();
    for (QWidget* link :
         {static_cast<QWidget*>(m_forgotLink), static_cast<QWidget*>(m_orLabel),
          static_cast<QWidget*>(m_registerLink), static_cast<QWidget*>(m_backLink)}) {
        link->setVisible(links.contains(link));
    }
}

void AuthPage::paintEvent(QPaintEvent*) {
    // Child widgets paint after this and on top of it. No colour is cached, so the next repaint
    // picks up a new theme.
    QPainter painter(this);
    painter.fillRect(rect(), AppPalette::of(this).background);
}

}  // namespace vorlane
