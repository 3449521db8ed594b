// Peak heap growth of a slide generation with five picked documents (40 MiB each by default),
// from the call until the deck is known, against the documents' total; and the heap held during
// the deck polls (the peak from the first wait for a status to the deck) against the start. The
// backend runs in a child process that reads and drops every body, so only the program's own copies
// are counted. Exits 1 above 1.3x or 8 MiB.
#include "../HeapCounter.h"
#include "core/async/Spawn.h"
#include "core/network/BackendServices.h"
#include "features/ppt/application/PptController.h"
#include "features/ppt/data/ApiPptRepository.h"
#include "support/ManualTimerSource.h"
#include "support/MemoryTokenPersistence.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QTest>

#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

using namespace vorlane;
using namespace vorlane::test;

namespace {

constexpr int kPolls = 6;

double mib(std::int64_t bytes) { return double(bytes) / (1024.0 * 1024.0); }

void answer(httplib::Response& res, const std::string& data) {
    res.status = 200;
    res.set_content("{\"code\":0,\"data\":" + data + "}", "application/json");
}

// The backend: reads and drops bodies; the deck is ready at the last poll. Writes its port to
// `portPipe` once it is bound.
[[noreturn]] void serve(int portPipe) {
    httplib::Server server;
    auto drain = [](const httplib::ContentReader& reader, const httplib::Request& req) {
        if (req.is_multipart_form_data()) {
            reader([](const httplib::MultipartFormData&) { return true; },
                   [](const char*, size_t) { return true; });
        } else {
            reader([](const char*, size_t) { return true; });
        }
    };
    int uploads = 0;
    int polls = 0;
    server.Post("/api/admin/sys-file/upload/url",
                [&](const httplib::Request& req, httplib::Response& res,
                    const httplib::ContentReader& reader) {
                    drain(reader, req);
                    answer(res, "\"https://files.example/" + std::to_string(++uploads) + "\"");
                });
    server.Post("/api/admin/ppt/docmee/outline",
                [&](const httplib::Request& req, httplib::Response& res,
                    const httplib::ContentReader& reader) {
                    drain(reader, req);
                    answer(res, R"({"taskId":"t1","markdown":"# 大纲"})");
                });
    server.Post("/api/admin/completions/ppt",
                [&](const httplib::Request& req, httplib::Response& res,
                    const httplib::ContentReader& reader) {
                    drain(reader, req);
                    polls = 0;  // each deck is polled from the start
                    answer(res, R"({"taskId":"t1","status":"RUNNING"})");
                });
    server.Get("/api/admin/ppt/docmee/status",
               [&](const httplib::Request&, httplib::Response& res) {
                   answer(res, ++polls < kPolls
                                   ? R"({"status":"RUNNING"})"
                                   : R"({"status":"SUCCESS","pptUrl":"https://d.example/a.pptx"})");
               });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (write(portPipe, &port, sizeof port) != sizeof port) _exit(3);
    close(portPipe);
    server.listen_after_bind();
    _exit(0);
}

QByteArray document(qsizetype size, int seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    std::uint64_t x = 0x9e3779b97f4a7c15ULL + std::uint64_t(seed);
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        bytes[i] = char(x);
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    qsizetype documentMib = 40;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--mib") == 0) documentMib = std::atoll(argv[i + 1]);
    int ports[2];
    if (pipe(ports) != 0) return 2;
    const pid_t child = fork();
    if (child == 0) {
        close(ports[0]);
        serve(ports[1]);
    }
    close(ports[1]);
    int port = 0;
    if (read(ports[0], &port, sizeof port) != sizeof port || port <= 0) return 2;
    close(ports[0]);

    QCoreApplication app(argc, argv);
    ManualTimerSource timers;
    BackendConfig config;
    config.apiBaseUrl = QStringLiteral("http://127.0.0.1:%1/api/admin").arg(port);
    config.oauthClientId = QStringLiteral("vorlane-client");
    config.requestTimeout = std::chrono::seconds(120);
    BackendServices services(config, std::make_unique<MemoryTokenPersistence>());
    awaitTask(services.tokenStore().replace(QStringLiteral("bench-token")));
    PptController controller(
        std::make_shared<ApiPptRepository>(&services.ppt(), &services.files(), &services.chat()));

    // A first run with small documents: the network's own start-up is not the run's.
    {
        PptGenerateRequest warm;
        warm.prompt = QStringLiteral("预热");
        warm.fileBytes << QByteArray(1024, 'x');
        spawn(controller.generate(std::move(warm)));
        (void)QTest::qWaitFor(
            [&] {
                if (!controller.running()) return true;
                if (timers.pendingCount() > 0) timers.advance(timers.nextDueInMs());
                return false;
            },
            60000);
        controller.showEditor();
    }

    const qsizetype size = documentMib * 1024 * 1024;
    PptGenerateRequest request;
    request.prompt = QStringLiteral("季度复盘");
    request.audience = request.scene = QStringLiteral("智能决策");
    request.language = QStringLiteral("简体中文");
    const std::int64_t total = 5 * std::int64_t(size);
    for (int i = 0; i < 5; ++i) {
        request.fileBytes << document(size, i);
        request.fileNames << QStringLiteral("doc-%1.pdf").arg(i);
    }

    // The documents are the caller's until the call; what the run adds on top is measured.
    const std::int64_t start = bench::resetHeapPeak();
    spawn(controller.generate(std::move(request)));
    // The poll phase starts at the first wait before a status request: from then on the
    // allocator's peak is the phase's own, and each poll is sampled as well.
    const std::int64_t base = start - total;
    std::int64_t runPeak = 0;
    std::int64_t pollPeak = 0;
    std::int64_t pollSampled = 0;
    int polls = 0;
    const bool ended = QTest::qWaitFor(
        [&] {
            if (!controller.running()) return true;
            if (timers.pendingCount() > 0) {
                if (polls == 0) {
                    runPeak = bench::heapPeak();
                    bench::resetHeapPeak();
                }
                pollSampled = std::max(pollSampled, bench::heapNow() - base);
                ++polls;
                timers.advance(timers.nextDueInMs());
            }
            return false;
        },
        300000);
    if (polls > 0) pollPeak = bench::heapPeak() - base;
    const std::int64_t growth = std::max(runPeak, bench::heapPeak()) - base;
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    if (!ended || controller.phase() != PptPhase::completed) {
        std::fprintf(stderr, "the generation did not complete (phase %d)\n",
                     int(controller.phase()));
        return 2;
    }
    const double ratio = double(growth) / double(total);
    std::printf("documents: 5 x %lld MiB = %.1f MiB\n", static_cast<long long>(documentMib),
                mib(total));
    std::printf("peak growth over the run (documents included): %.1f MiB, ratio %.3f (limit 1.3)\n",
                mib(growth), ratio);
    std::printf(
        "during the %d deck polls: peak %.2f MiB above the start (limit 8), at most "
        "%.2f MiB held at a poll\n",
        polls, mib(pollPeak), mib(pollSampled));
    return ratio > 1.3 || polls == 0 || pollPeak > 8 * 1024 * 1024 ? 1 : 0;
}
