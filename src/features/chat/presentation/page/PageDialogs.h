#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace vorlane {

// "选择导出格式": three rows (keys "export-format-docx", "-md", "-xlsx"); "docx", "md", "xlsx", or
// nothing when dismissed.
QCoro::Task<std::optional<QString>> showExportFormatDialog(QWidget* context);

// "确认删除" before a question and its answer are deleted: true only from "确定"
// ("delete-turn-confirm"); "取消" ("delete-turn-cancel"), the barrier and Escape give false.
QCoro::Task<bool> showDeleteTurnDialog(QWidget* context);

// The account card until the account dialog exists: the name and "退出登录"
// ("profile-sign-out"), which closes the card and calls `onLogout`.
QCoro::Task<> showAccountCard(QWidget* context, QString displayName,
                              std::function<void()> onLogout);

}  // namespace vorlane
