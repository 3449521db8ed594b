// Resident memory over repeated rounds of mixed use in one program instance, against the
// in-process stand-in backend. One round: an image job, a video job whose clip plays in the
// window and full screen, a song played and paused, the slides templates on both tabs, a
// download of the picture and a chat question with its streamed answer. Players use the null
// audio output and the video surface that the program picks on the display (run it under
// xvfb-run for the X server's; offscreen without a display); the stand-in's waits run eight
// times faster.
//
// Prints the resident memory after every round, the cost of the first playback (the memory
// after the first clip and song have played and their pages were left, against the memory
// before the clip showed) and the growth from round 2 to the last round. Goals: the first
// playback keeps at most 40 MiB; after round 20 within 10 MiB of round 2. Exits 1 when a goal
// is missed or a step of a round fails.
// Run: bench_memory_rounds [--rounds N] [--steps image,video,song,slides,chat] [--against PATH]
// (PATH: this benchmark built from the program before; it runs first and its lines are printed
// with "before:").
#include "StandinRoutes.h"
#include "app/AppControllers.h"
#include "app/VorlaneApp.h"
#include "app/shell/ChatPage.h"
#include "core/async/Spawn.h"
#include "core/async/TimerSource.h"
#include "core/network/AccessTokenStore.h"
#include "features/chat/application/ChatController.h"
#include "features/chat/application/ChatTranscript.h"
#include "features/employees/application/GenerationController.h"
#include "features/employees/presentation/GenerationComposer.h"
#include "features/employees/presentation/GenerationJobView.h"
#include "features/employees/presentation/GenerationMediaFrame.h"
#include "features/employees/presentation/GenerationWorkspace.h"
#include "features/employees/presentation/RemoteVideoPlayer.h"
#include "features/music/application/MusicController.h"
#include "features/music/presentation/MusicTrackList.h"
#include "features/music/presentation/MusicWorkspace.h"
#include "features/ppt/presentation/PptSettingsPanel.h"
#include "features/ppt/presentation/PptWorkspace.h"
#include "media/MpvMediaPlayer.h"
#include "media/VideoView.h"
#include "ui/files/ComposerFilePicker.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitSegmentedControl.h"
#include "ui/kit/KitTextArea.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/PictureLoader.h"
#include "ui/widgets/ViewSync.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <malloc.h>
#include <unistd.h>

using namespace vorlane;

namespace {

int g_failures = 0;

void fail(const char* what) {
    std::fprintf(stderr, "step failed: %s\n", what);
    ++g_failures;
}

double residentMiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2) return 0;
    return fields.at(1).toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

int threadCount() {
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

// One turn of the event loop as the program's own loop runs it: the objects handed to
// deleteLater() go too (processEvents() alone keeps them while no loop runs).
void turn() {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ViewSync::flushAll();
}

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) turn();
}

bool waitFor(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) turn();
    return done();
}

// The program's waits, eight times shorter: a job's polls come every 250 ms.
class FastTimers final : public TimerSource {
public:
    Timer singleShot(Duration delay, std::function<void()> callback) override {
        return m_inner.singleShot(delay / 8, std::move(callback));
    }
    Timer periodic(Duration interval, std::function<void()> callback) override {
        return m_inner.periodic(std::max(Duration(1), interval / 8), std::move(callback));
    }

private:
    QtTimerSource m_inner;
};

// Answers every picture dialog with one small picture.
class Picker final : public ComposerFilePicker {
public:
    Picker() {
        QImage image(64, 36, QImage::Format_RGB32);
        image.fill(QColor(40, 90, 160));
        QBuffer buffer(&m_bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    QCoro::Task<std::optional<QString>> pickImage(QWidget*) override {
        co_return QStringLiteral("/p/start.png");
    }
    QCoro::Task<QStringList> pickFiles(QWidget*) override { co_return QStringList(); }
    QCoro::Task<std::optional<QString>> pickFile(QWidget*, QString, QStringList) override {
        co_return QStringLiteral("/p/start.png");
    }
    std::optional<QByteArray> readFile(const QString&) override { return m_bytes; }

private:
    QByteArray m_bytes;
};

class MemoryPersistence final : public AccessTokenPersistence {
public:
    QCoro::Task<std::optional<QString>> read() override { co_return std::nullopt; }
    QCoro::Task<> write(QString) override { co_return; }
    QCoro::Task<> remove() override { co_return; }
};

template <class W = QWidget>
W* visibleChild(QWidget& root, const QString& name = {}) {
    for (W* w : root.findChildren<W*>(name))
        if (w->isVisible()) return w;
    return nullptr;
}

struct Session {
    Session(VorlaneApp& root, ChatPage* window, AppControllers& controllers)
        : root(root),
          window(window),
          generation(controllers.generation()),
          music(controllers.music()),
          chat(controllers.chat()) {}

    VorlaneApp& root;
    ChatPage* window;
    GenerationController& generation;
    MusicController& music;
    ChatController& chat;
    double beforePlayback = 0;
    double afterPlayback = 0;
    bool measurePlayback = false;
    std::shared_ptr<Picker> picker = std::make_shared<Picker>();

    // A job of `kind` sent from its editor; true once it finished and its result shows.
    bool runJob(AppDestination destination, GenerationKind kind, const QString& prompt) {
        window->selectDestination(destination);
        settle(50);
        generation.showEditor(kind);
        settle(50);
        auto* page = visibleChild<GenerationWorkspace>(root);
        if (!page) return false;
        if (kind == GenerationKind::video) {
            // A video starts from a picture.
            page->setFilePicker(picker);
            spawn(page->pickReferenceImage());
            settle(100);
        }
        page->composer()->promptField()->setPlainText(prompt);
        ViewSync::flushAll();
        const int before = int(generation.jobsFor(kind).size());
        page->startGeneration();
        if (!waitFor([&] { return int(generation.jobsFor(kind).size()) > before; })) return false;
        return waitFor([&] {
            const auto job = generation.activeJobFor(kind);
            return job && job->phase == GenerationPhase::completed &&
                   !generation.isForegroundGenerating(kind);
        });
    }

    void imageJob() {
        if (!runJob(AppDestination::imageEmployee, GenerationKind::image,
                    QStringLiteral("雨后的石板街，霓虹倒影"))) {
            fail("image job");
            return;
        }
        if (!waitFor([&] {
                auto* picture = visibleChild<NetworkPicture>(root, "generation-picture");
                return picture && (picture->hasPicture() || picture->failed());
            })) {
            fail("image result picture");
        }
        // The picture downloaded into the Downloads folder.
        auto* download = visibleChild<InteractiveScale>(root, "generation-download-button");
        if (!download) {
            fail("download button");
            return;
        }
        download->activate();
        settle(300);
    }

    void videoJob() {
        if (!runJob(AppDestination::videoEmployee, GenerationKind::video,
                    QStringLiteral("海边的日落，慢镜头"))) {
            fail("video job");
            return;
        }
        auto* player = visibleChild<RemoteVideoPlayer>(root, "generation-video-player");
        if (!player) player = visibleChild<RemoteVideoPlayer>(root);
        if (!player) {
            fail("video player");
            return;
        }
        if (!waitFor([&] { return player->video()->player().duration() > 0; })) {
            fail("clip loaded");
            return;
        }
        player->playButton()->click();
        if (!waitFor([&] { return player->video()->player().playing(); })) fail("clip playing");
        settle(400);
        player->fullScreenButton()->click();
        settle(600);
        player->fullScreenButton()->click();
        settle(400);

        if (player->video()->player().playing()) player->playButton()->click();
        settle(100);
    }

    void song() {
        window->selectDestination(AppDestination::musicEmployee);
        if (!waitFor([&] { return !music.loadingHistory() && !music.history().isEmpty(); })) {
            fail("music history");
            return;
        }
        std::optional<QString> task;
        for (const auto& h : music.history())
            if (h.taskId == u"music-seed") task = h.taskId;
        if (!task) task = music.history().first().taskId;
        music.selectHistory(*task);
        settle(200);
        auto* page = visibleChild<MusicWorkspace>(root);
        if (!page || page->trackList()->keys().isEmpty()) {
            fail("music tracks");
            return;
        }
        const QString key = page->trackList()->keys().first();
        auto* play = root.findChild<QAbstractButton*>(QStringLiteral("music-track-play-") + key);
        if (!play) {
            fail("track play button");
            return;
        }
        play->click();
        settle(800);
        play = root.findChild<QAbstractButton*>(QStringLiteral("music-track-play-") + key);
        if (play) play->click();
        settle(200);
        if (measurePlayback) {
            // Both have played and their pages are left.
            window->selectDestination(AppDestination::chat);
            settle(500);
            afterPlayback = residentMiB();
        }
    }

    void slides() {
        window->selectDestination(AppDestination::pptEmployee);
        settle(200);
        auto* page = visibleChild<PptWorkspace>(root);
        if (!page) {
            fail("slides page");
            return;
        }
        page->setSettingsOpen(true);
        settle(300);
        auto* tabs = root.findChild<KitSegmentedControl*>(QStringLiteral("ppt-template-tabs"));
        if (!tabs) {
            fail("template tabs");
            return;
        }
        tabs->segment(1)->click();
        settle(300);
        tabs->segment(0)->click();
        settle(300);
        page->setSettingsOpen(false);
        settle(50);
    }

    void question() {
        window->selectDestination(AppDestination::chat);
        settle(100);
        chat.transcript().send(QStringLiteral("帮我总结一下本季度的销售情况。"));
        settle(100);
        if (!waitFor([&] { return !chat.transcript().isGenerating(); })) fail("chat answer");
        settle(100);
    }

    // The steps of a round, all unless `--steps` names some.
    QStringList steps;
    bool runs(const char* step) const {
        return steps.isEmpty() || steps.contains(QString::fromLatin1(step));
    }

    void round() {
        if (runs("image")) imageJob();
        if (measurePlayback) beforePlayback = residentMiB();
        if (runs("video")) videoJob();
        if (runs("song")) song();
        if (runs("slides")) slides();
        if (runs("chat")) question();
        settle(300);
    }
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = 20;
    QStringList steps;
    QString against;  // this benchmark built from the program before, run first
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--rounds")
            rounds = std::max(3, QByteArray(argv[i + 1]).toInt());
        if (QByteArray(argv[i]) == "--steps") steps = QString::fromLatin1(argv[i + 1]).split(u',');
        if (QByteArray(argv[i]) == "--against") against = QString::fromLocal8Bit(argv[i + 1]);
    }

    // As the program's main() does first.
    MpvMediaPlayer::shareHeapArenas();
    VideoView::prepareApplication();
    // Folders of this run only: the Downloads, cache and configuration folders.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral(".cache"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral(".local"))));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!against.isEmpty()) {
        QProcess before;
        before.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{QStringLiteral("--rounds"), QString::number(rounds)};
        if (!steps.isEmpty()) arguments << QStringLiteral("--steps") << steps.join(u',');
        before.start(against, arguments);
        before.waitForFinished(-1);
        for (const QByteArray& line : before.readAllStandardOutput().split('\n'))
            if (!line.isEmpty()) std::printf("before: %s\n", line.constData());
        std::fflush(stdout);
    }
    MpvMediaPlayer::setAudioOutput("null");
    FastTimers timers;
    TimerSource::setCurrent(&timers);

    standin::StandinSettings settings;
    settings.eventPause = std::chrono::milliseconds(5);
    standin::StandinRoutes standin(0, settings);

    VorlaneAppEnvironment env;
    BackendConfig config;
    config.apiBaseUrl = standin.server().origin() + QStringLiteral("/api/admin");
    config.oauthClientId = QStringLiteral("vorlane-client");
    env.config = config;
    env.tokenPersistence = [] { return std::make_unique<MemoryPersistence>(); };
    env.tokenRemovalMarker = home.filePath(QStringLiteral("token-removal"));
    auto root = std::make_unique<VorlaneApp>(env);
    root->resize(1280, 800);
    root->show();
    if (!waitFor([&] { return root->screen() == VorlaneApp::Screen::signIn; })) {
        std::fprintf(stderr, "the sign-in page did not show\n");
        return 1;
    }
    if (auto* f = root->findChild<QLineEdit*>(QStringLiteral("login-account-field")))
        f->setText(QStringLiteral("demo@vorlane.local"));
    if (auto* f = root->findChild<QLineEdit*>(QStringLiteral("login-password-field")))
        f->setText(QStringLiteral("vorlane-demo"));
    if (auto* box = root->findChild<QAbstractButton*>(QStringLiteral("login-agreement-checkbox")))
        box->setChecked(true);
    if (auto* submit = root->findChild<QAbstractButton*>(QStringLiteral("login-submit-button")))
        submit->click();
    if (!waitFor([&] { return root->screen() == VorlaneApp::Screen::signedIn; }) ||
        !root->findChild<ChatPage*>()) {
        std::fprintf(stderr, "sign-in against the stand-in did not finish\n");
        return 1;
    }
    settle(500);

    Session session(*root, root->findChild<ChatPage*>(), root->state().controllers());
    session.steps = steps;
    std::printf("signed in: %.1f MiB resident\n", residentMiB());
    std::vector<double> rss;
    for (int i = 1; i <= rounds; ++i) {
        session.measurePlayback = i == 1;
        session.round();
        rss.push_back(residentMiB());
        const struct mallinfo2 heap = mallinfo2();
        std::printf("round %2d: %.1f MiB resident, heap in use %.1f MiB, threads %d\n", i,
                    rss.back(), double(heap.uordblks) / (1024.0 * 1024.0), threadCount());
        std::fflush(stdout);
    }
    const double growth = rss.back() - rss.at(1);
    const double playback = session.afterPlayback - session.beforePlayback;
    std::printf("video surface: %s\n", VideoView::processRenderer() == VideoView::Renderer::OpenGL
                                           ? "OpenGL"
                                           : "software");
    std::printf(
        "first playback (first clip and song, their pages left): %.1f MiB (goal: at most "
        "40 MiB)\n",
        playback);
    std::printf("growth from round 2 to round %d: %.1f MiB (goal: at most 10 MiB)\n", rounds,
                growth);
    std::printf("failed steps: %d\n", g_failures);
    TimerSource::setCurrent(nullptr);
    return growth <= 10.0 && playback <= 40.0 && g_failures == 0 ? 0 : 1;
}
