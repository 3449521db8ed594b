// Shows the program's start screens in both themes on the display it runs on and saves each as
// a PNG: the unavailable screen, the sign-in page (its three views; keyboard focus, hovered and
// pressed controls, a busy submit, a short window) and the main window, signed in against an
// in-process stand-in backend.
//   vorlane-screenshots <folder> [--variant NAME]
// A variant ("2x", "800x600") prefixes the file names and takes the main scenes only; the script
// runs it with a doubled scale factor or on a small screen. `--only NAME` runs one scene group
// (the start screens are "start"); the other groups register themselves (Shots.h).
#include "Shots.h"
#include "StandinRoutes.h"
#include "app/VorlaneApp.h"
#include "core/network/AccessTokenStore.h"
#include "features/profile/application/AccountController.h"
#include "ui/assets/AppAssets.h"
#include "ui/kit/KitStyle.h"
#include "ui/theme/AppTheme.h"
#include "ui/theme/AppThemeState.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>

#include <cstdio>

using namespace vorlane;
using namespace shots;

namespace {

class MemoryPersistence final : public AccessTokenPersistence {
public:
    QCoro::Task<std::optional<QString>> read() override { co_return std::nullopt; }
    QCoro::Task<> write(QString) override { co_return; }
    QCoro::Task<> remove() override { co_return; }
};

void signInScenes(QWidget& root, const QString& s, bool full) {
    save(root, QStringLiteral("signin-") + s);
    click(root, "auth-register-link");
    save(root, QStringLiteral("register-") + s);
    click(root, "auth-back-link");
    click(root, "auth-forgot-link");
    save(root, QStringLiteral("forgot-") + s);
    click(root, "auth-back-link");

    auto* account = child<QLineEdit>(root, "login-account-field");
    auto* password = child<QLineEdit>(root, "login-password-field");
    auto* submit = child<QAbstractButton>(root, "login-submit-button");
    auto* forgot = child<QAbstractButton>(root, "auth-forgot-link");
    auto* box = child<QAbstractButton>(root, "login-agreement-checkbox");
    if (!account || !password || !submit || !forgot || !box) return;
    account->setText(QStringLiteral("demo@vorlane.local"));
    password->setText(QStringLiteral("vorlane-demo"));

    // Keyboard focus, moved with Tab as a user would.
    tabTo(root, password);
    save(root, QStringLiteral("focus-password-") + s, 150);
    tabTo(root, submit);
    save(root, QStringLiteral("focus-submit-") + s, 150);
    if (full) {
        tabTo(root, box);
        save(root, QStringLiteral("focus-checkbox-") + s, 150);
        tabTo(root, forgot);
        save(root, QStringLiteral("focus-link-") + s, 150);
    }
    root.setFocus(Qt::OtherFocusReason);

    // The pointer over the submit and over a link.
    hover(submit, true);
    hover(forgot, true);
    save(root, QStringLiteral("hover-") + s, 150);
    hover(forgot, false);

    // Held down: the highlight and the ripple half grown, then fully grown.
    const QPointF at(QRectF(submit->rect()).center().x() - 80, submit->height() / 2.0);
    sendMouse(submit, QEvent::MouseButtonPress, at);
    save(root, QStringLiteral("pressed-") + s, 90);
    if (full) save(root, QStringLiteral("pressed-late-") + s, 400);
    // Released outside: no click.
    sendMouse(submit, QEvent::MouseButtonRelease, QPointF(-10, -10));
    hover(submit, false);
    settle(300);

    if (full) {
        // A window shorter than the page: the thin scroll bar.
        const QSize size = root.size();
        click(root, "auth-register-link");
        root.resize(size.width(), 420);
        save(root, QStringLiteral("short-") + s);
        root.resize(size);
        click(root, "auth-back-link");
        password->setText(QStringLiteral("vorlane-demo"));
    }
}

// The unavailable screen, the sign-in page and the main window after sign-in.
void startScenes(standin::StandinRoutes& standin, AppThemeMode mode, const QString& s,
                 QSize windowSize, bool full) {
    {
        VorlaneAppEnvironment env;
        env.config = BackendConfig{};
        VorlaneApp root(env);
        root.state().account().setThemeMode(mode);
        root.resize(windowSize);
        root.show();
        save(root, QStringLiteral("unavailable-") + s);
    }
    VorlaneAppEnvironment env;
    BackendConfig config;
    config.apiBaseUrl = standin.server().origin() + QStringLiteral("/api/admin");
    config.oauthClientId = QStringLiteral("vorlane-client");
    env.config = config;
    env.tokenPersistence = [] { return std::make_unique<MemoryPersistence>(); };
    VorlaneApp root(env);
    root.state().account().setThemeMode(mode);
    root.resize(windowSize);
    root.show();
    if (!waitFor([&] { return root.screen() == VorlaneApp::Screen::signIn; }))
        fail("the sign-in page did not show");
    signInScenes(root, s, full);
    if (!full) return;

    if (auto* box = child<QAbstractButton>(root, "login-agreement-checkbox")) box->setChecked(true);
    click(root, "login-submit-button");
    save(root, QStringLiteral("busy-") + s, 30);
    if (!waitFor([&] { return root.screen() == VorlaneApp::Screen::signedIn; }))
        fail("sign-in against the stand-in did not finish");
    save(root, QStringLiteral("signed-in-") + s);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VorlaneAI"));
    // Fusion, with the kit's scroll bars and bullet, draws what the kit does not paint.
    KitStyle::install(app);
    AppTheme::install(app);
    AppAssets::loadIconFont();
    const QStringList args = QApplication::arguments();
    const QString dir = args.size() > 1 ? args[1] : QStringLiteral("screenshots");
    const qsizetype variantAt = args.indexOf(QStringLiteral("--variant"));
    const bool full = variantAt < 0;
    const QString prefix =
        !full && variantAt + 1 < args.size() ? args[variantAt + 1] + u'-' : QString();
    const qsizetype onlyAt = args.indexOf(QStringLiteral("--only"));
    const QString only = onlyAt >= 0 && onlyAt + 1 < args.size() ? args[onlyAt + 1] : QString();
    setOutput(dir, prefix);
    QDir().mkpath(dir);
    // The first size the window takes, as the program picks it.
    QSize windowSize = VorlaneApp::firstSize(QSize());
    if (QScreen* screen = QApplication::primaryScreen()) {
        windowSize = VorlaneApp::firstSize(screen->availableSize());
        // The display's pointer starts at its centre: park it in a corner, away from the
        // controls, so only the scenes' own hovering shows.
        QCursor::setPos(screen, screen->geometry().bottomRight());
    }

    standin::StandinRoutes standin(0, standin::StandinSettings{});
    for (const auto& [mode, suffix] :
         {std::pair{AppThemeMode::light, "light"}, std::pair{AppThemeMode::dark, "dark"}}) {
        const QString s = QString::fromLatin1(suffix);
        if (only.isEmpty() || only == u"start") startScenes(standin, mode, s, windowSize, full);
        for (const NamedGroup& group : sceneGroups()) {
            if (!only.isEmpty() && only != group.name) continue;
            AppThemeState::instance().setMode(mode);
            group.run(SceneEnv{mode, s, windowSize, full, &standin});
        }
    }
    return failures() == 0 ? 0 : 1;
}
