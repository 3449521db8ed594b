// Must not build: a controller's translation unit that includes a widget header.
#include "features/chat/application/ChatController.h"

#include <QWidget>

int main() {
    QWidget w;
    return w.isVisible() ? 1 : 0;
}
