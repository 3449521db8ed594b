#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace vorlane {

// "选择导出格式": three rows (keys "export-format-docx", "-md", "-xlsx"); "docx", "md", "xlsx", or
// nothing when dismissed.
QCoro::Task<std::optional<QString>> showExportFormatDialog(QWidget* context);

// "确认删除" before a question and its answer are deleted: true only from "确定"
// ("delete-turn-confirm"); "取消" ("delete-turn-cancel"), the barrier and Escape give false.
QCoro::Task<bool> showDeleteTurnDialog(QWidget* context);

}  // namespace vorlane
