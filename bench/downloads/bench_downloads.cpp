// The download manager with 200 entries (the two sources' page limit), in one run:
// (a) one progress report of a running transfer, from the controller's notification to the
//     painted main window (the window's own work included), against the same with 2 entries;
//     goal at most 1.5x;
// (b) a poll reload that changes one entry's status, from the reload's notification to the
//     painted page, against building the page afresh over the same loaded list until it is
//     painted; goal at most 0.25x.
// Each report of (a) is a real chunk of a held download, released one at a time.
#include "ScriptedChatRepository.h"
#include "app/AppControllers.h"
#include "app/destinations/AppDestinations.h"
#include "app/shell/ChatPage.h"
#include "app/shell/Destination.h"
#include "core/async/Spawn.h"
#include "core/files/FileTestSupport.h"
#include "features/downloads/application/DownloadController.h"
#include "features/downloads/data/ApiDownloadRepository.h"
#include "features/downloads/presentation/DownloadList.h"
#include "features/downloads/presentation/DownloadWorkspace.h"
#include "features/profile/application/AccountController.h"
#include "features/profile/data/DemoAccountRepository.h"
#include "support/FakeEndpoints.h"
#include "support/ManualFrameClock.h"
#include "support/ManualTimerSource.h"
#include "ui/widgets/ViewSync.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace vorlane;
using namespace vorlane::test;

namespace {

constexpr int kReports = 600;
constexpr int kChunk = 16;
constexpr int kReloads = 60;
constexpr int kBlock = 10;
constexpr int kWarmUp = 20;
const QSize kWindow(1440, 900);
const char* kNoRecords = R"({"code":0,"data":{"records":[]}})";

// `n` exports, each with a file; entry `changing` is being made and
// alternates between "PENDING" and "GENERATING" when `flip` is given.
std::string exportPage(int n, int changing = -1, bool flip = false) {
    std::string out = R"({"code":0,"data":{"records":[)";
    for (int i = 1; i <= n; ++i) {
        if (i > 1) out += ',';
        const std::string status =
            i == changing ? (flip ? "GENERATING" : "PENDING") : std::string("SUCCESS");
        // The first one and the changing one are pinned, so that their tiles are in view
        // whatever the list's length: a poll repaints the changed tile.
        out += R"({"id":)" + std::to_string(i) +
               (i == 1          ? R"(,"pinTime":1)"
                : i == changing ? R"(,"pinTime":2)"
                                : "") +
               R"(,"fileName":"季度经营分析报告 )" + std::to_string(i) +
               R"(.docx","fileUrl":"/e/)" + std::to_string(i) + R"(.docx","fileSize":)" +
               std::to_string(1000 + i) + R"(,"status":")" + status +
               R"(","createTime":"2026-12-)" + std::to_string(10 + i % 18) +
               " 10:" + std::to_string(10 + i % 50) + R"(:00"})";
    }
    return out + "]}}";
}

void settle() {
    QCoreApplication::processEvents();
    ViewSync::flushAll();
    QCoreApplication::processEvents();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The body of /e/1.docx: one chunk of kChunk bytes per released gate "c<i>", never complete.
FakeBackend::Handler chunked(FakeBackend& server) {
    return [&server](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        auto next = std::make_shared<int>(0);
        res.set_content_provider(
            std::size_t(kChunk) * (kReports + kWarmUp + 10), "application/octet-stream",
            [&server, next](std::size_t, std::size_t, httplib::DataSink& sink) {
                if (!server.waitFor("c" + std::to_string((*next)++))) return false;
                const std::string bytes(kChunk, 'x');
                return sink.write(bytes.data(), bytes.size());
            });
    };
}

// (a) The main window on the download manager, a transfer of the first entry running.
struct Window {
    ServicesFixture f;
    std::unique_ptr<AppControllers> controllers;
    std::unique_ptr<Destinations> destinations;
    AccountController account{std::make_shared<DemoAccountRepository>()};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ChatPage* page = nullptr;
    int released = 0;
    bool reported = false;
    QElapsedTimer clock;
    qint64 reportedAt = 0;

    Window(int entries, ManualFrameClock& frames) {
        f.server.onApi("GET", "/front/aiAgent/session/page", FakeBackend::json(200, kNoRecords));
        f.server.onApi("GET", "/aiMaterialLog/page", FakeBackend::json(200, kNoRecords));
        f.server.onApi("GET", "/aiChatExport/page", FakeBackend::json(200, exportPage(entries)));
        f.server.on("GET", "/e/1.docx", chunked(f.server));
        f.signIn();
        controllers = std::make_unique<AppControllers>(&f.services,
                                                       std::make_shared<ScriptedRepository>(false));
        destinations = makeAppDestinations(*controllers);
        ChatPageArgs args;
        args.controller = &controllers->chat();
        args.destinations = destinations.get();
        args.projectController = &controllers->projects();
        args.memoryController = &controllers->memory();
        args.account = &account;
        window->resize(kWindow);
        page = new ChatPage(std::move(args), window.get());
        page->setGeometry(QRect(QPoint(), kWindow));
        window->show();
        page->selectDestination(AppDestination::downloadManager);
        // The change of destination slides in under a graphics effect; let it end, or every
        // update would repaint the whole page.
        settle();
        frames.run(1500);
        DownloadController& downloads = controllers->downloads();
        while (downloads.loading() || downloads.items().size() != entries)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        settle();
        clock.start();
        QObject::connect(&downloads, &DownloadController::transferChanged, window.get(), [this] {
            reported = true;
            reportedAt = clock.nsecsElapsed();
        });
        for (const DownloadItem& item : downloads.items()) {
            if (item.id == u"1") spawn(downloads.download(item));
        }
        settle();
    }
    ~Window() {
        delete page;
        window.reset();
        destinations.reset();
        controllers.reset();
    }
    // One chunk, one progress report, brought to the screen: notification to painted.
    double report() {
        reported = false;
        f.server.release("c" + std::to_string(released++));
        while (!reported) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        settle();
        return double(clock.nsecsElapsed() - reportedAt) / 1000.0;
    }
    // The page shows, with the transferring tile in view.
    bool inPlace() const {
        auto* workspace = page->findChild<DownloadWorkspace*>();
        return workspace && workspace->list()->visibleKeys().value(0) == u"chatExport:1" &&
               !workspace->graphicsEffect();
    }
};

// (b) The page alone over a loaded controller of 200 entries whose entry 100 changes at each
// poll; a read can be held so that a fresh page shows the list at once.
struct PollPage {
    ManualTimerSource timers;
    QTemporaryDir folder;
    std::shared_ptr<RecordingFilePlatform> platform = std::make_shared<RecordingFilePlatform>();
    ServicesFixture f;
    std::unique_ptr<DownloadController> controller;
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    DownloadWorkspace* page = nullptr;
    std::atomic<int> reads = 0;
    std::atomic<bool> holding = false;
    int holds = 0;
    QElapsedTimer clock;
    bool reset = false;
    qint64 resetAt = 0;

    PollPage() {
        platform->downloads = folder.filePath(QStringLiteral("Downloads"));
        platform->temporary = folder.filePath(QStringLiteral("tmp"));
        f.server.onApi("GET", "/aiMaterialLog/page", FakeBackend::json(200, kNoRecords));
        f.server.onApi("GET", "/aiChatExport/page",
                       [this](const httplib::Request& req, httplib::Response& res) {
                           const int n = reads++;
                           if (holding) f.server.waitFor("hold" + std::to_string(holds));
                           FakeBackend::json(200, exportPage(200, 100, n % 2 == 1))(req, res);
                       });
        f.signIn();
        controller = std::make_unique<DownloadController>(
            std::make_shared<ApiDownloadRepository>(&f.services.materials(),
                                                    &f.services.chatExports()),
            std::make_unique<FileDownloadService>(&f.services.client(), platform));
        host->resize(1280, 800);
        host->show();
        page = build();
        clock.start();
        QObject::connect(controller.get(), &DownloadController::itemsReset, host.get(), [this] {
            reset = true;
            resetAt = clock.nsecsElapsed();
        });
    }
    DownloadWorkspace* build() {
        auto* p = new DownloadWorkspace(controller.get(), {}, true, host.get());
        p->setGeometry(QRect(QPoint(), host->size()));
        p->show();
        while (controller->loading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        settle();
        return p;
    }
    // A poll: the reload's notification to the painted page.
    double poll() {
        reset = false;
        timers.advance(3000);
        while (!reset) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        settle();
        const double us = double(clock.nsecsElapsed() - resetAt) / 1000.0;
        while (controller->loading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return us;
    }
    // A fresh page over the same list, until painted. A silent read is held meanwhile, so the
    // page's own load is dropped and the list shows at once, as it does beside a running poll.
    double fresh() {
        holding = true;
        timers.advance(3000);  // the poll starts and waits at the server
        while (!controller->loading()) QCoreApplication::processEvents();
        delete page;
        page = nullptr;
        settle();
        QElapsedTimer t;
        t.start();
        page = new DownloadWorkspace(controller.get(), {}, true, host.get());
        page->setGeometry(QRect(QPoint(), host->size()));
        page->show();
        settle();
        const double us = double(t.nsecsElapsed()) / 1000.0;
        holding = false;
        f.server.release("hold" + std::to_string(holds++));
        while (controller->loading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        settle();
        return us;
    }
    bool showsList() const { return page && page->shownState() == u"list"; }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ManualFrameClock frames;
    int failures = 0;

    {
        Window large(200, frames);
        Window small(2, frames);
        if (!large.inPlace() || !small.inPlace()) {
            std::fprintf(stderr, "the main window does not show the download manager\n");
            return 2;
        }
        for (int i = 0; i < kWarmUp; ++i) {
            large.report();
            small.report();
        }
        std::vector<double> withMany;
        std::vector<double> withFew;
        for (int done = 0; done < kReports; done += kBlock) {
            // Interleaved one by one, so that neither window runs in the other's wake.
            for (int i = 0; i < kBlock; ++i) {
                withMany.push_back(large.report());
                withFew.push_back(small.report());
            }
        }
        const double a = median(withMany);
        const double b = median(withFew);
        std::printf("(a) progress report, 200 entries: %.1f us median\n", a);
        std::printf("(a) progress report,   2 entries: %.1f us median\n", b);
        std::printf("(a) ratio: %.2f (goal <= 1.5)\n", a / b);
        if (a / b > 1.5) ++failures;
    }
    {
        PollPage p;
        if (!p.showsList() || p.page->list()->entries().size() != 200) {
            std::fprintf(stderr, "the page does not list 200 entries\n");
            return 2;
        }
        for (int i = 0; i < 3; ++i) {
            p.poll();
            p.fresh();
        }
        std::vector<double> polls;
        std::vector<double> builds;
        for (int done = 0; done < kReloads; done += kBlock) {
            for (int i = 0; i < kBlock; ++i) polls.push_back(p.poll());
            for (int i = 0; i < kBlock; ++i) {
                builds.push_back(p.fresh());
                if (!p.showsList()) {
                    std::fprintf(stderr, "a fresh page did not show the list\n");
                    return 2;
                }
            }
        }
        const double a = median(polls);
        const double b = median(builds);
        std::printf("(b) poll reload changing one status: %.1f us median\n", a);
        std::printf("(b) page built afresh:               %.1f us median\n", b);
        std::printf("(b) ratio: %.2f (goal <= 0.25)\n", a / b);
        if (a / b > 0.25) ++failures;
    }
    return failures == 0 ? 0 : 1;
}
