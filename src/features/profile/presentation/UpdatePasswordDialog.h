#pragma once

#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace vorlane {

using PasswordChange = std::function<QCoro::Task<>(QString password, QString confirmation)>;

// "修改密码" over the window of `context`: true once `onUpdatePassword` succeeded; false when the
// card was closed without a change.
QCoro::Task<bool> showUpdatePasswordDialog(QWidget* context, PasswordChange onUpdatePassword);

}  // namespace vorlane
