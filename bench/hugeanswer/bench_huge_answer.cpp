// A huge answer in the main window at 1440x900 over the backend repository and a fake backend on
// loopback: the longest main-thread step while an answer of 5 MB arrives in one event (one
// "data:" line) and is shown, and while a stored conversation whose answer is 5 MB is opened,
// against the same for an answer of 100 KB, in one run. Two kinds of text: mixed Markdown
// (headings, paragraphs, lists, tables, code, quotes) and one paragraph without line breaks.
// A thread sends a ping to the main thread every 2 ms (one at a time); the longest time a ping
// waits to be answered is the longest step. Each probe runs in a child process of its own (this
// program with "probe stream|open mixed|line BYTES", printing the longest wait and the whole
// time in milliseconds); the probes run interleaved, round by round, and the ratios are the
// medians of each round's ratio. Gates: each 5 MB figure at most 1.5 times its 100 KB one.
// `--against PATH` (this benchmark built from the program before) runs the same probes of PATH
// in the same rounds and prints its figures next to this build's; only this build's gates count.
// `--rounds N` (3 unless given).
#include "../message/MessageText.h"
#include "app/AppControllers.h"
#include "app/destinations/AppDestinations.h"
#include "app/shell/ChatPage.h"
#include "app/shell/Destination.h"
#include "features/advisors/AdvisorCatalogue.h"
#include "features/chat/application/ChatController.h"
#include "features/chat/data/ApiChatRepository.h"
#include "features/chat/presentation/page/ChatMainArea.h"
#include "features/profile/application/AccountController.h"
#include "features/profile/data/DemoAccountRepository.h"
#include "support/FakeEndpoints.h"
#include "ui/kit/KitStyle.h"
#include "ui/theme/AppTheme.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QScrollBar>
#include <QTimer>

#include <boost/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

const QSize kWindow(1440, 900);
constexpr qsizetype kHuge = 5 * 1000 * 1000;
constexpr qsizetype kBaseline = 100 * 1000;
constexpr double kGate = 1.5;
const char* kNoRecords = R"({"code":0,"data":{"records":[]}})";
const char* kOneSession = R"({"code":0,"data":{"records":[
  {"id":12,"conversationId":"c1","assistantType":"ORVS_DESK","sessionName":"长回答"}]}})";

// An answer of about `bytes` bytes of UTF-8.
QString answerText(const QString& kind, qsizetype bytes) {
    if (kind == u"mixed") {
        QString out;
        qsizetype size = 0;
        for (int i = 0; size < bytes; ++i) {
            const QString section = bench::markdownSection(i);
            out += section;
            size += section.toUtf8().size();
        }
        return out;
    }
    // One paragraph: words and Chinese phrases, no line break.
    const QStringList words{
        QStringLiteral("合同"),  QStringLiteral("the"),      QStringLiteral("条款"),
        QStringLiteral("court"), QStringLiteral("应当依据"), QStringLiteral("12"),
        QStringLiteral("，"),    QStringLiteral("clause"),   QStringLiteral("风险。")};
    QString out;
    qsizetype size = 0;
    for (int i = 0; size < bytes; ++i) {
        const QString& w = words.at((i * 7 + i / 3) % words.size());
        out += w;
        size += w.toUtf8().size();
        if (i % 3 == 2) {
            out += u' ';
            ++size;
        }
    }
    return out;
}

std::string jsonString(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return boost::json::serialize(boost::json::string_view(utf8.constData(), size_t(utf8.size())));
}

// Pings the main thread every 2 ms, one at a time, and keeps the longest wait for an answer.
class Pinger {
public:
    explicit Pinger(QObject* receiver) : m_receiver(receiver) {
        m_thread = std::thread([this] { run(); });
    }
    ~Pinger() {
        m_stop = true;
        m_thread.join();
    }
    // The longest wait since the last reset, in milliseconds.
    double longest() const { return double(m_longest.load()) / 1e6; }
    void reset() { m_longest = 0; }

private:
    using Clock = std::chrono::steady_clock;
    void run() {
        while (!m_stop) {
            std::this_thread::sleep_for(2ms);
            if (m_waiting) continue;
            m_waiting = true;
            const auto sent = Clock::now();
            QMetaObject::invokeMethod(
                m_receiver,
                [this, sent] {
                    const qint64 ns =
                        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - sent)
                            .count();
                    if (ns > m_longest) m_longest = ns;
                    m_waiting = false;
                },
                Qt::QueuedConnection);
        }
    }
    QObject* m_receiver;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_waiting{false};
    std::atomic<qint64> m_longest{0};
};

// Runs the event loop until `done` holds (checked every 5 ms); false after 120 s.
bool runUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer poll;
    bool ok = true;
    QElapsedTimer limit;
    limit.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        } else if (limit.elapsed() > 120000) {
            ok = false;
            loop.quit();
        }
    });
    poll.start(5);
    loop.exec();
    return ok;
}

void runFor(int ms) {
    QElapsedTimer t;
    t.start();
    runUntil([&] { return t.elapsed() >= ms; });
}

// One probe: the main window over the backend repository; prints the longest wait of a ping and
// the whole time, in milliseconds.
int probe(const QString& path, const QString& kind, qsizetype bytes) {
    ServicesFixture f(120s);
    const QString answer = answerText(kind, bytes);
    const std::string event = "data: {\"message\":" + jsonString(answer) + "}\n\n";
    f.server.onApi("GET", "/aiChatExport/page", FakeBackend::json(200, kNoRecords));
    f.server.onApi("GET", "/front/aiAgent/attachment/all/page", FakeBackend::json(200, kNoRecords));
    if (path == u"open") {
        f.server.onApi("GET", "/front/aiAgent/session/page", FakeBackend::json(200, kOneSession));
        const std::string history =
            R"({"code":0,"data":{"records":[{"recordId":"r1","questionText":"请写一份很长的报告",)"
            R"("answerText":)" +
            jsonString(answer) + R"(,"createTime":"2024-05-01T00:00:00Z"}]}})";
        f.server.onApi("GET", "/front/aiAgent/session/history", FakeBackend::json(200, history));
    } else {
        f.server.onApi("GET", "/front/aiAgent/session/page", FakeBackend::json(200, kNoRecords));
        f.server.onApi("GET", "/chat/msg/list",
                       f.server.streamed({{0ms, event}, {0ms, "data: [DONE]\n\n"}}));
        f.server.onApi("POST", "/chat/create", FakeBackend::json(200, R"({"code":0,"data":null})"));
    }
    f.signIn();
    auto repo = std::make_shared<ApiChatRepository>(f.services);
    auto controllers = std::make_unique<AppControllers>(&f.services, repo);
    awaitTask(controllers->chat().conversations().loadSessions());
    auto destinations = makeAppDestinations(*controllers);
    AccountController account{std::make_shared<DemoAccountRepository>()};
    auto window = std::make_unique<QWidget>();
    ChatPageArgs args;
    args.controller = &controllers->chat();
    args.destinations = destinations.get();
    args.projectController = &controllers->projects();
    args.memoryController = &controllers->memory();
    args.account = &account;
    window->resize(kWindow);
    auto* page = new ChatPage(std::move(args), window.get());
    page->setGeometry(QRect(QPoint(), kWindow));
    window->show();
    runFor(300);

    ChatController& chat = controllers->chat();
    QObject receiver;
    Pinger pinger(&receiver);
    runFor(50);
    pinger.reset();
    QElapsedTimer clock;
    clock.start();
    const auto shown = [&] {
        const QList<ChatMessage> messages = chat.transcript().messages();
        if (messages.size() != 2 || messages.last().content.size() != answer.size()) return false;
        if (chat.transcript().isGenerating()) return false;
        ChatMainArea* area = page->chatArea();
        if (!area || !area->messageList()->isVisible()) return false;
        QScrollBar* bar = area->messageList()->verticalScrollBar();
        return bar->value() == bar->maximum() && !area->scrollScheduled();
    };
    if (path == u"open") {
        chat.transcript().openHistory(QStringLiteral("c1"));
    } else {
        chat.transcript().send(QStringLiteral("请写一份很长的报告"));
    }
    if (!runUntil(shown)) {
        std::fprintf(stderr, "the answer did not show\n");
        return 2;
    }
    const double whole = double(clock.nsecsElapsed()) / 1e6;
    // What the answer leaves to later turns (paints, the list's settling) counts too.
    runFor(500);
    std::printf("%.2f %.2f\n", pinger.longest(), whole);
    std::fflush(stdout);
    delete page;
    window.reset();
    return 0;
}

struct Figures {
    double longest = 0;
    double whole = 0;
};

Figures runProbe(const QString& program, const QStringList& args) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, args);
    if (!child.waitForFinished(900000) || child.exitCode() != 0) {
        std::fprintf(stderr, "the probe %s of %s failed\n", qPrintable(args.join(u' ')),
                     qPrintable(program));
        std::exit(2);
    }
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    return {fields.value(0).toDouble(), fields.value(1).toDouble()};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Case {
    QString path;
    QString kind;
    const char* title;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the program's main() does.
    KitStyle::install(app);
    AppTheme::install(app);
    const QStringList arguments = app.arguments();
    if (arguments.size() > 4 && arguments.at(1) == u"probe")
        return probe(arguments.at(2), arguments.at(3), arguments.at(4).toLongLong());

    QString against;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--against") against = QString::fromLocal8Bit(argv[i + 1]);
        if (QByteArray(argv[i]) == "--rounds")
            rounds = std::max(1, QByteArray(argv[i + 1]).toInt());
    }
    const QList<Case> cases{
        {QStringLiteral("stream"), QStringLiteral("mixed"), "arrives in one event, mixed Markdown"},
        {QStringLiteral("stream"), QStringLiteral("line"), "arrives in one event, one paragraph"},
        {QStringLiteral("open"), QStringLiteral("mixed"),
         "opened from the history, mixed Markdown"},
        {QStringLiteral("open"), QStringLiteral("line"), "opened from the history, one paragraph"},
    };
    QStringList programs{QCoreApplication::applicationFilePath()};
    if (!against.isEmpty()) programs.prepend(against);
    // [program][case][size] -> per round
    std::vector<std::vector<std::vector<std::vector<Figures>>>> runs(
        size_t(programs.size()), std::vector<std::vector<std::vector<Figures>>>(
                                     size_t(cases.size()), std::vector<std::vector<Figures>>(2)));
    for (int round = 0; round < rounds; ++round) {
        for (qsizetype c = 0; c < cases.size(); ++c) {
            for (qsizetype p = 0; p < programs.size(); ++p) {
                for (int s = 0; s < 2; ++s) {
                    const qsizetype bytes = s == 0 ? kBaseline : kHuge;
                    runs[size_t(p)][size_t(c)][size_t(s)].push_back(
                        runProbe(programs.at(p), {QStringLiteral("probe"), cases.at(c).path,
                                                  cases.at(c).kind, QString::number(bytes)}));
                }
            }
        }
    }
    std::printf(
        "a huge answer in the main window at %dx%d, %d rounds interleaved; the longest "
        "wait of a ping sent every 2 ms, and the time until the answer showed\n",
        kWindow.width(), kWindow.height(), rounds);
    bool ok = true;
    for (qsizetype p = 0; p < programs.size(); ++p) {
        const bool self = p == programs.size() - 1;
        std::printf("%s:\n",
                    self ? "this build" : qPrintable(QStringLiteral("before (%1)").arg(against)));
        for (qsizetype c = 0; c < cases.size(); ++c) {
            const auto& r = runs[size_t(p)][size_t(c)];
            std::vector<double> longest[2], whole[2], ratios;
            for (int s = 0; s < 2; ++s)
                for (const Figures& f : r[size_t(s)]) {
                    longest[s].push_back(f.longest);
                    whole[s].push_back(f.whole);
                }
            for (size_t k = 0; k < r[0].size(); ++k)
                ratios.push_back(r[1][k].longest / std::max(1.0, r[0][k].longest));
            const double ratio = median(ratios);
            const bool held = ratio <= kGate;
            if (self) ok = ok && held;
            std::printf(
                "  %s: longest step 5 MB %.1f ms (shown after %.0f ms), 100 KB %.1f ms (shown "
                "after %.0f ms); ratio %.2f (gate %.1f) %s\n",
                cases.at(c).title, median(longest[1]), median(whole[1]), median(longest[0]),
                median(whole[0]), ratio, kGate, held ? "within the gate" : "ABOVE the gate");
        }
    }
    return ok ? 0 : 1;
}
