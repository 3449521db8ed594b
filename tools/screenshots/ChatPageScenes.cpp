// The main window signed in against the stand-in: 1280x800 with the sidebar open, closed and
// casting; 599x800 with the overlay open; a streamed answer; the delete and export dialogs.
#include "Shots.h"
#include "StandinRoutes.h"
#include "app/VorlaneApp.h"
#include "app/shell/ChatPage.h"
#include "core/async/Spawn.h"
#include "core/network/AccessTokenStore.h"
#include "features/chat/application/ChatController.h"
#include "features/chat/presentation/page/ChatMainArea.h"
#include "features/profile/application/AccountController.h"

#include <QAbstractButton>
#include <QLineEdit>

using namespace vorlane;
using namespace shots;

namespace {

class MemoryPersistence final : public AccessTokenPersistence {
public:
    QCoro::Task<std::optional<QString>> read() override { co_return std::nullopt; }
    QCoro::Task<> write(QString) override { co_return; }
    QCoro::Task<> remove() override { co_return; }
};

void closeDialog(QWidget& root, const char* key) {
    click(root, key);
    settle(300);
}

const SceneGroup group("chatpage", [](const SceneEnv& env) {
    if (!env.full || !env.standin) return;
    const QString s = env.theme;
    VorlaneAppEnvironment appEnv;
    BackendConfig config;
    config.apiBaseUrl = env.standin->server().origin() + QStringLiteral("/api/admin");
    config.oauthClientId = QStringLiteral("vorlane-client");
    appEnv.config = config;
    appEnv.tokenPersistence = [] { return std::make_unique<MemoryPersistence>(); };
    VorlaneApp root(appEnv);
    root.state().account().setThemeMode(env.mode);
    root.resize(1280, 800);
    root.show();
    if (!waitFor([&] { return root.screen() == VorlaneApp::Screen::signIn; })) {
        fail("the sign-in page did not show");
        return;
    }
    if (auto* f = child<QLineEdit>(root, "login-account-field"))
        f->setText(QStringLiteral("demo@vorlane.local"));
    if (auto* f = child<QLineEdit>(root, "login-password-field"))
        f->setText(QStringLiteral("vorlane-demo"));
    if (auto* box = child<QAbstractButton>(root, "login-agreement-checkbox")) box->setChecked(true);
    click(root, "login-submit-button");
    if (!waitFor([&] { return root.screen() == VorlaneApp::Screen::signedIn; })) {
        fail("sign-in against the stand-in did not finish");
        return;
    }
    auto* page = root.findChild<ChatPage*>();
    if (!page) {
        fail("no main window");
        return;
    }
    ChatController& chat = root.state().controllers().chat();
    settle(600);
    save(root, QStringLiteral("chatpage-open-") + s, 600);

    chat.toggleSidebar();
    save(root, QStringLiteral("chatpage-closed-") + s, 500);
    chat.toggleSidebar();
    settle(400);

    chat.setCastingEnabled(true);
    save(root, QStringLiteral("chatpage-casting-") + s, 500);
    chat.setCastingEnabled(false);
    settle(400);

    root.resize(599, 800);
    save(root, QStringLiteral("chatpage-overlay-") + s, 500);
    root.resize(1280, 800);
    settle(400);

    // A question and its streamed answer.
    chat.send(QStringLiteral("帮我总结一下本季度的销售情况，并给出三条改进建议。"));
    settle(250);
    save(root, QStringLiteral("chatpage-streaming-") + s, 50);
    waitFor([&] { return !chat.isGenerating(); }, 8000);
    save(root, QStringLiteral("chatpage-answer-") + s, 500);

    // The delete confirmation of the first message.
    if (ChatMainArea* area = page->chatArea(); area && !area->messageIds().isEmpty()) {
        area->confirmDeleteTurn(area->messageIds().first());
        save(root, QStringLiteral("chatpage-delete-") + s, 400);
        closeDialog(root, "delete-turn-cancel");
    } else {
        fail("no message to delete");
    }

    // The export format dialog for the open conversation.
    if (const std::optional<QString> open = chat.selectedSessionId()) {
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
