// Shows the program's start screens in both themes on the display it runs on and saves each as
// a PNG: the unavailable screen, the sign-in page (its three views) and the signed-in page,
// signed in against an in-process stand-in backend.
#include "StandinRoutes.h"
#include "app/VorlaneApp.h"
#include "core/assets/AppAssets.h"
#include "core/network/AccessTokenStore.h"
#include "core/theme/AppTheme.h"
#include "core/theme/AppThemeState.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <cstdio>

using namespace vorlane;

namespace {

class MemoryPersistence final : public AccessTokenPersistence {
public:
    QCoro::Task<std::optional<QString>> read() override { co_return std::nullopt; }
    QCoro::Task<> write(QString) override { co_return; }
    QCoro::Task<> remove() override { co_return; }
};

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

QString g_dir;
int g_failures = 0;

void save(QWidget& w, const QString& name) {
    settle(350);  // theme change and first paints
    const QString path = g_dir + u'/' + name + QStringLiteral(".png");
    if (!w.grab().save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        ++g_failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

template <class W>
W* child(QWidget& root, const char* name) {
    return root.findChild<W*>(QString::fromLatin1(name));
}

void click(QWidget& root, const char* name) {
    if (auto* b = child<QAbstractButton>(root, name)) {
        b->click();
    } else if (auto* w = child<QWidget>(root, name)) {
        // Links are labels or plain widgets: send a click to their centre.
        const QPoint c = w->rect().center();
        QMouseEvent press(QEvent::MouseButtonPress, c, w->mapToGlobal(c), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, c, w->mapToGlobal(c), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
    settle(100);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VorlaneAI"));
    AppTheme::install(app);
    AppAssets::loadIconFont();
    g_dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(g_dir);

    standin::StandinRoutes standin(0, standin::StandinSettings{});
    for (const auto& [mode, suffix] :
         {std::pair{AppThemeMode::light, "light"}, std::pair{AppThemeMode::dark, "dark"}}) {
        const QString s = QString::fromLatin1(suffix);
        {
            VorlaneAppEnvironment env;
            env.config = BackendConfig{};
            VorlaneApp root(env);
            root.state().setThemeMode(mode);
            root.resize(1280, 800);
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
        root.state().setThemeMode(mode);
        root.resize(1280, 800);
        root.show();
        if (!waitFor([&] { return root.screen() == VorlaneApp::Screen::signIn; })) ++g_failures;
        save(root, QStringLiteral("signin-") + s);
        click(root, "auth-register-link");
        save(root, QStringLiteral("register-") + s);
        click(root, "auth-back-link");
        click(root, "auth-forgot-link");
        save(root, QStringLiteral("forgot-") + s);
        click(root, "auth-back-link");
        child<QLineEdit>(root, "login-account-field")
            ->setText(QStringLiteral("demo@vorlane.local"));
        child<QLineEdit>(root, "login-password-field")->setText(QStringLiteral("vorlane-demo"));
        if (auto* box = child<QCheckBox>(root, "login-agreement-checkbox")) box->setChecked(true);
        click(root, "login-submit-button");
        if (!waitFor([&] { return root.screen() == VorlaneApp::Screen::signedIn; })) {
            std::fprintf(stderr, "sign-in against the stand-in did not finish\n");
            ++g_failures;
        }
        save(root, QStringLiteral("signed-in-") + s);
    }
    return g_failures == 0 ? 0 : 1;
}
