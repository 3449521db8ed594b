#include "StandinApp.h"

#include "StandinRoutes.h"
#include "app/shell/ChatPage.h"
#include "core/network/AccessTokenStore.h"
#include "features/profile/application/AccountController.h"

#include <QAbstractButton>
#include <QLineEdit>

using namespace vorlane;

namespace shots {

namespace {

// Reads back no token whatever was written, so each window starts signed out and no run affects
// the next.
class MemoryPersistence final : public AccessTokenPersistence {
public:
    QCoro::Task<std::optional<QString>> read() override { co_return std::nullopt; }
    QCoro::Task<> write(QString) override { co_return; }
    QCoro::Task<> remove() override { co_return; }
};

}  // namespace

std::unique_ptr<VorlaneApp> standinApp(const SceneEnv& env, QSize size) {
    VorlaneAppEnvironment appEnv;
    BackendConfig config;
    config.apiBaseUrl = env.standin->server().origin() + QStringLiteral("/api/admin");
    config.oauthClientId = QStringLiteral("vorlane-client");
    appEnv.config = config;
    appEnv.tokenPersistence = [] { return std::make_unique<MemoryPersistence>(); };
    auto root = std::make_unique<VorlaneApp>(appEnv);
    root->state().account().setThemeMode(env.mode);
    root->resize(size);
    root->show();
    if (!waitFor([&] { return root->screen() == VorlaneApp::Screen::signIn; }))
        fail("the sign-in page did not show");
    return root;
}

bool signInAsDemo(VorlaneApp& root) {
    if (auto* f = child<QLineEdit>(root, "login-account-field"))
        f->setText(QStringLiteral("demo@vorlane.local"));
    if (auto* f = child<QLineEdit>(root, "login-password-field"))
        f->setText(QStringLiteral("vorlane-demo"));
    // The agreement is ticked before the submit is clicked, as part of filling in the form.
    if (auto* box = child<QAbstractButton>(root, "login-agreement-checkbox")) box->setChecked(true);
    click(root, "login-submit-button");
    if (!waitFor([&] { return root.screen() == VorlaneApp::Screen::signedIn; })) {
        fail("sign-in against the stand-in did not finish");
        return false;
    }
    // The screen value alone is not enough: the scenes need the chat page to exist as a child
    // widget.
    if (!root.findChild<ChatPage*>()) {
        fail("no main window");
        return false;
    }
    return true;
}

}  // namespace shots
