#include "features/profile/presentation/UpdatePasswordDialog.h"

namespace vorlane {

QCoro::Task<bool> showUpdatePasswordDialog(QWidget*, PasswordChange) { co_return false; }

}  // namespace vorlane
