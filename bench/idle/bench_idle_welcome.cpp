// The main window on the advisor's welcome with nothing happening: the process's CPU time (user
// and system, every thread) over 10 s while the window is shown, then minimised, then hidden, on
// the real frame clock and timers. The scene's pulse runs while the page is shown. Gate: under
// 0.1 s of CPU while shown (1 % of a core), and less again while minimised or hidden.
// Run it under offscreen (the default) or under a real X server: `xvfb-run -a -s "-screen 0
// 1440x900x24" bench_idle_welcome --platform xcb`.
#include "ScriptedChatRepository.h"
#include "app/AppControllers.h"
#include "app/destinations/AppDestinations.h"
#include "app/shell/ChatPage.h"
#include "app/shell/Destination.h"
#include "features/chat/application/ChatController.h"
#include "features/chat/presentation/page/ChatMainArea.h"
#include "features/profile/application/AccountController.h"
#include "features/profile/data/DemoAccountRepository.h"
#include "support/FakeEndpoints.h"
#include "ui/kit/KitStyle.h"
#include "ui/theme/AppTheme.h"
#include "ui/widgets/ViewSync.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace vorlane;
using namespace vorlane::test;

namespace {

constexpr int kIdleMs = 10000;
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

void report(const char* what, const Idle& idle) {
    std::printf("%-10s %.3f s CPU in %.1f s (%.2f %% of a core; main thread %.3f s)\n", what,
                idle.process, idle.wallSeconds, 100.0 * idle.process / idle.wallSeconds,
                idle.mainThread);
}

}  // namespace

int main(int argc, char** argv) {
    bool platformGiven = false;
    for (int i = 1; i < argc; ++i)
        platformGiven |=
            std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0;
    if (!platformGiven && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    KitStyle::install(app);
    AppTheme::install(app);
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));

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

    const Idle shown = idleFor(kIdleMs);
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
    const bool ok = shown.process < 0.1 && minimised.process < 0.1 && hidden.process < 0.1;
    std::printf("goal: under 0.100 s of CPU in each 10 s (under 1 %% of a core): %s\n",
                ok ? "met" : "missed");
    delete page;
    window.reset();
    destinations.reset();
    controllers.reset();
    return ok ? 0 : 1;
}
