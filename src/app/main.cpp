#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VorlaneAI"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("VorlaneAI"));
    window.resize(1280, 800);
    window.show();
    return QApplication::exec();
}
