/*
 * Fills in a framed text input dialog for a project name and passes its result straight back to
 * the awaiting caller.
 */
#include "app/shell/sidebar/ProjectNameDialog.h"

#include "ui/kit/KitTextInputDialog.h"

namespace vorlane {

// The strings are taken by value so the coroutine owns them, whatever happens to the caller's
// arguments. The context is a plain pointer and must be valid when the call is made.
QCoro::Task<std::optional<QString>> showProjectNameDialog(QWidget* context, QString title,
                                                          QString initialValue) {
    KitTextInputSetup setup;
    setup.look = KitTextInputSetup::Look::framed;
    setup.size = QSize(412, 257);
    setup.title = std::move(title);
    setup.hint = QStringLiteral("项目名称");
    setup.text = std::move(initialValue);
    setup.note = QStringLiteral("项目可将会话集中管理，你可以用他们来持续性工作，或\n是整理文件。");
    setup.closeTip = QStringLiteral("关闭");
    setup.maxCharacters = 100;
    // This rejects blank input in the dialog; the panel's flows test for it again.
    setup.accept = KitTextInputSetup::Accept::nonBlank;
    setup.keys.dialog = QStringLiteral("project-name-dialog");
    setup.keys.title = QStringLiteral("project-dialog-title");
    setup.keys.field = QStringLiteral("project-name-field");
    setup.keys.close = QStringLiteral("project-dialog-close");
    setup.keys.cancel = QStringLiteral("project-dialog-cancel");
    setup.keys.confirm = QStringLiteral("project-dialog-confirm");
    co_return co_await showKitTextInputDialog(context, std::move(setup));
}

}  // namespace vorlane
