// The program as it starts for a user without a stored sign-in, up to the sign-in page's first
// painted frame. The token store is kept in memory so that no keyring is involved.
#include "Probe.h"
#include "app/VorlaneApp.h"
#include "core/network/AccessTokenStore.h"
#include "features/auth/presentation/AuthPage.h"
#include "ui/assets/AppAssets.h"
#include "ui/kit/KitStyle.h"
#include "ui/theme/AppTheme.h"

#include <QApplication>

namespace {

class EmptyPersistence final : public vorlane::AccessTokenPersistence {
public:
    QCoro::Task<std::optional<QString>> read() override { co_return std::nullopt; }
    QCoro::Task<> write(QString) override { co_return; }
    QCoro::Task<> remove() override { co_return; }
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VorlaneAI"));
    // Fusion, with the kit's scroll bars and bullet, draws what the kit does not paint.
    vorlane::KitStyle::install(app);
    vorlane::AppTheme::install(app);
    vorlane::VorlaneAppEnvironment env;
    vorlane::BackendConfig config;
    config.apiBaseUrl = QStringLiteral("http://127.0.0.1:9/api/admin");
    config.oauthClientId = QStringLiteral("vorlane-client");
    env.config = config;
    env.tokenPersistence = [] { return std::make_unique<EmptyPersistence>(); };
    vorlane::VorlaneApp root(env);
    auto* firstPaint = new probe::FirstPaint(&root);
    const auto watch = [&] {
        if (auto* page = root.findChild<vorlane::AuthPage*>()) page->installEventFilter(firstPaint);
    };
    // The sign-in page may exist already (the restore found nothing at once) or come later.
    watch();
    QObject::connect(&root, &vorlane::VorlaneApp::rebuilt, &root, watch);
    root.resize(1280, 800);
    root.show();
    return QApplication::exec();
}
