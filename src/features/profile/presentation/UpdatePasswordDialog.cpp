/*
 * Shows the change-password card and runs the change that the caller supplied. A click on the
 * confirm button spawns confirm(), which checks the two texts, marks the card busy and awaits the
 * callback. Success closes the route with `changed`; failure shows a message and frees the card
 * for another try. The busy flag and the button's enabled state move together through setBusy().
 * showUpdatePasswordDialog() opens the card as a route and turns its closing code into a bool.
 */
#include "features/profile/presentation/UpdatePasswordDialog.h"

#include "core/async/Spawn.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextField.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/DialogRoute.h"
#include "ui/widgets/ModalBarrier.h"

namespace vorlane {

namespace {

constexpr int kPasswordCardSide = 23;

}  // namespace

UpdatePasswordDialog::UpdatePasswordDialog(PasswordChange onUpdatePassword, QWidget* parent)
    : ProfileCard(QSize(cardWidth, cardHeight), QSize(280, cardHeight), parent),
      m_onUpdatePassword(std::move(onUpdatePassword)) {
    setObjectName(QStringLiteral("update-password-dialog"));
    m_title =
        new KitText(QStringLiteral("修改密码"), 24, QFont::Bold, &AppPalette::textPrimary, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_newPassword = RoundedField::create(QStringLiteral("填写新密码"), true, this);
    m_newPassword->setObjectName(QStringLiteral("new-password-field"));
    m_newPassword->setAccessibleName(QStringLiteral("新密码"));
    m_confirmPassword = RoundedField::create(QStringLiteral("再次填写新密码"), true, this);
    m_confirmPassword->setObjectName(QStringLiteral("confirm-password-field"));
    m_confirmPassword->setAccessibleName(QStringLiteral("确认新密码"));
    m_confirm = PrimaryButton::create(QStringLiteral("确 认 修 改"), this);
    m_confirm->setObjectName(QStringLiteral("password-confirm-button"));
    connect(m_confirm, &QAbstractButton::clicked, this, [this] {
        if (!m_busy) spawn(confirm());
    });
    m_close = CloseButton::create(this);
    m_close->setObjectName(QStringLiteral("password-close-button"));
    connect(m_close, &QAbstractButton::clicked, this,
            [this] { closeDialogRoute(this, ModalBarrier::dismissed); });
    setBusy(false);
    resize(cardWidth, cardHeight);
}

void UpdatePasswordDialog::setBusy(bool busy) {
    m_busy = busy;
    // Busy, the button has no action.
    m_confirm->setEnabled(!busy);
}

QCoro::Task<> UpdatePasswordDialog::confirm() {
    // The texts as typed: no trimming.
    const QString password = m_newPassword->text();
    const QString confirmation = m_confirmPassword->text();
    // Emptiness is tested before equality: two empty fields are equal and would pass the next
    // check.
    if (password.isEmpty() || confirmation.isEmpty()) {
        showProfileMessage(this, QStringLiteral("密码不能为空"));
        co_return;
    }
    if (password != confirmation) {
        showProfileMessage(this, QStringLiteral("两次输入的新密码不一致"));
        co_return;
    }
    // confirm() is public, so a call can arrive without the click handler's test. Nothing is
    // awaited between this line and setBusy(true), so a second call cannot slip in between.
    if (m_busy) co_return;
    setBusy(true);
    auto guard = m_session.guard();
    // A copy in this frame: the card and its callback may go while the change runs.
    const PasswordChange change = m_onUpdatePassword;
    // Without an operation nothing was changed: that is a failure, not a success.
    bool succeeded = false;
    try {
        if (change) {
            co_await change(password, confirmation);
            succeeded = true;
        }
    } catch (...) {
        succeeded = false;
    }
    // The guard is tested first, so `this` is not used once the session scope has ended. A card
    // that is no longer shown neither closes a route nor shows a message.
    if (!guard || !isCardShown(this)) co_return;
    if (succeeded) {
        // Busy until it has closed, so the closing card takes no second change.
        closeDialogRoute(this, changed);
        co_return;
    }
    showProfileMessage(this, QStringLiteral("密码修改失败，请重试"));
    // The fields keep their texts, so the next try needs no retyping.
    setBusy(false);
}

void UpdatePasswordDialog::resizeEvent(QResizeEvent* event) {
    ProfileCard::resizeEvent(event);
    const int w = width();
    const int h = height();
    const QSize t = m_title->sizeHint();
    m_title->setGeometry((w - t.width()) / 2, 25, t.width(), t.height());
    // The touch area extends past the icon by `inset` on each side. Taking it off places the icon
    // itself, not its touch area, 33 px from the right edge and 31 px from the top.
    const int inset = (CloseButton::touchSize - CloseButton::iconSize) / 2;
    m_close->move(w - 33 - CloseButton::iconSize - inset, 31 - inset);
    m_newPassword->setGeometry(kPasswordCardSide, 79, w - 2 * kPasswordCardSide,
                               RoundedField::fieldHeight);
    m_confirmPassword->setGeometry(kPasswordCardSide, 138, w - 2 * kPasswordCardSide,
                                   RoundedField::fieldHeight);
    // The button hangs from the bottom edge while the fields hang from the top: at a height of 272
    // it ends at 272 - 21 = 251.
    m_confirm->setGeometry(kPasswordCardSide, h - 21 - PrimaryButton::buttonHeight,
                           w - 2 * kPasswordCardSide, PrimaryButton::buttonHeight);
}

QCoro::Task<bool> showUpdatePasswordDialog(QWidget* context, PasswordChange onUpdatePassword) {
    if (!context) co_return false;
    auto* card = new UpdatePasswordDialog(std::move(onUpdatePassword));
    DialogRouteStyle style;
    style.radius = ProfileCard::cornerRadius;
    const int code = co_await showDialogRoute(context, card, style);
    // Another closing code, such as that of the close mark, gives false.
    co_return code == UpdatePasswordDialog::changed;
}

}  // namespace vorlane
