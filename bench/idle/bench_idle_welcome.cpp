// The main window on the advisor's welcome with nothing happening: the process's CPU time (user
// and system, every thread) while the window is shown, over two of the scene's 8 s pulse periods
// (so the average over its pulses), then over 10 s minimised and 10 s hidden, on the real frame
// clock and timers. While shown it also counts, between the pulses (from 200 ms after a pulse
// ends until the next one starts), the widgets painted and the timer events of the main thread,
// and in 4 s between two pulses the wake-ups of every thread (its context switches). Gates:
// while shown at most 0.04 s of CPU per 10 s, under 0.1 s per 10 s while minimised or hidden;
// between pulses no paint and at most 2 timer events a second, and the other threads wake at
// most 2 times a second in all. It runs on a real X server, where each frame's images reach the
// server: one of its own (Xvfb, 1440x900x24) unless a platform is given (`--platform xcb` with
// DISPLAY set, or `--platform offscreen`).
#include "../XvfbServer.h"
#include "ScriptedChatRepository.h"
#include "app/AppControllers.h"
#include "app/destinations/AppDestinations.h"
#include "app/shell/ChatPage.h"
#include "app/shell/Destination.h"
#include "features/chat/application/ChatController.h"
#include "features/chat/presentation/page/ChatMainArea.h"
#include "features/chat/presentation/welcome/AdvisorScene.h"
#include "features/chat/presentation/welcome/AdvisorWelcome.h"
#include "features/profile/application/AccountController.h"
#include "features/profile/data/DemoAccountRepository.h"
#include "support/FakeEndpoints.h"
#include "ui/kit/KitStyle.h"
#include "ui/theme/AppTheme.h"
#include "ui/widgets/ViewSync.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <sys/resource.h>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace vorlane;
using namespace vorlane::test;

namespace {

constexpr int kIdleMs = 10000;
constexpr int kQuietStretchMs = 4000;
const QSize kWindow(1440, 900);
const char* kNoRecords = "{\"code\":0,\"data\":{\"records\":[]}}";

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Idle {
    double process = 0;
    double mainThread = 0;
    double wallSeconds = 0;
};

// CPU time spent while the event loop runs with nothing to do for `ms`.
Idle idleFor(int ms) {
    const double process = cpuSeconds(RUSAGE_SELF);
    const double thread = cpuSeconds(RUSAGE_THREAD);
    QElapsedTimer wall;
    wall.start();
    runFor(ms);
    return {cpuSeconds(RUSAGE_SELF) - process, cpuSeconds(RUSAGE_THREAD) - thread,
            double(wall.nsecsElapsed()) / 1e9};
}

// The paints below the window and the main thread's timer events, counted only between the
// scene's pulses: from 200 ms after a pulse ends until the next one starts.
class BetweenPulses : public QObject {
public:
    BetweenPulses(QWidget* window, AdvisorScene* scene) : m_window(window) {
        m_clock.start();
        connect(scene, &AdvisorScene::pulseStarted, this,
                [this] { m_starts.push_back(m_clock.elapsed()); });
        qApp->installEventFilter(this);
    }
    ~BetweenPulses() override { qApp->removeEventFilter(this); }

    int pulses() const { return int(m_starts.size()); }
    // Milliseconds between pulses so far.
    double quietMs() const {
        const qint64 now = m_clock.elapsed();
        qint64 busy = 0;
        for (qint64 start : m_starts) busy += std::min(now, start + kPulseMs) - start;
        return double(now - busy);
    }
    int paints = 0;
    int timers = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Paint || type == QEvent::Timer) && quiet()) {
            if (type == QEvent::Timer) ++timers;
            if (type == QEvent::Paint && watched->isWidgetType() &&
                m_window->isAncestorOf(static_cast<QWidget*>(watched)))
                ++paints;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The pulse's way out and back, and the frames that settle it.
    static constexpr qint64 kPulseMs = 2 * AdvisorScene::pulseHalfMs + 200;
    bool quiet() const {
        const qint64 now = m_clock.elapsed();
        return m_starts.empty() || now - m_starts.back() >= kPulseMs;
    }

    QWidget* m_window;
    QElapsedTimer m_clock;
    std::vector<qint64> m_starts;
};

// Every thread's context switches, by thread id, with its name.
std::map<int, std::pair<std::string, long>> threadSwitches() {
    std::map<int, std::pair<std::string, long>> out;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(id + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly)) continue;
        std::string name;
        long switches = 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Name:")) name = line.mid(5).trimmed().toStdString();
            if (line.startsWith("voluntary_ctxt_switches:") ||
                line.startsWith("nonvoluntary_ctxt_switches:"))
                switches += line.mid(line.indexOf(':') + 1).trimmed().toLong();
        }
        out[id.toInt()] = {name, switches};
    }
    return out;
}

void report(const char* what, const Idle& idle) {
    std::printf("%-10s %.3f s CPU in %.1f s (%.2f %% of a core; main thread %.3f s)\n", what,
                idle.process, idle.wallSeconds, 100.0 * idle.process / idle.wallSeconds,
                idle.mainThread);
}

}  // namespace

int main(int argc, char** argv) {
    bench::XvfbServer xserver;
    if (bench::needsOwnXServer(argc, argv) && !xserver.start()) {
        std::fprintf(stderr, "no X server: Xvfb did not start\n");
        return 2;
    }
    QApplication app(argc, argv);
    KitStyle::install(app);
    AppTheme::install(app);
    std::printf("platform: %s%s\n", qPrintable(QGuiApplication::platformName()),
                xserver.pid > 0 ? " (on an Xvfb of its own)" : "");

    ServicesFixture f;
    f.server.onApi("GET", "/front/aiAgent/session/page", FakeBackend::json(200, kNoRecords));
    f.server.onApi("GET", "/aiChatExport/page", FakeBackend::json(200, kNoRecords));
    f.signIn();
    auto repo = std::make_shared<ScriptedRepository>(false);
    auto controllers = std::make_unique<AppControllers>(&f.services, repo);
    awaitTask(controllers->chat().conversations().loadSessions());
    auto destinations = makeAppDestinations(*controllers);
    AccountController account{std::make_shared<DemoAccountRepository>()};
    ChatPageArgs args;
    args.controller = &controllers->chat();
    args.destinations = destinations.get();
    args.projectController = &controllers->projects();
    args.memoryController = &controllers->memory();
    args.account = &account;
    auto window = std::make_unique<QWidget>();
    window->resize(kWindow);
    auto* page = new ChatPage(std::move(args), window.get());
    page->setGeometry(QRect(QPoint(), kWindow));
    window->show();
    // The page's first frames, its pictures and the welcome's fade settle here.
    runFor(1000);
    ViewSync::flushAll();
    if (!page->chatArea()->welcome()) {
        std::fprintf(stderr, "the page does not show the welcome\n");
        return 2;
    }

    auto* welcome = static_cast<AdvisorWelcome*>(page->chatArea()->welcome());
    // The first pulse, after the first frame, ends before the count starts.
    for (int i = 0; i < 40 && welcome->scene()->isPulsing(); ++i) runFor(100);
    runFor(300);
    auto quiet = std::make_unique<BetweenPulses>(window.get(), welcome->scene());
    // Two whole pulse periods: the pulses' share of the time as the rhythm gives it.
    const Idle shown = idleFor(2 * AdvisorScene::pulseIntervalMs);
    // Then a stretch between two pulses: from shortly after the next one ends, for 4 of the 5 s
    // until the one after it.
    // (Waited for on one timer each, so that the waiting adds no timer events of its own.)
    {
        QEventLoop loop;
        QObject::connect(welcome->scene(), &AdvisorScene::pulseStarted, &loop, &QEventLoop::quit);
        QTimer::singleShot(AdvisorScene::pulseIntervalMs + 1000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    runFor(2 * AdvisorScene::pulseHalfMs + 300);
    const auto switchesBefore = threadSwitches();
    QElapsedTimer stretch;
    stretch.start();
    runFor(kQuietStretchMs);
    const double stretchSeconds = double(stretch.nsecsElapsed()) / 1e9;
    const auto switchesAfter = threadSwitches();
    const double quietSeconds = quiet->quietMs() / 1000;
    const int quietPaints = quiet->paints;
    const int quietTimers = quiet->timers;
    const int pulses = quiet->pulses();
    quiet.reset();
    window->showMinimized();
    runFor(200);
    const Idle minimised = idleFor(kIdleMs);
    window->showNormal();
    runFor(200);
    window->hide();
    runFor(200);
    const Idle hidden = idleFor(kIdleMs);

    report("shown", shown);
    report("minimised", minimised);
    report("hidden", hidden);
    const double shownPer10 = shown.process * 10 / shown.wallSeconds;
    std::printf("shown: %.3f s of CPU per 10 s over its pulses\n", shownPer10);
    bool ok = shownPer10 <= 0.04 && minimised.process < 0.1 && hidden.process < 0.1;
    std::printf(
        "goal: shown at most 0.040 s of CPU per 10 s, minimised and hidden under 0.100 s: %s\n",
        ok ? "met" : "missed");

    const double per10 = quietSeconds > 0 ? 10 / quietSeconds : 0;
    std::printf(
        "shown, %d pulse(s); between pulses (%.1f s): %.1f paints and %.1f timer events "
        "per 10 s\n",
        pulses, quietSeconds, quietPaints * per10, quietTimers * per10);
    const double wall = stretchSeconds;
    const int self = int(gettid());
    long others = 0;
    std::printf("wake-ups per 10 s between pulses, by thread:\n");
    for (const auto& [id, after] : switchesAfter) {
        const auto before = switchesBefore.find(id);
        const long woke =
            after.second - (before == switchesBefore.end() ? 0 : before->second.second);
        if (id != self) others += woke;
        std::printf("  %-16s %s %.0f\n", after.first.c_str(), id == self ? "(main)" : "      ",
                    woke * 10 / wall);
    }
    const bool quietOk = quietSeconds > 2 && pulses >= 1 && quietPaints == 0 &&
                         quietTimers * per10 <= 20 && others * 10 / wall <= 20;
    std::printf(
        "goal: between pulses no paint and at most 2 timer events a second, the other "
        "threads at most 2 wake-ups a second, a pulse while shown: %s\n",
        quietOk ? "met" : "missed");
    ok = ok && quietOk;
    delete page;
    window.reset();
    destinations.reset();
    controllers.reset();
    return ok ? 0 : 1;
}
