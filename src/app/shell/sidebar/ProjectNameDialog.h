#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace vorlane {

// Asks for a project name on a 412 x 257 card: `title`, a close button
// ("project-dialog-close"), the name field ("project-name-field", hint "项目名称", at most 100
// characters, focused, Enter submits), a note, and "取消" ("project-dialog-cancel") and "确定"
// ("project-dialog-confirm"). Submitting closes it with the trimmed text when that is not empty
// and does nothing otherwise. No result when closed, cancelled, dismissed or when the window
// went away. The title is plain text.
QCoro::Task<std::optional<QString>> showProjectNameDialog(QWidget* context, QString title,
                                                          QString initialValue = {});

}  // namespace vorlane
