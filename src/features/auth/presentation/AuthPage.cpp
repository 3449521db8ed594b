#include "features/auth/presentation/AuthPage.h"

#include "core/network/ApiException.h"
#include "core/network/AuthApi.h"
#include "core/text/Text.h"
#include "core/theme/AppPalette.h"
#include "core/theme/AppThemeState.h"
#include "core/widgets/MessageBar.h"
#include "core/widgets/SmoothScrollController.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QValidator>
#include <QVariantAnimation>

#include <algorithm>
#include <utility>

namespace vorlane {

namespace {

const QColor kErrorRed = QColor::fromRgba(0xFFF44336);
constexpr int kColumnWidth = 400;
constexpr int kFieldHeight = 48;
constexpr int kRadius = 18;

QFont sizedFont(int pixels, QFont::Weight weight = QFont::Normal) {
    // Only size and weight: the family comes from the application font.
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

// Keeps ASCII digits only, at most `limit`; digits beyond the limit are dropped from what was
// just typed or pasted (before the cursor), so a full field stays as it was.
class DigitsFilter : public QValidator {
public:
    DigitsFilter(int limit, QObject* parent) : QValidator(parent), m_limit(limit) {}

    State validate(QString& input, int& pos) const override {
        QString digits;
        int cursor = 0;
        for (qsizetype i = 0; i < input.size(); ++i) {
            const QChar c = input.at(i);
            if (c < u'0' || c > u'9') continue;
            digits.append(c);
            if (i < pos) ++cursor;
        }
        qsizetype excess = digits.size() - m_limit;
        if (excess > 0) {
            const qsizetype start = std::max<qsizetype>(0, cursor - excess);
            digits.remove(start, cursor - start);
            excess -= cursor - start;
            cursor = int(start);
            if (excess > 0) digits.truncate(m_limit);
        }
        input = digits;
        pos = std::min(cursor, int(digits.size()));
        return Acceptable;
    }

private:
    int m_limit;
};

// A 48-high filled single-line field.
class AuthField : public QLineEdit {
public:
    AuthField(const QString& objectName, bool obscure, std::function<void()> onSubmitted = {},
              QValidator* inputFormatter = nullptr, QWidget* parent = nullptr)
        : QLineEdit(parent) {
        setObjectName(objectName);
        setFixedHeight(kFieldHeight);
        setFont(sizedFont(13));
        if (obscure) setEchoMode(QLineEdit::Password);
        if (inputFormatter) setValidator(inputFormatter);
        if (onSubmitted) connect(this, &QLineEdit::returnPressed, this, std::move(onSubmitted));
        applyPalette();
    }

    void applyPalette() {
        const AppPalette& p = AppPalette::of(this);
        setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                     " border-radius: %5px; padding: 0 13px;"
                                     " lineedit-password-character: 8226; }"
                                     " QLineEdit:focus { border-color: %4; }")
                          .arg(rgba(p.surfaceMuted), rgba(p.textPrimary), rgba(p.border),
                               rgba(p.borderStrong))
                          .arg(kRadius));
        QPalette pal = palette();
        pal.setColor(QPalette::PlaceholderText, p.textMuted);
        setPalette(pal);
    }
};

// An indeterminate progress ring.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("login-submit-spinner"));
        setFixedSize(18, 18);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_turn.setStartValue(0.0);
        m_turn.setEndValue(360.0);
        m_turn.setDuration(1000);
        m_turn.setLoopCount(-1);
        QObject::connect(&m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

    QColor color;

protected:
    void showEvent(QShowEvent*) override { m_turn.start(); }
    void hideEvent(QHideEvent*) override { m_turn.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(color, 2);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        const double angle = m_turn.currentValue().toDouble();
        painter.drawArc(QRectF(1, 1, 16, 16), int(-angle * 16), 270 * 16);
    }

private:
    QVariantAnimation m_turn;
};

// A square check box drawn in the palette's colours.
class AgreementBox : public QCheckBox {
public:
    explicit AgreementBox(QWidget* parent) : QCheckBox(parent) {
        setObjectName(QStringLiteral("login-agreement-checkbox"));
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent*) override {
        const AppPalette& p = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(7, 7, 18, 18);
        if (checkState() == Qt::Checked) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(p.accent);
            painter.drawRoundedRect(box, 2, 2);
            QPen pen(p.background, 2);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPolyline(
                QPolygonF({QPointF(11, 16), QPointF(14.5, 19.5), QPointF(21, 12.5)}));
        } else {
            painter.setPen(QPen(hasFocus() ? p.textPrimary : p.textMuted, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
        }
    }
};

// The column's width follows the page up to 400.
class Column : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {kColumnWidth, QWidget::sizeHint().height()}; }
};

QPushButton* textButton(const QString& objectName, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(sizedFont(14, QFont::Medium));
    button->setMinimumHeight(36);
    return button;
}

bool isAccount(const QString& text) {
    static const QRegularExpression phone(QRegularExpression::anchoredPattern(u"[0-9]{6,15}"));
    static const QRegularExpression email(
        QRegularExpression::anchoredPattern(u"[^@\\s]+@[^@\\s]+\\.[^@\\s]+"),
        QRegularExpression::UseUnicodePropertiesOption);
    return phone.match(text).hasMatch() || email.match(text).hasMatch();
}

bool isCode(const QString& text) {
    static const QRegularExpression code(QRegularExpression::anchoredPattern(u"[0-9]{4}"));
    return code.match(text).hasMatch();
}

QString messageFor(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        return e.message();
    } catch (const FormatException& e) {
        return e.message();
    } catch (const ConfigurationException&) {
        return QStringLiteral("登录服务尚未配置 OAuth 客户端参数");
    } catch (...) {
        return QStringLiteral("请求失败，请检查网络后重试");
    }
}

[[noreturn]] void refuse(const QString& message) { throw FormatException(message); }

}  // namespace

AuthPage::AuthPage(AuthApi* auth, OnAuthenticated onAuthenticated, QWidget* parent)
    : QWidget(parent), m_auth(auth), m_onAuthenticated(std::move(onAuthenticated)) {
    setObjectName(QStringLiteral("auth-page"));

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("auth-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Wheel steps glide to their target.
    (new SmoothScrollController(0, this))->attach(m_scroll);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);

    auto* content = new QWidget;
    m_scroll->setWidget(content);
    // The page paints the background; the scroll area and its content stay see-through.
    content->setAutoFillBackground(false);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(20, 20, 20, 20);
    contentLayout->setSpacing(0);
    auto* centreRow = new QHBoxLayout;
    centreRow->setSpacing(0);
    auto* column = new Column(content);
    column->setMaximumWidth(kColumnWidth);
    centreRow->addStretch(1);
    centreRow->addWidget(column);
    centreRow->addStretch(1);
    contentLayout->addStretch(1);
    contentLayout->addLayout(centreRow);
    contentLayout->addStretch(1);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_logo = new QLabel(column);
    m_logo->setObjectName(QStringLiteral("auth-logo"));
    m_logo->setFixedSize(64, 64);
    const QPixmap logo(QStringLiteral(":/assets/images/original/logo.png"));
    if (!logo.isNull()) {
        m_logo->setPixmap(logo);
        m_logo->setScaledContents(true);
    }
    layout->addWidget(m_logo, 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    m_title = new QLabel(column);
    m_title->setObjectName(QStringLiteral("auth-title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setFont(sizedFont(24, QFont::Bold));
    layout->addWidget(m_title);
    layout->addSpacing(32);

    auto* fieldBox = new QWidget(column);
    auto* fieldLayout = new QVBoxLayout(fieldBox);
    fieldLayout->setContentsMargins(0, 0, 0, 0);
    fieldLayout->setSpacing(12);

    m_fullNameController = new AuthField(QStringLiteral("auth-name-field"), false);
    m_fullNameController->setPlaceholderText(QStringLiteral("输入姓名"));
    m_accountController = new AuthField(QStringLiteral("login-account-field"), false);

    m_codeRow = new QWidget(fieldBox);
    auto* codeLayout = new QHBoxLayout(m_codeRow);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    codeLayout->setSpacing(10);
    m_codeController =
        new AuthField(QStringLiteral("auth-code-field"), false, {}, new DigitsFilter(4, this));
    m_codeController->setPlaceholderText(QStringLiteral("输入验证码"));
    m_sendCodeButton = new QPushButton(m_codeRow);
    m_sendCodeButton->setObjectName(QStringLiteral("auth-send-code-button"));
    m_sendCodeButton->setAutoDefault(false);
    m_sendCodeButton->setFixedHeight(kFieldHeight);
    m_sendCodeButton->setCursor(Qt::PointingHandCursor);
    m_sendCodeButton->setFont(sizedFont(14, QFont::Medium));
    codeLayout->addWidget(m_codeController, 1);
    codeLayout->addWidget(m_sendCodeButton);

    m_passwordController = new AuthField(QStringLiteral("login-password-field"), true, [this] {
        // Enter signs in from the sign-in view only.
        if (m_view == AuthView::login) run(&AuthPage::login);
    });
    m_confirmController = new AuthField(QStringLiteral("auth-confirm-field"), true);

    m_agreementRow = new QWidget(fieldBox);
    auto* agreementLayout = new QHBoxLayout(m_agreementRow);
    agreementLayout->setContentsMargins(0, 0, 0, 0);
    agreementLayout->setSpacing(0);
    m_agreementBox = new AgreementBox(m_agreementRow);
    m_agreementText =
        new QLabel(QStringLiteral("我已阅读并同意服务条款和隐私政策"), m_agreementRow);
    m_agreementText->setObjectName(QStringLiteral("login-agreement-text"));
    m_agreementText->setTextFormat(Qt::PlainText);
    m_agreementText->setWordWrap(true);
    m_agreementText->setFont(sizedFont(12));
    agreementLayout->addWidget(m_agreementBox);
    agreementLayout->addWidget(m_agreementText, 1);
    connect(m_agreementBox, &QCheckBox::stateChanged, this,
            [this](int state) { m_agreed = state == Qt::Checked; });

    for (QWidget* row :
         {static_cast<QWidget*>(m_fullNameController), static_cast<QWidget*>(m_accountController),
          m_codeRow, static_cast<QWidget*>(m_passwordController),
          static_cast<QWidget*>(m_confirmController), m_agreementRow}) {
        fieldLayout->addWidget(row);
    }
    layout->addWidget(fieldBox);

    m_errorRow = new QWidget(column);
    auto* errorLayout = new QVBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 12, 0, 0);
    m_errorLabel = new QLabel(m_errorRow);
    m_errorLabel->setObjectName(QStringLiteral("auth-error-text"));
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_errorLabel->setFont(sizedFont(14));
    errorLayout->addWidget(m_errorLabel);
    layout->addWidget(m_errorRow);
    layout->addSpacing(16);

    m_submitButton = new QPushButton(column);
    m_submitButton->setObjectName(QStringLiteral("login-submit-button"));
    m_submitButton->setAutoDefault(false);
    m_submitButton->setFixedHeight(kFieldHeight);
    m_submitButton->setCursor(Qt::PointingHandCursor);
    m_submitButton->setFont(sizedFont(14, QFont::Medium));
    auto* submitLayout = new QHBoxLayout(m_submitButton);
    submitLayout->setContentsMargins(0, 0, 0, 0);
    m_spinner = new Spinner(m_submitButton);
    submitLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    layout->addWidget(m_submitButton);
    layout->addSpacing(16);

    auto* links = new QHBoxLayout;
    links->setSpacing(0);
    m_forgotLink =
        textButton(QStringLiteral("auth-forgot-link"), QStringLiteral("忘记密码"), column);
    m_orLabel = new QLabel(QStringLiteral("或"), column);
    m_orLabel->setObjectName(QStringLiteral("auth-or-text"));
    m_orLabel->setFont(sizedFont(14));
    m_registerLink =
        textButton(QStringLiteral("auth-register-link"), QStringLiteral("注册"), column);
    m_backLink = textButton(QStringLiteral("auth-back-link"), QStringLiteral("返回登录"), column);
    links->addStretch(1);
    for (QWidget* w : {static_cast<QWidget*>(m_forgotLink), static_cast<QWidget*>(m_orLabel),
                       static_cast<QWidget*>(m_registerLink), static_cast<QWidget*>(m_backLink)}) {
        links->addWidget(w);
    }
    links->addStretch(1);
    layout->addLayout(links);

    connect(m_submitButton, &QPushButton::clicked, this, [this] { run(submit()); });
    connect(m_sendCodeButton, &QPushButton::clicked, this, [this] { sendCode(); });
    connect(m_forgotLink, &QPushButton::clicked, this,
            [this] { setView(AuthView::forgotPassword); });
    connect(m_registerLink, &QPushButton::clicked, this,
            [this] { setView(AuthView::registerAccount); });
    connect(m_backLink, &QPushButton::clicked, this, [this] { setView(AuthView::login); });
    connect(&AppThemeState::instance(), &AppThemeState::changed, this, &AuthPage::applyPalette);

    applyPalette();
    rebuild();
}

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
    if (m_busy) co_return;
    m_busy = true;
    m_errorText.reset();
    rebuild();
    QPointer<AuthPage> self(this);
    std::exception_ptr failure;
    try {
        co_await (this->*action)();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) m_errorText = messageFor(failure);
    m_busy = false;
    rebuild();
}

QCoro::Task<> AuthPage::login() {
    const QString account = text::trim(m_accountController->text());
    const QString password = m_passwordController->text();
    if (account.isEmpty() || password.isEmpty()) refuse(QStringLiteral("请输入邮箱/手机号和密码"));
    if (!isAccount(account)) refuse(QStringLiteral("邮箱/手机号格式不正确"));
    if (password.size() < 6) refuse(QStringLiteral("密码长度至少 6 位"));
    if (!m_agreed) refuse(QStringLiteral("请先同意服务条款和隐私政策"));

    QPointer<AuthPage> self(this);
    AuthApi* auth = m_auth;
    // A copy, so that the callback outlives its own run even if the page goes.
    const OnAuthenticated onAuthenticated = m_onAuthenticated;
    co_await auth->login(account, password);
    if (!self) co_return;
    const AccountProfileDto profile = co_await auth->currentUser();
    if (!self) co_return;
    if (onAuthenticated) co_await onAuthenticated(profile);
}

QCoro::Task<> AuthPage::registerAccount() {
    const QString account = text::trim(m_accountController->text());
    const QString name = m_fullNameController->text();
    const QString password = m_passwordController->text();
    const QString confirm = m_confirmController->text();
    const QString code = m_codeController->text();
    if (text::isBlank(name)) refuse(QStringLiteral("请输入姓名"));
    if (!isAccount(account)) refuse(QStringLiteral("手机号/邮箱格式不正确"));
    if (password.size() < 6) refuse(QStringLiteral("密码长度至少 6 位"));
    if (password != confirm) refuse(QStringLiteral("两次密码输入不一致"));
    if (!isCode(text::trim(code))) refuse(QStringLiteral("验证码格式不正确"));

    QPointer<AuthPage> self(this);
    co_await m_auth->registerAccount(account, code, confirm, name, password);
    if (!self) co_return;
    showMessage(QStringLiteral("注册成功，请登录"));
    m_passwordController->clear();
    setView(AuthView::login);
}

QCoro::Task<> AuthPage::resetPassword() {
    const QString account = text::trim(m_accountController->text());
    const QString code = m_codeController->text();
    const QString password = m_passwordController->text();
    const QString confirm = m_confirmController->text();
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

QCoro::Task<> AuthPage::sendCode() {
    if (m_sendingCode) co_return;
    const QString account = text::trim(m_accountController->text());
    if (!isAccount(account)) {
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
    m_sendingCode = false;
    rebuild();
}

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
    m_passwordController->setPlaceholderText(m_view == AuthView::forgotPassword
                                                 ? QStringLiteral("填写新密码")
                                                 : QStringLiteral("填写密码"));
    m_confirmController->setPlaceholderText(m_view == AuthView::registerAccount
                                                ? QStringLiteral("再次输入密码")
                                                : QStringLiteral("再次填写新密码"));

    m_sendCodeButton->setText(m_sendingCode ? QStringLiteral("发送中...")
                                            : QStringLiteral("发送验证码"));
    m_sendCodeButton->setEnabled(!m_sendingCode);

    m_errorRow->setVisible(m_errorText.has_value());
    m_errorLabel->setText(m_errorText.value_or(QString()));

    m_submitButton->setEnabled(!m_busy);
    m_submitButton->setText(m_busy ? QString() : submitLabel());
    m_spinner->setVisible(m_busy);

    const QList<QWidget*> links = bottomLinks();
    for (QWidget* link :
         {static_cast<QWidget*>(m_forgotLink), static_cast<QWidget*>(m_orLabel),
          static_cast<QWidget*>(m_registerLink), static_cast<QWidget*>(m_backLink)}) {
        link->setVisible(links.contains(link));
    }
}

void AuthPage::applyPalette() {
    const AppPalette& p = AppPalette::of(this);
    const auto setText = [](QWidget* w, const QColor& c) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, c);
        w->setPalette(pal);
    };
    setText(m_title, p.textPrimary);
    setText(m_agreementText, p.textSecondary);
    setText(m_orLabel, p.textMuted);
    setText(m_errorLabel, kErrorRed);

    for (QLineEdit* field : {m_fullNameController, m_accountController, m_codeController,
                             m_passwordController, m_confirmController}) {
        static_cast<AuthField*>(field)->applyPalette();
    }
    m_submitButton->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                       " border-radius: %3px; }")
            .arg(rgba(p.accent), rgba(p.background))
            .arg(kRadius));
    static_cast<Spinner*>(m_spinner)->color = p.background;
    m_sendCodeButton->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                       " border-radius: %4px; padding: 0 16px; }"
                       " QPushButton:hover { background: %3; }"
                       " QPushButton:disabled { color: %5; }")
            .arg(rgba(p.textPrimary), rgba(p.border), rgba(p.surfaceMuted))
            .arg(kRadius)
            .arg(rgba(p.textMuted)));
    const QString link = QStringLiteral(
                             "QPushButton { background: transparent; color: %1; border: none;"
                             " border-radius: 4px; padding: 0 8px; }"
                             " QPushButton:hover { background: %2; }")
                             .arg(rgba(p.textPrimary), rgba(p.surfaceMuted));
    for (QPushButton* b : {m_forgotLink, m_registerLink, m_backLink}) b->setStyleSheet(link);
    m_agreementBox->update();
    update();
}

void AuthPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppPalette::of(this).background);
}

}  // namespace vorlane
