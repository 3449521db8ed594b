// What a studio's running job costs while it animates, against the same page at rest, in one run:
// the image studio while its job runs (the editor's pulsing progress notice) against the studio
// with nothing running, and the music page while a song is generated (its send button's spinner,
// the generating texts and the poll) against the page with nothing running. Each page is the
// program's own, shown alone in a window of its own for a stretch, in turns, on the real frame
// clock and timers; the program's CPU time (every thread of the process but those of the
// in-process fake backend, which answers the polls as a remote server would) is summed per page,
// and the X server's as well. Gates: the running image job and the generating music page each
// cost the program at most 2 % of a core above their page at rest.
// It runs on a real X server, where each frame's images reach the server: one of its own
// (Xvfb, 1440x900x24) unless a platform is given (`--platform xcb` with DISPLAY set, or
// `--platform offscreen`).
#include "../XvfbServer.h"
#include "core/files/FileTestSupport.h"
#include "core/network/MusicApi.h"
#include "features/employees/application/GenerationController.h"
#include "features/employees/data/ApiGenerationRepository.h"
#include "features/employees/presentation/GenerationProgressNotice.h"
#include "features/employees/presentation/GenerationWorkspace.h"
#include "features/music/application/MusicController.h"
#include "features/music/data/ApiMusicRepository.h"
#include "features/music/presentation/MusicWorkspace.h"
#include "support/FakeEndpoints.h"
#include "ui/kit/KitStyle.h"
#include "ui/theme/AppTheme.h"
#include "ui/widgets/ViewSync.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <QDir>
#include <QFile>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

using namespace vorlane;
using namespace vorlane::test;

namespace {

constexpr int kRounds = 4;
constexpr int kStretchMs = 2500;
constexpr int kSettleMs = 300;
constexpr double kGate = 0.02;
const QSize kWindow(1440, 900);
const char* kNoHistory = R"({"code":0,"data":{"records":[]}})";
const char* kNoTracks = R"({"code":0,"data":[]})";

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::set<long> threadIds() {
    std::set<long> out;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs);
    for (const QString& task : tasks) {
        bool ok = false;
        const long id = task.toLong(&ok);
        if (ok) out.insert(id);
    }
    return out;
}

// The CPU time of one thread of this process, through its per-thread CPU clock.
double threadCpuSeconds(long tid) {
    const clockid_t clock = clockid_t((~static_cast<unsigned>(tid) << 3) | 6);
    timespec t{};
    if (clock_gettime(clock, &t) != 0) return 0;
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

QByteArray threadName(long tid) {
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
    return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
}

// The fake backend's threads: its CPU stands for the server's, not the program's.
std::set<long> g_serverThreads;

// The threads started since `before` that carry no name of their own (Qt names its threads;
// the server's keep the program's name).
void noteServerThreads(const std::set<long>& before) {
    const QByteArray unnamed = threadName(long(getpid()));
    for (const long tid : threadIds())
        if (!before.count(tid) && threadName(tid) == unnamed) g_serverThreads.insert(tid);
}

double serverCpuSeconds() {
    double sum = 0;
    for (const long tid : g_serverThreads) sum += threadCpuSeconds(tid);
    return sum;
}

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Shown {
    const char* name;
    std::unique_ptr<QWidget> window;
    double cpu = 0;     // the program's
    double server = 0;  // the fake backend's
    double x = 0;       // the bench's own X server's
    double wall = 0;
    double share() const { return wall > 0 ? cpu / wall : 0; }
    double processShare() const { return wall > 0 ? (cpu + server) / wall : 0; }
};

std::unique_ptr<QWidget> studioWindow(GenerationController* controller,
                                      FileDownloadService* downloads) {
    auto window = std::make_unique<QWidget>();
    window->resize(kWindow);
    auto* page = new GenerationWorkspace(
        GenerationKind::image, controller, downloads, [] {}, true, window.get());
    page->setGeometry(QRect(QPoint(), kWindow));
    return window;
}

std::unique_ptr<QWidget> musicWindow(MusicController* controller, FileDownloadService* downloads) {
    auto window = std::make_unique<QWidget>();
    window->resize(kWindow);
    auto* page = new MusicWorkspace(
        controller, downloads, [] {}, true, window.get());
    page->setGeometry(QRect(QPoint(), kWindow));
    return window;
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

    const std::set<long> before = threadIds();
    ServicesFixture f;
    f.signIn();
    f.server.onApi("GET", "/aiMusic/page", FakeBackend::json(200, kNoHistory));
    f.server.onApi("POST", "/aiMusic/generate",
                   FakeBackend::json(200, R"({"code":0,"data":"job-1"})"));
    f.server.onApi("GET", "/aiMusic/task/job-1", FakeBackend::json(200, kNoTracks));
    // The image job runs for as long as the bench.
    f.server.onApi("GET", "/aiMaterialLog/page", FakeBackend::json(200, kNoHistory));
    f.server.onApi("POST", "/completions/image",
                   FakeBackend::json(200, okEnvelope(R"({"taskId":"image-1"})")));
    f.server.onApi("GET", "/aiMaterialLog/image/status",
                   FakeBackend::json(200, okEnvelope(R"({"materialStatus":"RUNNING"})")));
    QTemporaryDir root;
    auto platform = std::make_shared<RecordingFilePlatform>();
    platform->downloads = root.filePath(QStringLiteral("Downloads"));
    platform->temporary = root.filePath(QStringLiteral("tmp"));
    FileDownloadService downloads(&f.services.client(), platform);
    const auto repository = [&] {
        return std::make_shared<ApiMusicRepository>(&f.services.music(), &f.services.completions(),
                                                    &f.services.chat());
    };
    MusicController generating(repository());
    MusicController resting(repository());
    MusicSongRequest song;
    song.prompt = QStringLiteral("夏夜的海边，轻快的吉他");
    song.vocalGender = QStringLiteral("f");
    awaitTask(generating.generate(song));
    GenerationController studioRunning(std::make_shared<ApiGenerationRepository>(f.services));
    GenerationController studioResting(std::make_shared<ApiGenerationRepository>(f.services));
    GenerationRequest picture;
    picture.prompt = QStringLiteral("一只在窗台上晒太阳的橘猫，水彩风格");
    picture.ratio = QStringLiteral("16:9");
    studioRunning.start(GenerationKind::image, picture);
    runFor(500);
    // By now the server has answered and started its worker threads.
    noteServerThreads(before);
    if (!generating.generating() || resting.generating()) {
        std::fprintf(stderr, "the music page is not generating\n");
        return 2;
    }

    Shown pages[4] = {{"image studio at rest", studioWindow(&studioResting, &downloads)},
                      {"image job running", studioWindow(&studioRunning, &downloads)},
                      {"music page at rest", musicWindow(&resting, &downloads)},
                      {"music page generating", musicWindow(&generating, &downloads)}};
    const auto* running = pages[1].window->findChild<GenerationWorkspace*>();
    if (!running || !running->foregroundNotice()) {
        std::fprintf(stderr, "the image studio shows no running job\n");
        return 2;
    }
    for (int round = 0; round < kRounds; ++round) {
        for (int side = 0; side < 4; ++side) {
            // Which one goes first turns with the rounds.
            Shown& s = pages[(round + side) % 4];
            s.window->show();
            runFor(kSettleMs);
            ViewSync::flushAll();
            const double before = cpuSeconds();
            const double serverBefore = serverCpuSeconds();
            const double xBefore = xserver.cpuSeconds();
            QElapsedTimer wall;
            wall.start();
            runFor(kStretchMs);
            const double server = serverCpuSeconds() - serverBefore;
            s.cpu += cpuSeconds() - before - server;
            s.server += server;
            s.x += xserver.cpuSeconds() - xBefore;
            s.wall += double(wall.nsecsElapsed()) / 1e9;
            s.window->hide();
        }
    }
    if (!generating.generating() || !studioRunning.isForegroundGenerating(GenerationKind::image)) {
        std::fprintf(stderr, "the song or the image job stopped\n");
        return 2;
    }

    std::printf("%d rounds of %.1f s per page, interleaved, at %dx%d\n", kRounds,
                kStretchMs / 1000.0, kWindow.width(), kWindow.height());
    std::printf("fake backend: %zu threads\n", g_serverThreads.size());
    for (const Shown& s : pages)
        std::printf(
            "%-22s %.1f ms CPU per second (%.2f %% of a core; with the fake backend "
            "%.2f %%; the X server %.2f %%)\n",
            s.name, 1000 * s.share(), 100 * s.share(), 100 * s.processShare(),
            s.wall > 0 ? 100 * s.x / s.wall : 0.0);
    bool passed = true;
    for (int k = 1; k < 4; k += 2) {
        const double above = pages[k].share() - pages[k - 1].share();
        const bool ok = above <= kGate;
        passed = passed && ok;
        std::printf(
            "%s above %s: %.2f %% of a core (gate %.0f %%; with the fake backend %.2f %%) %s\n",
            pages[k].name, pages[k - 1].name, 100 * above, 100 * kGate,
            100 * (pages[k].processShare() - pages[k - 1].processShare()),
            ok ? "within the gate" : "ABOVE the gate");
    }
    for (Shown& s : pages) s.window.reset();
    return passed ? 0 : 1;
}
