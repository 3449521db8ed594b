#include "app/VorlaneApp.h"
#include "media/MpvMediaPlayer.h"
#include "media/VideoView.h"
#include "ui/kit/KitStyle.h"
#include "ui/theme/AppTheme.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char* argv[]) {
    vorlane::MpvMediaPlayer::shareHeapArenas();
    vorlane::VideoView::prepareApplication();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VorlaneAI"));
    // Fusion, with the kit's scroll bars and bullet, draws what the kit does not paint.
    vorlane::KitStyle::install(app);
    vorlane::AppTheme::install(app);
    vorlane::VorlaneApp root;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        root.resize(vorlane::VorlaneApp::firstSize(screen->availableGeometry().size()));
    } else {
        root.resize(vorlane::VorlaneApp::firstSize(QSize()));
    }
    root.show();
    return QApplication::exec();
}
