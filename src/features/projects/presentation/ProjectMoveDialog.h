#pragma once

#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace vorlane {

// A project a conversation can move to, as the dialog lists it.
struct ProjectMoveTarget {
    QString id;
    QString name;
    int depth = 0;  // nesting level: 14 px of indent each
};

// "移动会话" ("project-move-dialog"): "移出项目" ("project-move-out") first, then one option per
// target in the given order ("project-move-option-" + id), each name on one line with an
// ellipsis; the options scroll when they do not fit. Answers the empty text for moving out, a
// target's id, or none when dismissed.
QCoro::Task<std::optional<QString>> showProjectMoveDialog(QWidget* context,
                                                          QList<ProjectMoveTarget> targets);

}  // namespace vorlane
