#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace vorlane {

// The rename dialog of a history row: a 392 x 154 card with "重命名会话", the name field
// ("rename-session-field", at most 40 characters, opening with `initialTitle` and the caret at
// its end) and the buttons "取消" ("rename-session-cancel") and "确定" ("rename-session-confirm").
// "确定" or Enter closes it with the trimmed text when that is not empty and does nothing
// otherwise. No result when cancelled or dismissed, or when the window went away.
QCoro::Task<std::optional<QString>> showRenameSessionDialog(QWidget* context, QString initialTitle);

// The delete question of a history row: true only when "删除" was pressed.
QCoro::Task<bool> showDeleteSessionDialog(QWidget* context);

}  // namespace vorlane
