#include "media/HeapTrim.h"

#include <QCoreApplication>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vorlane {

namespace {

bool g_trimPosted = false;

}  // namespace

void returnFreeHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void returnFreeHeapSoon() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        returnFreeHeap();
        return;
    }
    if (g_trimPosted) return;
    g_trimPosted = true;
    // A zero timer comes after the deferred deletes already posted.
    QTimer::singleShot(0, app, [] {
        g_trimPosted = false;
        returnFreeHeap();
    });
}

}  // namespace vorlane
