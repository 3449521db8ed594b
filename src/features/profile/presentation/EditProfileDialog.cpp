#include "features/profile/presentation/EditProfileDialog.h"

namespace vorlane {

QCoro::Task<std::optional<ProfileEditResult>> showEditProfileDialog(
    QWidget*, QString, std::optional<QByteArray>, std::optional<QString>,
    std::shared_ptr<ComposerFilePicker>) {
    co_return std::nullopt;
}

}  // namespace vorlane
