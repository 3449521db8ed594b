// The memory page opened over a controller whose server holds 5,000 memories (a tenth of them in
// conflict), against the same page with 500 and with 50. Each size runs in a child process of its
// own (this program with "probe N"), which reports:
// - opening: from creating the view (it loads at once) to the first painted frame of the list;
// - a wheel step: one wheel notch on the list to its next painted frame (mean of 20 steps);
// - a correction: a memory in view corrected through the controller to its row's repaint;
// - the heap the open view keeps: in use after the steps above against before the view was made
//   (the controller holds its list already), and the process's peak resident memory (VmHWM).
// Gates: opening with 5,000 at most 3x the 500 case; a wheel step at most 1.3x the 50 case; a
// correction at most 0.2x opening afresh; the view keeping at most 12 MiB more than with 50. The
// process peak is printed too: it holds the controller's lists and the fake server's copies.
//
//   bench_memoryview [--rounds N (3)]

#include "core/network/MemoryApi.h"
#include "features/memory/application/MemoryController.h"
#include "features/memory/data/ApiMemoryRepository.h"
#include "features/memory/presentation/MemoryList.h"
#include "features/memory/presentation/MemoryManagementView.h"
#include "support/FakeEndpoints.h"
#include "ui/widgets/ViewSync.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <malloc.h>
#include <algorithm>
#include <cstdio>
#include <string>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// The creation time of memory `i`.
std::string timeOf(int i) {
    const int day = 1 + i % 28;
    const int month = 1 + (i / 28) % 12;
    return "2026-" + std::string(month < 10 ? "0" : "") + std::to_string(month) + "-" +
           std::string(day < 10 ? "0" : "") + std::to_string(day) +
           " 10:" + std::to_string(10 + i % 50) + ":00";
}

std::string listJson(int count) {
    std::string out = "{\"code\":0,\"data\":[";
    for (int i = 0; i < count; ++i) {
        if (i) out += ',';
        const std::string n = std::to_string(i);
        out += "{\"id\":\"mem-" + n + "\",\"content\":\"用户希望内容表达专业、直接，重点清晰，第 " +
               n + " 条记忆里也提到门店获客、成交与团队情况。\",\"category\":\"偏好\"," +
               "\"source\":\"conversation\",\"importance\":6,\"hitCount\":2,";
        if (i % 10 == 3) out += "\"memoryStatus\":\"CONFLICT\",\"conflictWithId\":\"mem-0\",";
        out += "\"createTime\":\"" + timeOf(i) + "\"}";
    }
    out += "]}";
    return out;
}

// Sees the first paint of a memory row below `root`.
class RowPaint : public QObject {
public:
    explicit RowPaint(QWidget* root) : m_root(root) { qApp->installEventFilter(this); }
    ~RowPaint() override { qApp->removeEventFilter(this); }
    bool painted = false;
    QString only;  // the one row to watch (by memory id), else any
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        auto* row = qobject_cast<MemoryRow*>(watched);
        if (row && m_root->isAncestorOf(row) && (only.isEmpty() || row->entry().id == only))
            painted = true;
        return false;
    }

private:
    QWidget* m_root;
};

// A figure of /proc/self/status in KiB ("VmHWM:", "VmRSS:").
qint64 statusKiB(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

qint64 peakKiB() { return statusKiB("VmHWM:"); }

// Bytes of the heap in use.
qint64 heapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

void waitFor(RowPaint& watch) {
    while (!watch.painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

int probe(int count) {
    ServicesFixture f;
    f.signIn();
    // With a charset the fake server leaves the body uncompressed: its brotli is not the page's
    // cost.
    const std::string body = listJson(count);
    f.server.onApi("GET", "/app-user-memory/list",
                   [body](const httplib::Request&, httplib::Response& res) {
                       res.status = 200;
                       res.set_content(body, "application/json; charset=utf-8");
                   });
    f.server.onApi("GET", "/app-user-memory/setting",
                   FakeBackend::json(200,
                                     "{\"code\":0,\"data\":{\"memoryEnabled\":true,"
                                     "\"historyEnabled\":true}}"));
    f.server.onPrefix("PUT", "/api/admin/app-user-memory/",
                      [](const httplib::Request& req, httplib::Response& res) {
                          const std::string id = req.path.substr(req.path.rfind('/') + 1);
                          const auto body = boost::json::parse(req.body).as_object();
                          boost::json::object memory{
                              {"id", id},
                              {"content", body.at("content")},
                              {"createTime", timeOf(std::stoi(id.substr(4)))}};
                          FakeBackend::json(200, boost::json::serialize(boost::json::object{
                                                     {"code", 0}, {"data", memory}}))(req, res);
                      });
    MemoryController controller(std::make_shared<ApiMemoryRepository>(&f.services.memory()));
    // The controller already holds the list, as when the page was opened before.
    test::awaitTask(controller.load());
    const qint64 heapBefore = heapBytes();

    QWidget window;
    window.resize(760, 720);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(24, 20, 24, 20);
    window.show();
    QApplication::processEvents();

    // Opening.
    RowPaint open(&window);
    QElapsedTimer clock;
    clock.start();
    auto* view = new MemoryManagementView(&controller);
    column->addWidget(view);
    waitFor(open);
    QApplication::processEvents();
    const qint64 openNs = clock.nsecsElapsed();

    // Wheel steps down the list.
    MemoryList* list = view->list();
    constexpr int kSteps = 20;
    qint64 wheelNs = 0;
    for (int i = 0; i < kSteps; ++i) {
        RowPaint step(&window);
        const QPointF at(100, 100);
        QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        clock.restart();
        QApplication::sendEvent(list->viewport(), &wheel);
        waitFor(step);
        wheelNs += clock.nsecsElapsed();
    }

    // A correction of a memory in view.
    const QString id = list->visibleIds().value(1);
    RowPaint corrected(&window);
    corrected.only = id;
    clock.restart();
    // The same time: the memory keeps its place and only its row changes.
    qint64 answeredNs = 0;
    QObject::connect(&controller, &MemoryController::entryChanged, &window,
                     [&] { answeredNs = clock.nsecsElapsed(); });
    auto task = controller.update(id, QStringLiteral("用户更正过的一条记忆"));
    waitFor(corrected);
    const qint64 correctNs = clock.nsecsElapsed();
    QApplication::processEvents();

    const qint64 viewHeap = heapBytes() - heapBefore;
    std::printf("%lld %lld %lld %lld %d %lld %lld\n", static_cast<long long>(openNs),
                static_cast<long long>(wheelNs / kSteps), static_cast<long long>(correctNs),
                static_cast<long long>(peakKiB()), list->rowWidgets(),
                static_cast<long long>(viewHeap), static_cast<long long>(correctNs - answeredNs));
    std::fflush(stdout);
    delete view;
    return 0;
}

struct Probe {
    double openMs = 1e18;
    double wheelMs = 1e18;
    double correctMs = 1e18;
    double peakMiB = 1e18;
    double viewMiB = 1e18;
    double correctViewMs = 1e18;
    int rows = 0;
};

// Best of `rounds` child runs of each figure.
Probe runProbe(int count, int rounds) {
    Probe best;
    for (int i = 0; i < rounds; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("probe"), QString::number(count)});
        if (!child.waitForFinished(600000) || child.exitCode() != 0) {
            std::fprintf(stderr, "the probe with %d memories failed\n", count);
            std::exit(2);
        }
        const QList<QByteArray> v = child.readAllStandardOutput().trimmed().split(' ');
        best.openMs = std::min(best.openMs, v.value(0).toDouble() / 1e6);
        best.wheelMs = std::min(best.wheelMs, v.value(1).toDouble() / 1e6);
        best.correctMs = std::min(best.correctMs, v.value(2).toDouble() / 1e6);
        best.peakMiB = std::min(best.peakMiB, v.value(3).toDouble() / 1024);
        best.rows = v.value(4).toInt();
        best.viewMiB = std::min(best.viewMiB, v.value(5).toDouble() / (1024 * 1024));
        best.correctViewMs = std::min(best.correctViewMs, v.value(6).toDouble() / 1e6);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 2 && args.at(1) == u"probe") return probe(args.at(2).toInt());
    int rounds = 3;
    const qsizetype r = args.indexOf(QStringLiteral("--rounds"));
    if (r >= 0 && r + 1 < args.size()) rounds = std::max(1, args.at(r + 1).toInt());

    constexpr double kOpenGate = 3.0;
    constexpr double kWheelGate = 1.3;
    constexpr double kCorrectGate = 0.2;
    constexpr double kMemoryGateMiB = 12;
    // Interleaved, so a slow moment of a shared machine weighs on every size alike.
    Probe small, medium, large;
    for (int i = 0; i < rounds; ++i) {
        const Probe s = runProbe(50, 1), m = runProbe(500, 1), l = runProbe(5000, 1);
        const auto keep = [](Probe& best, const Probe& p) {
            best.openMs = std::min(best.openMs, p.openMs);
            best.wheelMs = std::min(best.wheelMs, p.wheelMs);
            best.correctMs = std::min(best.correctMs, p.correctMs);
            best.peakMiB = std::min(best.peakMiB, p.peakMiB);
            best.viewMiB = std::min(best.viewMiB, p.viewMiB);
            best.correctViewMs = std::min(best.correctViewMs, p.correctViewMs);
            best.rows = p.rows;
        };
        keep(small, s);
        keep(medium, m);
        keep(large, l);
    }
    const auto line = [](const char* name, const Probe& p) {
        std::printf(
            "%-5s open %6.1f ms | wheel step %5.2f ms | correction %5.2f ms (%.2f ms of it "
            "after the controller's answer) | process peak %6.1f MiB | heap kept by the "
            "open view %5.2f MiB | row widgets %d\n",
            name, p.openMs, p.wheelMs, p.correctMs, p.correctViewMs, p.peakMiB, p.viewMiB, p.rows);
    };
    line("50", small);
    line("500", medium);
    line("5000", large);
    const double open = large.openMs / medium.openMs;
    const double wheel = large.wheelMs / small.wheelMs;
    const double correct = large.correctMs / large.openMs;
    const double memory = large.viewMiB - small.viewMiB;
    const double process = large.peakMiB - small.peakMiB;
    const auto verdict = [](bool ok) { return ok ? "within the gate" : "ABOVE the gate"; };
    std::printf("opening 5000 / 500:        %.2f (gate %.1f) %s\n", open, kOpenGate,
                verdict(open <= kOpenGate));
    std::printf("wheel step 5000 / 50:      %.2f (gate %.1f) %s\n", wheel, kWheelGate,
                verdict(wheel <= kWheelGate));
    std::printf("correction / opening 5000: %.3f (gate %.1f) %s\n", correct, kCorrectGate,
                verdict(correct <= kCorrectGate));
    // The controller sorts its whole list again after a correction; the view's own share.
    std::printf("  the view's share:        %.3f\n", large.correctViewMs / large.openMs);
    std::printf("view memory 5000 - 50:     %+.1f MiB (gate +%.0f MiB) %s\n", memory,
                kMemoryGateMiB, verdict(memory <= kMemoryGateMiB));
    // The whole process, with the controller's lists, the JSON answer and the fake server's
    // copies of it: shown, not gated.
    std::printf("process peak 5000 - 50:    %+.1f MiB\n", process);
    const bool ok = open <= kOpenGate && wheel <= kWheelGate && correct <= kCorrectGate &&
                    memory <= kMemoryGateMiB;
    return ok ? 0 : 1;
}
