#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace vorlane {

// The correction dialog "纠正记忆": one field ("memory-edit-field", hint "输入正确的事实", the
// memory's whole text at first, at most 500 characters with a counter, 2 to 5 lines), "取消"
// ("memory-edit-cancel") and "保存" ("memory-edit-save"). Answers the field's text from "保存";
// nothing from "取消", a tap outside, Escape or a window that went away. A memory longer than
// the limit is shown whole with its count in red; "保存" keeps it open while such a text was
// edited and is still past the limit, and answers it unchanged when it was not edited.
QCoro::Task<std::optional<QString>> showMemoryEditDialog(QWidget* context, QString content);

}  // namespace vorlane
