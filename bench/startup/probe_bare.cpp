// The baseline: a bare Qt window with one label. With --stay it stays after its first frame
// until a line on standard input.
#include "Probe.h"

#include <QApplication>
#include <QLabel>
#include <QSocketNotifier>

#include <unistd.h>
#include <cstring>

int main(int argc, char* argv[]) {
    const bool stay = argc > 1 && std::strcmp(argv[1], "--stay") == 0;
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("VorlaneAI 登录"));
    label.resize(1280, 800);
    label.installEventFilter(new probe::FirstPaint(&label, !stay));
    label.show();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        input.setEnabled(false);
        QCoreApplication::exit(0);
    });
    input.setEnabled(stay);
    return QApplication::exec();
}
