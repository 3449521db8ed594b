// A fast flick through a stored conversation of 2000 messages (1000 turns of 1 to 4 KB of
// Markdown with lists, tables and code) in the main window at 1440x900: from the end to the top,
// half a screen per frame (about 27,000 px/s at 60 frames a second), each frame timed from the
// scroll step to its painted window. Reports the distribution of the frame times. Gate: the 90th
// percentile within 16 ms. A frame is what the step leaves to paint (the list, not the whole
// window), until its paint is done.
#include "../message/StoredConversation.h"
#include "app/AppControllers.h"
#include "app/destinations/AppDestinations.h"
#include "app/shell/ChatPage.h"
#include "app/shell/Destination.h"
#include "features/advisors/AdvisorCatalogue.h"
#include "features/chat/application/ChatController.h"
#include "features/chat/presentation/page/ChatMainArea.h"
#include "features/profile/application/AccountController.h"
#include "features/profile/data/DemoAccountRepository.h"
#include "support/FakeEndpoints.h"
#include "support/ManualFrameClock.h"
#include "ui/widgets/SmoothScrollController.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"
#include "ui/widgets/ViewSync.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vorlane;
using namespace vorlane::test;

namespace {

const QSize kWindow(1440, 900);
constexpr int kTurns = 1000;
using bench::Paints;

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr double kGateMs = 16;
    FakeMotionPreference motion;
    motion.disabled = true;
    bench::StoredConversationWindow w(kTurns, kWindow);
    ChatPage* page = w.page;
    ChatController& chat = w.chat();
    chat.transcript().openHistory(QStringLiteral("c1"));
    QElapsedTimer limit;
    limit.start();
    while (chat.transcript().messages().size() != 2 * kTurns || !page->chatArea() ||
           page->chatArea()->scrollScheduled() || limit.elapsed() < 500) {
        if (limit.elapsed() > 60000) {
            std::fprintf(stderr, "the conversation did not open\n");
            return 2;
        }
        QApplication::processEvents();
    }
    ViewSync::flushAll();
    QApplication::processEvents();
    ChatMainArea* area = page->chatArea();
    QScrollBar* bar = area->messageList()->verticalScrollBar();
    SmoothScrollController* scroll = page->scrollController();
    if (bar->value() != bar->maximum()) {
        std::fprintf(stderr, "the list did not open at its end\n");
        return 2;
    }
    const int step = area->messageList()->viewport()->height() / 2;
    const int startExtent = bar->maximum();
    std::vector<double> frames;
    int built = 0;
    int unpainted = 0;
    Paints paints(area->messageList());
    qApp->installEventFilter(&paints);
    while (bar->value() > 0) {
        QApplication::processEvents();
        paints.count = 0;
        QElapsedTimer clock;
        clock.start();
        scroll->jumpTo(std::max(0, bar->value() - step));
        for (int turn = 0; paints.count == 0 && turn < 50; ++turn) QApplication::processEvents();
        if (paints.count == 0) ++unpainted;
        frames.push_back(double(clock.nsecsElapsed()) / 1e6);
        built = std::max(built, int(area->builtMessageIds().size()));
        if (frames.size() > 100000) break;
    }
    qApp->removeEventFilter(&paints);
    const double p50 = percentile(frames, 0.5);
    const double p90 = percentile(frames, 0.9);
    const double p99 = percentile(frames, 0.99);
    const double worst = *std::max_element(frames.begin(), frames.end());
    double sum = 0;
    for (double t : frames) sum += t;
    const bool passed = p90 <= kGateMs;
    std::printf(
        "flick through %lld messages at %dx%d: %zu frames of %d px, extent %d -> %d px, "
        "at most %d message views at once, %d frames without a paint\n",
        static_cast<long long>(chat.transcript().messages().size()), kWindow.width(),
        kWindow.height(), frames.size(), step, startExtent, bar->maximum(), built, unpainted);
    std::printf("frame ms: mean %.2f, p50 %.2f, p90 %.2f, p99 %.2f, max %.2f\n",
                sum / double(frames.size()), p50, p90, p99, worst);
    std::printf("p90 %.2f ms (gate %.0f ms) %s\n", p90, kGateMs,
                passed ? "within the gate" : "ABOVE the gate");
    return passed ? 0 : 1;
}
