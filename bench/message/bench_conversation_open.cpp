// Opening a stored conversation in the main window at 1440x900, from the click that opens it to
// the first painted frame of its messages at their end: 40 messages (20 turns of 1 to 4 KB of
// Markdown with lists, tables and code) against 400 and 2000 of the same kind. Each probe runs
// in a child process of its own (this program with "open N", or "bare N" for the window with
// the same stored conversation in its fake backend, not opened) and reports its time and its
// peak memory (VmHWM). The probes run interleaved, 40, bare 40, 400, 2000, bare 2000, 40, ..., so
// that a slow moment of a shared machine hits them alike; the ratios are the medians of each
// round's ratio. Gates: 400 at most 1.5 times the 40's time, 2000 at most 2 times; the 2000's
// peak memory above its bare window at most 1.5 times the 40's above its own. The stored
// conversation's text (2.6 M characters for 2000 messages) lives in the fake backend, which the
// bare window holds too: the figure is what opening it costs the client. The client's messages
// share that text (a message's text wraps the string it was given), so the figure above the
// window without any stored conversation is printed as well.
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
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vorlane;
using namespace vorlane::test;

namespace {

const QSize kWindow(1440, 900);
using bench::Paints;

qint64 peakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Sees a paint of anything below one widget.
// One probe: the main window over its controllers and a fake backend whose stored conversation
// has `messages` messages, opened or not. Prints nanoseconds and peak KiB.
int probe(int messages, bool open) {
    FakeMotionPreference motion;
    motion.disabled = true;  // the list jumps to its end rather than gliding there
    bench::StoredConversationWindow w(messages / 2, kWindow);
    ChatPage* page = w.page;
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    ViewSync::flushAll();
    QApplication::processEvents();

    qint64 ns = 0;
    if (open) {
        ChatController& chat = w.chat();
        QElapsedTimer clock;
        clock.start();
        chat.transcript().openHistory(QStringLiteral("c1"));
        // Until the messages are in the list, the list is at its end, and a frame of it painted.
        for (;;) {
            QApplication::processEvents();
            ChatMainArea* area = page->chatArea();
            if (!area || chat.transcript().messages().size() != messages ||
                !area->messageList()->isVisible())
                continue;
            QScrollBar* bar = area->messageList()->verticalScrollBar();
            if (bar->maximum() == 0 || bar->value() != bar->maximum() || area->scrollScheduled())
                continue;
            Paints paints(area->messageList());
            qApp->installEventFilter(&paints);
            while (paints.count == 0) QApplication::processEvents();
            qApp->removeEventFilter(&paints);
            // The frame that showed the first paint is complete.
            QApplication::processEvents();
            break;
        }
        ns = clock.nsecsElapsed();
    }
    std::printf("%lld %lld\n", static_cast<long long>(ns), static_cast<long long>(peakKiB()));
    std::fflush(stdout);
    return 0;
}

struct Probe {
    double ms = 0;
    double peakMiB = 0;
};

Probe runProbe(const QStringList& args) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForFinished(600000) || child.exitCode() != 0) {
        std::fprintf(stderr, "the %s probe failed\n", qPrintable(args.join(u' ')));
        std::exit(2);
    }
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    return {fields.value(0).toDouble() / 1e6, fields.value(1).toDouble() / 1024};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 2 && args.at(1) == u"open") return probe(args.at(2).toInt(), true);
    if (args.size() > 2 && args.at(1) == u"bare") return probe(args.at(2).toInt(), false);

    constexpr double kGate400 = 1.5;
    constexpr double kGate2000 = 2.0;
    constexpr double kMemoryGate = 1.5;
    const int rounds = qEnvironmentVariableIsSet("BENCH_ROUNDS")
                           ? std::max(1, qEnvironmentVariableIntValue("BENCH_ROUNDS"))
                           : 5;
    const QList<int> sizes{40, 400, 2000};
    std::vector<std::vector<double>> times(3);
    std::vector<std::vector<double>> peaks(3);
    std::vector<double> bare;
    std::vector<double> bare40;
    std::vector<double> bare2000;
    std::vector<double> ratio400;
    std::vector<double> ratio2000;
    std::vector<double> memoryRatio;
    std::vector<double> memoryRatioEmpty;
    const auto open = [](int n) { return runProbe({QStringLiteral("open"), QString::number(n)}); };
    const auto closed = [](int n) {
        return runProbe({QStringLiteral("bare"), QString::number(n)});
    };
    for (int round = 0; round < rounds; ++round) {
        Probe p[3];
        p[0] = open(40);
        const Probe b40 = closed(40);
        p[1] = open(400);
        p[2] = open(2000);
        const Probe b2000 = closed(2000);
        const Probe b = closed(0);
        for (int k = 0; k < 3; ++k) {
            times[k].push_back(p[k].ms);
            peaks[k].push_back(p[k].peakMiB);
        }
        bare.push_back(b.peakMiB);
        bare40.push_back(b40.peakMiB);
        bare2000.push_back(b2000.peakMiB);
        ratio400.push_back(p[1].ms / p[0].ms);
        ratio2000.push_back(p[2].ms / p[0].ms);
        memoryRatio.push_back((p[2].peakMiB - b2000.peakMiB) /
                              std::max(0.1, p[0].peakMiB - b40.peakMiB));
        memoryRatioEmpty.push_back((p[2].peakMiB - b.peakMiB) /
                                   std::max(0.1, p[0].peakMiB - b.peakMiB));
    }
    std::printf(
        "opening a conversation at %dx%d to its first painted frame, %d rounds "
        "interleaved\n",
        kWindow.width(), kWindow.height(), rounds);
    std::printf("bare window: peak %.1f MiB; with 40 messages stored %.1f, with 2000 %.1f\n",
                median(bare), median(bare40), median(bare2000));
    for (int k = 0; k < 3; ++k) {
        std::printf(
            "%4d messages: median %.1f ms (min %.1f, max %.1f), peak %.1f MiB (+%.1f above "
            "the bare window)\n",
            sizes.at(k), median(times[k]), *std::min_element(times[k].begin(), times[k].end()),
            *std::max_element(times[k].begin(), times[k].end()), median(peaks[k]),
            median(peaks[k]) - median(bare));
    }
    const double r400 = median(ratio400);
    const double r2000 = median(ratio2000);
    const double rMemory = median(memoryRatio);
    const bool ok400 = r400 <= kGate400;
    const bool ok2000 = r2000 <= kGate2000;
    const bool okMemory = rMemory <= kMemoryGate;
    std::printf("time 400/40: median ratio %.2f (gate %.1f) %s\n", r400, kGate400,
                ok400 ? "within the gate" : "ABOVE the gate");
    std::printf("time 2000/40: median ratio %.2f (gate %.1f) %s\n", r2000, kGate2000,
                ok2000 ? "within the gate" : "ABOVE the gate");
    std::printf(
        "peak memory above the window holding the same stored conversation, 2000/40: "
        "median ratio %.2f (gate %.1f) %s\n",
        rMemory, kMemoryGate, okMemory ? "within the gate" : "ABOVE the gate");
    std::printf(
        "peak memory above the window without a stored conversation, 2000/40: median "
        "ratio %.2f\n",
        median(memoryRatioEmpty));
    return ok400 && ok2000 && okMemory ? 0 : 1;
}
