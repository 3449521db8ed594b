// The baseline: a bare Qt window with one label.
#include "Probe.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("VorlaneAI 登录"));
    label.resize(1280, 800);
    label.installEventFilter(new probe::FirstPaint(&label));
    label.show();
    return QApplication::exec();
}
