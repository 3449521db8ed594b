/*
 * Provides the two session dialogs, a rename prompt and a delete confirmation, as coroutines that
 * return the user's answer and leave acting on it to the caller.
 */
#include "app/shell/sidebar/SessionDialogs.h"

#include "ui/kit/KitTextInputDialog.h"
#include "ui/widgets/AppConfirmDialog.h"

namespace vorlane {

// The title is moved into the setup as the field's starting text. The optional result is passed on
// as the input dialog gives it.
QCoro::Task<std::optional<QString>> showRenameSessionDialog(QWidget* context,
                                                            QString initialTitle) {
    KitTextInputSetup setup;
    setup.look = KitTextInputSetup::Look::plain;
    setup.size = QSize(392, 154);
    setup.title = QStringLiteral("重命名会话");
    setup.hint = QStringLiteral("输入新名称");
    setup.text = std::move(initialTitle);
    setup.maxCharacters = 40;
    setup.accept = KitTextInputSetup::Accept::nonBlank;
    setup.keys.dialog = QStringLiteral("rename-session-dialog");
    setup.keys.field = QStringLiteral("rename-session-field");
    setup.keys.cancel = QStringLiteral("rename-session-cancel");
    setup.keys.confirm = QStringLiteral("rename-session-confirm");
    co_return co_await showKitTextInputDialog(context, std::move(setup));
}

// Only reports the choice: nothing is deleted here, so the caller must act on true.
QCoro::Task<bool> showDeleteSessionDialog(QWidget* context) {
    const bool confirmed = co_await showAppConfirmDialog(
        context, QStringLiteral("删除会话"),
        QStringLiteral("确定要删除这个会话吗？删除后不可恢复。"), QStringLiteral("删除"));
    co_return confirmed;
}

}  // namespace vorlane
