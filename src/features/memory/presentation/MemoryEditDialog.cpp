/*
 * Describes the correction dialog in one setup value and leaves building it, showing it and
 * collecting the answer to the shared text dialog.
 */
#include "features/memory/presentation/MemoryEditDialog.h"

#include "ui/kit/KitTextInputDialog.h"

namespace vorlane {

QCoro::Task<std::optional<QString>> showMemoryEditDialog(QWidget* context, QString content) {
    KitTextInputSetup setup;
    setup.look = KitTextInputSetup::Look::form;
    setup.title = QStringLiteral("纠正记忆");
    setup.hint = QStringLiteral("输入正确的事实");
    setup.text = std::move(content);
    setup.confirmLabel = QStringLiteral("保存");
    setup.maxCharacters = 500;
    // A memory is never cut by opening it.
    setup.keepsLongerText = true;
    setup.counter = true;
    setup.lines = 5;
    setup.minLines = 2;
    // The view decides what a blank or unchanged text means.
    setup.accept = KitTextInputSetup::Accept::asTyped;
    setup.keys.dialog = QStringLiteral("memory-edit-dialog");
    setup.keys.title = QStringLiteral("memory-edit-title");
    setup.keys.field = QStringLiteral("memory-edit-field");
    setup.keys.counter = QStringLiteral("memory-edit-counter");
    setup.keys.cancel = QStringLiteral("memory-edit-cancel");
    setup.keys.confirm = QStringLiteral("memory-edit-save");
    // The task is returned as it stands, with no await here. The text was moved into the setup and
    // travels with it, so no local of this function has to outlive the call.
    return showKitTextInputDialog(context, std::move(setup));
}

}  // namespace vorlane
