#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace vorlane {

class ComposerFilePicker;

// What "保存" of the profile card returns: the trimmed nickname and the picked picture (else the
// bytes the card was given).
struct ProfileEditResult {
    QString name;
    std::optional<QByteArray> avatarBytes;
};

// "修改资料" over the window of `context`: the avatar, its picker and the nickname field. Saves
// nothing itself; none when closed without saving.
QCoro::Task<std::optional<ProfileEditResult>> showEditProfileDialog(
    QWidget* context, QString displayName, std::optional<QByteArray> avatarBytes,
    std::optional<QString> avatarUrl, std::shared_ptr<ComposerFilePicker> picker);

}  // namespace vorlane
