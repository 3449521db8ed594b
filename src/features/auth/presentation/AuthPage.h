#pragma once

#include "core/network/dto/AccountProfileDto.h"
#include "ui/theme/Themed.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace vorlane {

class AuthApi;
class KitButton;
class KitCheckBox;
class KitPicture;
class KitText;
class KitTextField;

// The sign-in screen, with its register and forgot-password views.
class AuthPage : public Themed<QWidget> {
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

    // The parts of the page, top to bottom; each adds its widgets to the column.
    QWidget* buildScrollColumn();
    void buildHeader(QVBoxLayout* column);
    void buildFields(QVBoxLayout* column);
    QWidget* buildCodeRow(QWidget* parent);
    QWidget* buildAgreementRow(QWidget* parent);
    void buildErrorLine(QVBoxLayout* column);
    void buildSubmit(QVBoxLayout* column);
    void buildLinks(QVBoxLayout* column);
    // Tab follows the reading order of every view; hidden rows are skipped.
    void chainTabOrder();

    AuthApi* m_auth;
    OnAuthenticated m_onAuthenticated;

    // The text fields hold the texts; they live as long as the page.
    KitTextField* m_accountController = nullptr;
    KitTextField* m_passwordController = nullptr;
    KitTextField* m_fullNameController = nullptr;
    KitTextField* m_confirmController = nullptr;
    KitTextField* m_codeController = nullptr;
    AuthView m_view = AuthView::login;
    bool m_agreed = false;
    bool m_busy = false;
    bool m_sendingCode = false;
    std::optional<QString> m_errorText;

    QScrollArea* m_scroll = nullptr;
    KitPicture* m_logo = nullptr;
    KitText* m_title = nullptr;
    QWidget* m_codeRow = nullptr;
    KitButton* m_sendCodeButton = nullptr;
    QWidget* m_agreementRow = nullptr;
    KitCheckBox* m_agreementBox = nullptr;
    KitText* m_agreementText = nullptr;
    QWidget* m_errorRow = nullptr;
    KitText* m_errorLabel = nullptr;
    KitButton* m_submitButton = nullptr;
    KitButton* m_forgotLink = nullptr;
    KitText* m_orLabel = nullptr;
    KitButton* m_registerLink = nullptr;
    KitButton* m_backLink = nullptr;
};

}  // namespace vorlane
