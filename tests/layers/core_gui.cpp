// Must not link: the core library's link line has no Qt Gui.
#include "core/json/Json.h"

#include <QtGui/QGuiApplication>

int main() { return QGuiApplication::platformName().isEmpty() ? 1 : 0; }
