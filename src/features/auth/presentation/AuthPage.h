#pragma once

#include "core/network/dto/AccountProfileDto.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace vorlane {

class AuthApi;

// The sign-in screen, with its register and forgot-password views.
class AuthPage : public QWidget {
    Q_OBJECT

public:
    using OnAuthenticated = std::function<QCoro::Task<>(AccountProfileDto profile)>;

    enum class AuthView { login, registerAccount, forgotPassword };

    // `auth` must outlive the page. `onAuthenticated` receives the profile after a sign-in and
    // is awaited; a failure it raises shows in the error line.
    AuthPage(AuthApi* auth, OnAuthenticated onAuthenticated, QWidget* parent = nullptr);
    ~AuthPage() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    using Action = QCoro::Task<> (AuthPage::*)();

    QString title() const;
    QList<QWidget*> fields() const;
    QString submitLabel() const;
    Action submit() const;
    QList<QWidget*> bottomLinks() const;

    QCoro::Task<> run(Action action);
    QCoro::Task<> login();
    QCoro::Task<> registerAccount();
    QCoro::Task<> resetPassword();
    QCoro::Task<> sendCode();
    void setView(AuthView view);
    void showMessage(const QString& text);
    void rebuild();
    void applyPalette();

    AuthApi* m_auth;
    OnAuthenticated m_onAuthenticated;

    // The text fields hold the texts; they live as long as the page.
    QLineEdit* m_accountController = nullptr;
    QLineEdit* m_passwordController = nullptr;
    QLineEdit* m_fullNameController = nullptr;
    QLineEdit* m_confirmController = nullptr;
    QLineEdit* m_codeController = nullptr;
    AuthView m_view = AuthView::login;
    bool m_agreed = false;
    bool m_busy = false;
    bool m_sendingCode = false;
    std::optional<QString> m_errorText;

    QScrollArea* m_scroll = nullptr;
    QLabel* m_logo = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_codeRow = nullptr;
    QPushButton* m_sendCodeButton = nullptr;
    QWidget* m_agreementRow = nullptr;
    QCheckBox* m_agreementBox = nullptr;
    QLabel* m_agreementText = nullptr;
    QWidget* m_errorRow = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_submitButton = nullptr;
    QWidget* m_spinner = nullptr;
    QPushButton* m_forgotLink = nullptr;
    QLabel* m_orLabel = nullptr;
    QPushButton* m_registerLink = nullptr;
    QPushButton* m_backLink = nullptr;
};

}  // namespace vorlane
