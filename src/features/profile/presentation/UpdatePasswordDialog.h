#pragma once

#include "core/async/SessionScope.h"
#include "features/profile/presentation/ProfileCardParts.h"

#include <QString>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QWidget;

namespace vorlane {

class KitButton;
class KitIconButton;
class KitText;
class KitTextField;

using PasswordChange = std::function<QCoro::Task<>(QString password, QString confirmation)>;

// The password card, 400 × 272: title, close mark, the two hidden fields and "确 认 修 改". It
// closes its route with `changed` once `onUpdatePassword` succeeded.
class UpdatePasswordDialog : public ProfileCard {
    Q_OBJECT

public:
    static constexpr int cardWidth = 400;
    static constexpr int cardHeight = 272;
    static constexpr int changed = 1;

    explicit UpdatePasswordDialog(PasswordChange onUpdatePassword, QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }
    QCoro::Task<> confirm();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setBusy(bool busy);

    PasswordChange m_onUpdatePassword;
    bool m_busy = false;
    KitText* m_title;
    KitIconButton* m_close;
    KitTextField* m_newPassword;
    KitTextField* m_confirmPassword;
    KitButton* m_confirm;
    SessionScope m_session;
};

// "修改密码" over the window of `context`: true once `onUpdatePassword` succeeded; false when the
// card was closed without a change.
QCoro::Task<bool> showUpdatePasswordDialog(QWidget* context, PasswordChange onUpdatePassword);

}  // namespace vorlane
