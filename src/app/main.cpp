#include "app/VorlaneApp.h"
#include "core/theme/AppTheme.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VorlaneAI"));
    vorlane::AppTheme::install(app);
    vorlane::VorlaneApp root;
    root.resize(1280, 800);
    root.show();
    return QApplication::exec();
}
