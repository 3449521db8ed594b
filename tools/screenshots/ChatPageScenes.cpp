// The main window signed in against the stand-in: 1280x800 with the sidebar open, closed and
// casting; 599x800 with the overlay open; a streamed answer; the delete and export dialogs.
#include "Checks.h"
#include "Shots.h"
#include "StandinApp.h"
#include "StandinRoutes.h"
#include "app/VorlaneApp.h"
#include "app/shell/ChatPage.h"
#include "core/async/Spawn.h"
#include "features/chat/application/ChatController.h"
#include "features/chat/presentation/page/ChatMainArea.h"
#include "features/profile/application/AccountController.h"

#include <QAbstractButton>

using namespace vorlane;
using namespace shots;

namespace {

void closeDialog(QWidget& root, const char* key) {
    click(root, key);
    settle(300);
}

const SceneGroup group("chatpage", [](const SceneEnv& env) {
    if (!env.full || !env.standin) return;
    const QString s = env.theme;
    const auto app = standinApp(env, QSize(1280, 800));
    VorlaneApp& root = *app;
    if (!signInAsDemo(root)) return;
    auto* page = root.findChild<ChatPage*>();
    ChatController& chat = root.state().controllers().chat();
    settle(600);
    save(root, QStringLiteral("chatpage-open-") + s, 600);

    chat.shell().toggleSidebar();
    save(root, QStringLiteral("chatpage-closed-") + s, 500);
    chat.shell().toggleSidebar();
    settle(400);

    chat.shell().setCastingEnabled(true);
    save(root, QStringLiteral("chatpage-casting-") + s, 500);
    chat.shell().setCastingEnabled(false);
    settle(400);

    root.resize(599, 800);
    save(root, QStringLiteral("chatpage-overlay-") + s, 500);
    root.resize(1280, 800);
    settle(400);

    // A question and its streamed answer.
    chat.transcript().send(QStringLiteral("帮我总结一下本季度的销售情况，并给出三条改进建议。"));
    settle(250);
    save(root, QStringLiteral("chatpage-streaming-") + s, 50);
    waitFor([&] { return !chat.transcript().isGenerating(); }, 8000);
    save(root, QStringLiteral("chatpage-answer-") + s, 500);

    // The delete confirmation of the first message.
    if (ChatMainArea* area = page->chatArea(); area && !area->messageIds().isEmpty()) {
        area->confirmDeleteTurn(area->messageIds().first());
        save(root, QStringLiteral("chatpage-delete-") + s, 400);
        // "确定" reads apart from the card and from "取消", on the dark card as well.
        auto* confirm = child<QWidget>(root, "delete-turn-confirm");
        auto* cancel = child<QWidget>(root, "delete-turn-cancel");
        if (confirm && cancel)
            checkConfirmStandsOut(logicalShot(root), placeIn(confirm, &root),
                                  placeIn(cancel, &root), QStringLiteral("chatpage-delete-") + s);
        closeDialog(root, "delete-turn-cancel");
    } else {
        fail("no message to delete");
    }

    // The export format dialog for the open conversation.
    if (const std::optional<QString> open = chat.shell().selectedSessionId()) {
        spawn(page->exportHistory(*open));
        save(root, QStringLiteral("chatpage-export-") + s, 400);
        closeDialog(root, "export-format-md");
        settle(800);
        save(root, QStringLiteral("chatpage-exported-") + s, 300);
    } else {
        fail("no open conversation to export");
    }
});

}  // namespace
