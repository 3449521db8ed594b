#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace vorlane {

// The correction dialog "纠正记忆": one field ("memory-edit-field", hint "输入正确的事实", the
// memory's text at first, at most 500 characters with a counter, 2 to 5 lines), "取消"
// ("memory-edit-cancel") and "保存" ("memory-edit-save"). Answers the field's text from "保存";
// nothing from "取消", a tap outside, Escape or a window that went away.
QCoro::Task<std::optional<QString>> showMemoryEditDialog(QWidget* context, QString content);

}  // namespace vorlane
