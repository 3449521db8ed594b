/*
 * Sets up the process in a fixed order, then stays in the event loop and returns its exit code.
 * The root view is created after the application object and so is destroyed before it.
 */
#include "app/ProgramMain.h"

#include "app/VorlaneApp.h"
#include "media/MpvMediaPlayer.h"
#include "media/VideoView.h"
#include "ui/kit/KitStyle.h"
#include "ui/theme/AppTheme.h"

#include <QApplication>
#include <QScreen>

namespace vorlane {

int runProgram(int argc, char* argv[], VorlaneAppEnvironment environment,
               const std::function<void(VorlaneApp&)>& shown) {
    MpvMediaPlayer::shareHeapArenas();
    VideoView::prepareApplication();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VorlaneAI"));
    // Fusion, with the kit's scroll bars and bullet, draws what the kit does not paint.
    KitStyle::install(app);
    AppTheme::install(app);
    VorlaneApp root(std::move(environment));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        root.resize(VorlaneApp::firstSize(screen->availableGeometry().size()));
    } else {
        // Without a screen, firstSize gets an invalid size of -1 by -1.
        root.resize(VorlaneApp::firstSize(QSize()));
    }
    root.show();
    // Calling an empty std::function would throw.
    if (shown) shown(root);
    return QApplication::exec();
}

}  // namespace vorlane
