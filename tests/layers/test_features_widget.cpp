// Must not build: a controller test that reaches for a widget.
#include "features/music/application/MusicController.h"

#include <QTest>
#include <QWidget>

int main() {
    QWidget w;
    return w.isVisible() ? 1 : 0;
}
