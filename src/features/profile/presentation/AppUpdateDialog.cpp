#include "features/profile/presentation/AppUpdateDialog.h"

namespace vorlane {

QCoro::Task<> showAppUpdateDialog(QWidget*, AppVersionDto) { co_return; }

}  // namespace vorlane
