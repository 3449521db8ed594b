// Links against the core library alone.
#include "core/json/Json.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return vorlane::json::text(boost::json::value(1)).isEmpty() ? 1 : 0;
}
