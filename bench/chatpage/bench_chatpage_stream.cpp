// The main window streaming an answer: the cost of one chunk, from the reply event pushed into the
// open stream until the message list has painted, in conversations of 400 and 2000 messages (199
// and 999 stored turns of 1 to 4 KB of Markdown, then the question and its answer) against one of
// 2 (the question and its answer), 100 conversations listed in each. Three pages over their own
// controllers and fake backends, the same chunks in the same order, interleaved in blocks in one
// run. Frames and timers are stepped by hand and stand still while chunks are timed, so only the
// chunks paint. Gates: the 400 messages' chunk costs at most 1.3 times the short one's, the 2000
// messages' at most 1.2 times, by median and by mean. Then a 100 KB answer streamed at 66 chunks
// a second on the real clock and timers: the images of the list a second and per chunk, the
// pixels they paint, and the process's CPU per chunk (gates: at most 60 images a second and one
// per chunk). `--rate` runs that part alone. `--against PATH` (this benchmark built from the
// program before) runs that part in PATH and in this build, each in a process of its own, by turns
// `--rounds N` times (3 unless given), and compares the median CPU per chunk (gate: this build's at
// most half of the other's); the other's own gates do not count.
#include "../message/MessageText.h"
#include "ScriptedChatRepository.h"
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
#include "support/ManualTimerSource.h"
#include "support/ViewProbe.h"
#include "ui/kit/KitStyle.h"
#include "ui/theme/AppTheme.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"
#include "ui/widgets/ViewSync.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPaintEvent>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace vorlane;
using namespace vorlane::test;

namespace {

constexpr int kConversations = 100;
constexpr int kLongTurns = 199;     // with the streamed turn: 400 messages
constexpr int kLongestTurns = 999;  // and 2000
constexpr int kRounds = 24;
constexpr int kChunksPerBlock = 40;
constexpr int kWarmUp = 40;
constexpr int kTurnsToPaint = 50;
const QSize kWindow(1440, 900);

const char* kNoSessions = "{\"code\":0,\"data\":{\"records\":[]}}";

// The backend's repository with 100 conversations; every one has the same stored turns.
class ListedRepository final : public ScriptedRepository {
public:
    ListedRepository() : ScriptedRepository(false) {}

protected:
    QCoro::Task<QList<ChatSessionSummary>> sessionList() override {
        QList<ChatSessionSummary> out;
        for (int i = 0; i < kConversations; ++i) {
            ChatSessionSummary s;
            s.remoteId = QStringLiteral("s%1").arg(i);
            s.conversationId = QStringLiteral("c%1").arg(i);
            s.title = QStringLiteral("会话 %1：季度销售与预算复盘").arg(i);
            s.pinned = i % 9 == 0;
            s.assistantType = vorlaneAdvisors().at(0).code;
            out.append(s);
        }
        co_return out;
    }
};

QList<ChatHistoryItem> storedTurns(int turns) {
    QList<ChatHistoryItem> out;
    QRandomGenerator rng(400);
    for (int i = 0; i < turns; ++i) {
        ChatHistoryItem item;
        item.recordId = QStringLiteral("r%1").arg(i);
        item.question =
            QStringLiteral("问题 %1：请解释一下这个表格里的数字，并给出下一步的建议？").arg(i);
        item.answer = bench::answerOf(1024 + rng.bounded(3072), i);
        out.append(item);
    }
    return out;
}

// Runs posted work and `ms` of frames and timers.
void settle(ManualFrameClock& clock, ManualTimerSource& timers, int ms) {
    QCoreApplication::processEvents();
    ViewSync::flushAll();
    for (int t = 0; t < ms; t += 16) {
        clock.advance(16);
        timers.advance(16);
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
}

template <class Done>
bool waitFor(Done done) {
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

using Settle = std::function<void(int)>;

// One main window over its own controllers, its answer streaming in conversation c0.
struct Page {
    ServicesFixture f;
    std::shared_ptr<ListedRepository> repo = std::make_shared<ListedRepository>();
    std::unique_ptr<AppControllers> controllers;
    std::unique_ptr<Destinations> destinations;
    AccountController account{std::make_shared<DemoAccountRepository>()};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ChatPage* page = nullptr;
    std::unique_ptr<ViewProbe> probe;
    qsizetype at = 0;                 // how much of the streamed text was sent
    std::function<void()> nextFrame;  // steps the clock by a frame

    Page(int storedTurns, ManualFrameClock& clock, ManualTimerSource& timers)
        : Page(storedTurns, [&](int ms) { settle(clock, timers, ms); }) {
        nextFrame = [&clock] { clock.advance(16); };
    }
    Page(int storedTurns, const Settle& settle) {
        f.server.onApi("GET", "/front/aiAgent/session/page", FakeBackend::json(200, kNoSessions));
        f.server.onApi("GET", "/aiChatExport/page", FakeBackend::json(200, kNoSessions));
        f.signIn();
        repo->history = ::storedTurns(storedTurns);
        controllers = std::make_unique<AppControllers>(&f.services, repo);
        awaitTask(chat().conversations().loadSessions());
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
        settle(300);
        const QString id = QStringLiteral("c0");
        chat().transcript().openHistory(id);
        if (!waitFor([&] { return chat().transcript().isHistoryLoaded(id); })) std::exit(2);
        settle(300);
        chat().transcript().send(QStringLiteral("再总结一下，给出三条建议。"));
        settle(400);
        if (repo->sinks.isEmpty() || chat().transcript().messages().size() != 2 * storedTurns + 2 ||
            !chat().transcript().isGenerating() || !page->chatArea()) {
            std::fprintf(stderr, "the page did not open its streaming conversation\n");
            std::exit(2);
        }
        probe = std::make_unique<ViewProbe>(page->chatArea()->messageList());
    }
    ~Page() {
        probe.reset();
        if (!repo->sinks.isEmpty()) repo->sinks.last().close();
        QCoreApplication::processEvents();
        delete page;
        window.reset();
        destinations.reset();
        controllers.reset();
    }
    ChatController& chat() const { return controllers->chat(); }

    // One chunk of `text` into the open stream, until the list has painted; nanoseconds. None
    // when the list did not paint within a few turns of the event loop (a chunk that changes
    // nothing that shows, such as blank lines).
    std::optional<double> chunk(const QString& text, QRandomGenerator& rng) {
        const qsizetype n = std::min<qsizetype>(10 + rng.bounded(41), text.size() - at);
        ChatReplyChunk piece;
        piece.content = text.mid(at, n);
        at += n;
        keepAtEnd();
        probe->reset();
        QElapsedTimer clock;
        clock.start();
        repo->sinks.last().add(piece);
        for (int turn = 0; probe->paints() == 0; ++turn) {
            if (turn == kTurnsToPaint) return std::nullopt;
            QCoreApplication::processEvents();
            // A window that painted in this frame paints the chunk at the next one.
            if (turn == 1 && nextFrame) nextFrame();
        }
        // What the paint left posted belongs to this chunk too.
        QCoreApplication::processEvents();
        return double(clock.nsecsElapsed());
    }

    // Untimed: the list at its end, as a user keeps it while reading along, and nothing left
    // posted. The page follows on its own, but a part whose height settles a few turns after
    // its paint (a table's first rows) can leave the end more than 84 px away.
    void keepAtEnd() {
        QCoreApplication::processEvents();
        QScrollBar* bar = page->chatArea()->messageList()->verticalScrollBar();
        if (bar->value() == bar->maximum()) return;
        ++repositioned;
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
    }
    int repositioned = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return sum / double(v.size());
}

// The chunk's cost in the three conversations, stepped by hand.
bool growthWithinGates() {
    constexpr double kGate400 = 1.3;
    constexpr double kGate2000 = 1.2;
    ManualFrameClock clock;
    ManualTimerSource timers;

    Page shorter(0, clock, timers);
    Page longer(kLongTurns, clock, timers);
    Page longest(kLongestTurns, clock, timers);
    Page* pages[3] = {&shorter, &longer, &longest};

    // Enough text for every chunk of each.
    const QString text = bench::mixedMarkdown((kWarmUp + kRounds * kChunksPerBlock) * 50 + 1024);
    QRandomGenerator rngs[3] = {QRandomGenerator(7), QRandomGenerator(7), QRandomGenerator(7)};
    for (int i = 0; i < kWarmUp; ++i)
        for (int k = 0; k < 3; ++k) pages[k]->chunk(text, rngs[k]);
    std::vector<double> times[3];
    int unpainted[3] = {0, 0, 0};
    for (int round = 0; round < kRounds; ++round) {
        // Which one goes first turns with the rounds.
        for (int side = 0; side < 3; ++side) {
            const int k = (round + side) % 3;
            for (int i = 0; i < kChunksPerBlock; ++i) {
                if (const std::optional<double> t = pages[k]->chunk(text, rngs[k])) {
                    times[k].push_back(*t);
                } else {
                    ++unpainted[k];
                }
            }
        }
    }
    for (int k = 0; k < 3; ++k) {
        if (times[k].size() < kRounds * kChunksPerBlock / 2) {
            std::fprintf(stderr, "most chunks did not paint the list\n");
            return 2;
        }
        if (!pages[k]->chat().transcript().isGenerating()) {
            std::fprintf(stderr, "an answer stopped streaming\n");
            return 2;
        }
    }

    double medians[3];
    double means[3];
    for (int k = 0; k < 3; ++k) {
        medians[k] = median(times[k]) / 1000;
        means[k] = mean(times[k]) / 1000;
    }
    std::printf("chat page at %dx%d, %d conversations listed, %d chunks each, interleaved\n",
                kWindow.width(), kWindow.height(), kConversations, kRounds * kChunksPerBlock);
    for (int k = 0; k < 3; ++k) {
        std::printf(
            "%4lld messages: median %.0f us, mean %.0f us per chunk (%d without a paint, %d put "
            "back at the end)\n",
            static_cast<long long>(pages[k]->chat().transcript().messages().size()), medians[k],
            means[k], unpainted[k], pages[k]->repositioned);
    }
    bool passed = true;
    const double gates[3] = {0, kGate400, kGate2000};
    for (int k = 1; k < 3; ++k) {
        const double medianRatio = medians[k] / medians[0];
        const double meanRatio = means[k] / means[0];
        const bool ok = medianRatio <= gates[k] && meanRatio <= gates[k];
        passed = passed && ok;
        std::printf("ratio %lld/%lld: median %.2f, mean %.2f (gate %.1f) %s\n",
                    static_cast<long long>(pages[k]->chat().transcript().messages().size()),
                    static_cast<long long>(pages[0]->chat().transcript().messages().size()),
                    medianRatio, meanRatio, gates[k], ok ? "within the gate" : "ABOVE the gate");
    }
    return passed;
}

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

qint64 areaOf(const QRegion& region) {
    qint64 area = 0;
    for (const QRect& r : region) area += qint64(r.width()) * r.height();
    return area;
}

// The images of the window that painted part of the message list, and their pixels: the paint
// events below the list between two of the window's update requests make one image.
class ListImages : public QObject {
public:
    ListImages(QWidget* window, QWidget* viewport) : m_window(window), m_viewport(viewport) {
        qApp->installEventFilter(this);
    }
    ~ListImages() override { qApp->removeEventFilter(this); }

    void close() {
        if (!m_open) return;
        m_open = false;
        pixels += areaOf(m_region);
        m_region = QRegion();
    }
    int images = 0;
    qint64 pixels = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest && watched == m_window) {
            close();
        } else if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w == m_viewport || m_viewport->isAncestorOf(w)) {
                if (!m_open) ++images;
                m_open = true;
                const QRegion shown = static_cast<QPaintEvent*>(event)->region() &
                                      QRegion(w->visibleRegion().boundingRect());
                m_region += shown.translated(w->mapTo(m_window, QPoint()));
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_window;
    QWidget* m_viewport;
    bool m_open = false;
    QRegion m_region;
};

// An answer of 100 KB streamed at 66 chunks a second into a conversation of 400 messages, on the
// real frame clock and timers, the list following its end: how often the window paints the list,
// how much of it, and the process's CPU per chunk. Gates: at most 60 images a second and at most
// one per chunk.
bool streamsOncePerFrame() {
    constexpr int kChunkMs = 15;
    constexpr qsizetype kChunk = 152;
    constexpr double kMaxRate = 60;
    Page page(kLongTurns, [](int ms) { runFor(ms); });
    QWidget* viewport = page.page->chatArea()->messageList()->viewport();
    const qint64 viewportArea = qint64(viewport->width()) * viewport->height();
    const QString text = bench::mixedMarkdown(100 * 1024);
    ListImages images(page.window.get(), viewport);
    int chunks = 0;
    qsizetype at = 0;
    QEventLoop loop;
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    feed.setInterval(kChunkMs);
    QObject::connect(&feed, &QTimer::timeout, &loop, [&] {
        if (at >= text.size()) {
            loop.quit();
            return;
        }
        ChatReplyChunk piece;
        piece.content = text.mid(at, kChunk);
        at += kChunk;
        ++chunks;
        page.repo->sinks.last().add(piece);
    });
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    feed.start();
    loop.exec();
    feed.stop();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;
    images.close();
    if (!page.chat().transcript().isGenerating()) {
        std::fprintf(stderr, "the answer stopped streaming\n");
        std::exit(2);
    }
    const double rate = images.images / seconds;
    const double perChunk = double(images.images) / chunks;
    std::printf(
        "100 KB streamed at %.1f chunks/s (%d chunks of %lld characters in %.1f s), "
        "following the end of %lld messages:\n",
        chunks / seconds, chunks, static_cast<long long>(kChunk), seconds,
        static_cast<long long>(page.chat().transcript().messages().size()));
    std::printf("  %.1f images of the list a second, %.2f per chunk\n", rate, perChunk);
    std::printf("  %.0f pixels painted per chunk: %.2f of the list's %lldx%d\n",
                double(images.pixels) / chunks, double(images.pixels) / chunks / viewportArea,
                static_cast<long long>(viewport->width()), viewport->height());
    std::printf("  %.0f us of process CPU per chunk (%.1f %% of a core)\n", 1e6 * cpu / chunks,
                100 * cpu / seconds);
    const bool ok = rate <= kMaxRate && perChunk <= 1.0;
    std::printf("goal: at most %.0f images a second and 1 per chunk: %s\n", kMaxRate,
                ok ? "met" : "missed");
    return ok;
}

// One `--rate` run of `program` in a process of its own: its CPU per chunk in microseconds (none
// when it printed none) and whether its gates held. Its lines are printed after `label`.
std::optional<double> rateRun(const QString& program, const char* label, bool* gatesHeld) {
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(program, {QStringLiteral("--rate")});
    run.waitForFinished(-1);
    *gatesHeld = run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
    std::optional<double> cpu;
    for (const QByteArray& line : run.readAllStandardOutput().split('\n')) {
        if (line.isEmpty()) continue;
        std::printf("%s: %s\n", label, line.constData());
        if (const qsizetype at = line.indexOf(" us of process CPU per chunk"); at > 0) {
            bool ok = false;
            const double us = line.left(at).trimmed().toDouble(&ok);
            if (ok) cpu = us;
        }
    }
    std::fflush(stdout);
    return cpu;
}

// The streaming at 66 chunks a second in `before` and in this build, by turns.
bool halvedAgainst(const QString& before, int rounds) {
    constexpr double kGate = 0.5;
    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> old;
    std::vector<double> now;
    bool gatesHeld = true;
    for (int round = 0; round < rounds; ++round) {
        bool ignored = false;
        bool held = false;
        const std::optional<double> a = rateRun(before, "before", &ignored);
        const std::optional<double> b = rateRun(self, "now", &held);
        if (!a || !b) {
            std::fprintf(stderr, "a run printed no CPU per chunk\n");
            std::exit(2);
        }
        old.push_back(*a);
        now.push_back(*b);
        gatesHeld = gatesHeld && held;
    }
    const double ratio = median(now) / median(old);
    std::printf(
        "CPU per chunk, median of %d runs each: before %.0f us, now %.0f us; ratio %.2f "
        "(gate %.1f) %s\n",
        rounds, median(old), median(now), ratio, kGate,
        ratio <= kGate ? "within the gate" : "ABOVE the gate");
    std::printf("pairs:");
    for (size_t i = 0; i < old.size(); ++i) std::printf(" %.2f", now[i] / old[i]);
    std::printf("\n");
    return ratio <= kGate && gatesHeld;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the program's main() does.
    KitStyle::install(app);
    AppTheme::install(app);
    QString against;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--against") against = QString::fromLocal8Bit(argv[i + 1]);
        if (QByteArray(argv[i]) == "--rounds")
            rounds = std::max(1, QByteArray(argv[i + 1]).toInt());
    }
    if (!against.isEmpty()) return halvedAgainst(against, rounds) ? 0 : 1;
    // `--rate` runs the streaming at 66 chunks a second alone.
    const bool rateOnly = app.arguments().contains(QStringLiteral("--rate"));
    const bool growth = rateOnly || growthWithinGates();
    const bool paced = streamsOncePerFrame();
    return growth && paced ? 0 : 1;
}
