#pragma once

#include "core/network/dto/AppVersionDto.h"

#include <qcoro/qcorotask.h>

class QWidget;

namespace vorlane {

// "发现新版本" over the window of `context`; completes when it closes. A forced update cannot be
// closed (no close button, no "稍后再说", the barrier and Escape keep it).
QCoro::Task<> showAppUpdateDialog(QWidget* context, AppVersionDto version);

}  // namespace vorlane
