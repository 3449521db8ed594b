// The main window streaming an answer: the cost of one chunk, from the reply event pushed into the
// open stream until the message list has painted, in conversations of 400 and 2000 messages (199
// and 999 stored turns of 1 to 4 KB of Markdown, then the question and its answer) against one of
// 2 (the question and its answer), 100 conversations listed in each. Three pages over their own
// controllers and fake backends, the same chunks in the same order, interleaved in blocks in one
// run. Frames and timers are stepped by hand and stand still while chunks are timed, so only the
// chunks paint. Gates: the 400 messages' chunk costs at most 1.3 times the short one's, the 2000
// messages' at most 1.2 times, by median and by mean.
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
#include "ui/widgets/SmoothSingleChildScrollView.h"
#include "ui/widgets/ViewSync.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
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
    qsizetype at = 0;  // how much of the streamed text was sent

    Page(int storedTurns, ManualFrameClock& clock, ManualTimerSource& timers) {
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
        settle(clock, timers, 300);
        const QString id = QStringLiteral("c0");
        chat().transcript().openHistory(id);
        if (!waitFor([&] { return chat().transcript().isHistoryLoaded(id); })) std::exit(2);
        settle(clock, timers, 300);
        chat().transcript().send(QStringLiteral("再总结一下，给出三条建议。"));
        settle(clock, timers, 400);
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

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
    return passed ? 0 : 1;
}
