// Streams a large file from a loopback server to disk through FileDownloadService and compares
// its throughput with reading and discarding the same response through a bare
// QNetworkAccessManager, interleaved in one process. Prints the ratio (goal: at least 0.9) and
// the growth of the peak resident memory during a download (goal: under 32 MiB for any size).
//
//   bench_download [--mib N (256)] [--rounds N (6)] [--dir FOLDER (a fresh temporary folder)]

#include "core/config/BackendConfig.h"
#include "core/files/FileDownloadService.h"
#include "core/files/FilePlatform.h"
#include "core/network/ApiClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace vorlane;

namespace {

// Runs the server and its clients in one process: a thread serves generated bytes over loopback
// while the main thread reads them through Qt event loops. Both readers return elapsed seconds and
// end the process on a failed or short transfer, so the statistics hold complete transfers. The
// main function first measures memory with one small and one full-size download, because the peak
// counter it reads does not fall again. It then times four readers per round and divides their
// times within that round, which gives the ratios whose medians it prints.
constexpr qint64 kMiB = 1024 * 1024;

// Serves `size` bytes of a repeated 1 MiB pattern from memory on 127.0.0.1.
class BlobServer {
public:
    // The pattern is the letters a to z repeated, starting again with 'a' at each MiB. Serving
    // from it keeps the server's share of this process's memory small whatever `size` is.
    explicit BlobServer(qint64 size) : m_size(size), m_pattern(std::size_t(kMiB), '\0') {
        for (std::size_t i = 0; i < m_pattern.size(); ++i) m_pattern[i] = char('a' + i % 26);
        m_server.Get("/blob.bin", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                std::size_t(m_size), "application/octet-stream",
                [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    // The library calls the provider again with a higher offset until the whole
                    // length is sent, so one call may write less than `length`. Each write stops
                    // at the pattern's end: offset 1,572,864 gives `at` 524,288, and at most
                    // 524,288 bytes follow.
                    const std::size_t at = offset % m_pattern.size();
                    const std::size_t n = std::min(length, m_pattern.size() - at);
                    return sink.write(m_pattern.data() + at, n);
                });
        });
        // Binding comes before the thread starts, so the port the system chose is known when the
        // constructor returns.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // The constructor then waits until the server runs, so that a request made right
        // afterwards is accepted and the destructor's stop() reaches a running server.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~BlobServer() {
        // Stopping makes listen_after_bind() return, which lets join() finish. The join must come
        // before the members go: the thread uses m_server, and destroying a joinable std::thread
        // ends the process.
        m_server.stop();
        m_thread.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/blob.bin").arg(m_port); }
    int port() const { return m_port; }

private:
    qint64 m_size;
    std::string m_pattern;
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

// Gives the service one folder for both downloads and temporary files, and declines to open files
// or to pick a save location, so that no step waits for a user.
class BenchPlatform : public FilePlatform {
public:
    explicit BenchPlatform(QString dir) : m_dir(std::move(dir)) {}
    std::optional<QString> downloadsDirectory() override { return m_dir; }
    QString temporaryDirectory() override { return m_dir; }
    bool openWithSystem(const QString&) override { return false; }
    QCoro::Task<std::optional<QString>> pickSaveLocation(QString) override {
        co_return std::nullopt;
    }

private:
    QString m_dir;
};

// A field of /proc/self/status in KiB ("VmHWM", "VmRSS").
qint64 statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    // The colon makes the match exact, and rfind at position 0 accepts it only at the start of a
    // line.
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line)) {
        // stoll skips the blanks before the number and stops at the unit: "VmHWM:   51200 kB"
        // gives 51200.
        if (line.rfind(prefix, 0) == 0) return std::stoll(line.substr(prefix.size()));
    }
    // Reached when the field is absent or the file cannot be read.
    return -1;
}

double seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

// Reads the whole response with a plain QNetworkAccessManager and drops it, or writes it to
// `writeTo`; `bufferLimit` bounds the reply's read buffer as the service's request pipeline does
// (0: Qt's default, no bound).
double plainRead(QNetworkAccessManager& nam, const QString& url, qint64 expected,
                 qint64 bufferLimit, const QString& writeTo = QString()) {
    QFile out(writeTo);
    // Without a path `out` stays closed, which `take` checks before writing. Unbuffered sends each
    // chunk to the system without a copy in QFile's own buffer.
    if (!writeTo.isEmpty() && !out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) std::exit(1);
    QNetworkRequest request{QUrl(url)};
    // Rules out a compressed response, so the bytes counted are the bytes of the file and no time
    // goes into unpacking.
    request.setRawHeader("Accept-Encoding", "identity");
    QElapsedTimer timer;
    timer.start();
    QNetworkReply* reply = nam.get(request);
    reply->setReadBufferSize(bufferLimit);
    qint64 received = 0;
    QEventLoop loop;
    auto take = [&] {
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (out.isOpen()) out.write(chunk);
    };
    QObject::connect(reply, &QNetworkReply::readyRead, take);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Collects what was still in the reply when it finished; without it the count could fall short
    // of `expected`.
    take();
    out.close();
    if (!writeTo.isEmpty()) QFile::remove(writeTo);
    const double elapsed = seconds(timer);
    if (reply->error() != QNetworkReply::NoError || received != expected) {
        std::fprintf(stderr, "plain read failed: %s (%lld bytes)\n",
                     qPrintable(reply->errorString()), static_cast<long long>(received));
        std::exit(1);
    }
    // The caller owns the reply. Without this, each one would stay with the manager until the end
    // of the run.
    reply->deleteLater();
    return elapsed;
}

// Carries the coroutine's outcome to a caller that waits in an event loop: it sets either `file`
// or `error`, then quits the loop. `url` is taken by value so that the coroutine holds its own
// copy while suspended; the pointers must stay valid until it ends.
QCoro::Task<> runDownload(const FileDownloadService& service, QString url, QString* file,
                          std::exception_ptr* error, QEventLoop* loop) {
    try {
        const DownloadedFile result = co_await service.download(url);
        *file = result.file;
    } catch (...) {
        *error = std::current_exception();
    }
    loop->quit();
}

// Downloads the file through the service and deletes it; returns the seconds taken.
double serviceDownload(const FileDownloadService& service, const QString& url, qint64 expected) {
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    QString file;
    std::exception_ptr error;
    auto task = runDownload(service, url, &file, &error, &loop);
    // The coroutine may have ended before this line. Its quit() would then have come before exec()
    // and been lost, and the loop would wait forever, so it is entered only while neither result
    // is set.
    if (file.isEmpty() && !error) loop.exec();
    const double elapsed = seconds(timer);
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "download failed: %s\n", e.what());
        }
        std::exit(1);
    }
    if (QFileInfo(file).size() != expected) {
        std::fprintf(stderr, "download wrote %lld bytes\n",
                     static_cast<long long>(QFileInfo(file).size()));
        std::exit(1);
    }
    QFile::remove(file);
    return elapsed;
}

// Sorts its own copy, so the caller's order stays. `v` must not be empty. With six values it
// averages the third and fourth.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    qint64 mib = 256;
    int rounds = 6;
    QString dir;
    const QStringList args = app.arguments();
    // Stops one short of the end because each option takes a value: an option in last place is
    // ignored, as are unknown words.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == u"--mib")
            mib = args[++i].toLongLong();
        else if (args[i] == u"--rounds")
            rounds = args[++i].toInt();
        else if (args[i] == u"--dir")
            dir = args[++i];
    }
    const qint64 size = mib * kMiB;
    // With --dir the files go into a new subfolder, so the automatic removal at exit leaves the
    // given folder in place.
    QTemporaryDir temporary(dir.isEmpty() ? QDir::tempPath() + "/bench_download-XXXXXX"
                                          : dir + "/bench_download-XXXXXX");
    if (!temporary.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }

    // Declared before the clients, so it is destroyed after them.
    BlobServer server(size);
    BackendConfig config;
    config.apiBaseUrl = QStringLiteral("http://127.0.0.1:%1/api").arg(server.port());
    config.oauthClientId = QStringLiteral("bench");
    ApiClient client(config, nullptr);
    FileDownloadService service(&client, std::make_shared<BenchPlatform>(temporary.path()));
    QNetworkAccessManager plain;

    std::printf(
        "bench_download: %lld MiB from 127.0.0.1 into %s, %d rounds\n"
        "  rounds list MiB/s of: plain read discarded (1 MiB buffer, Qt's default buffer), "
        "plain read written to disk, the service's download\n",
        static_cast<long long>(mib), qPrintable(temporary.path()), rounds);

    // Memory first, before the plain reads have grown the heap: a small download loads the code
    // and the buffers, then one full-size download is measured against the resident size.
    {
        // A server of its own, since each one has a fixed size; it is gone before the resident
        // size is read.
        BlobServer small(8 * kMiB);
        serviceDownload(service, small.url(), 8 * kMiB);
    }
    const qint64 rssBefore = statusKiB("VmRSS");
    const double first = serviceDownload(service, server.url(), size);
    // VmHWM is the peak of the whole process so far, so it must be read before the other readers
    // can raise it. With 40,960 KiB resident before and a peak of 61,440, the growth is 20 MiB.
    const qint64 peakAfterFirst = statusKiB("VmHWM");
    std::printf(
        "  first download: %.0f MiB/s, resident %.1f MiB before, peak %.1f MiB, "
        "growth %.1f MiB\n",
        double(mib) / first, double(rssBefore) / 1024, double(peakAfterFirst) / 1024,
        double(peakAfterFirst - rssBefore) / 1024);
    const qint64 peakGrowth = peakAfterFirst - rssBefore;

    // Throughput: the readers interleaved, each round in another order.
    const QString plainFile = QDir(temporary.path()).filePath(QStringLiteral("plain.bin"));
    // An untimed pass, so that the first round does not pay for this manager's first use.
    plainRead(plain, server.url(), size, kMiB);
    // The values index `names`, `times` and `ratios`, so a new reader goes before kReaders and
    // needs its name at the same position.
    enum Reader { Bounded, Unbounded, ToDisk, Service, kReaders };
    const char* names[kReaders] = {
        "plain read, 1 MiB buffer, discarded", "plain read, Qt's default buffer, discarded",
        "plain read, 1 MiB buffer, written to disk", "FileDownloadService::download"};
    std::vector<double> times[kReaders];
    std::vector<double> ratios[kReaders];
    for (int r = 0; r < rounds; ++r) {
        double t[kReaders] = {};
        for (int k = 0; k < kReaders; ++k) {
            // Rotates the start: round 0 runs 0, 1, 2, 3 and round 1 runs 1, 2, 3, 0. Over four
            // rounds each reader takes each place once.
            const Reader reader = Reader((k + r) % kReaders);
            switch (reader) {
                case Bounded:
                    t[reader] = plainRead(plain, server.url(), size, kMiB);
                    break;
                case Unbounded:
                    t[reader] = plainRead(plain, server.url(), size, 0);
                    break;
                case ToDisk:
                    t[reader] = plainRead(plain, server.url(), size, kMiB, plainFile);
                    break;
                default:
                    t[reader] = serviceDownload(service, server.url(), size);
                    break;
            }
            times[reader].push_back(t[reader]);
        }
        std::printf("  round %d:", r + 1);
        for (int k = 0; k < kReaders; ++k) {
            // Needs the whole round finished, as the service may run at any place in it. The sizes
            // are equal, so the inverse ratio of times is the ratio of throughputs: 2.0 s plain
            // against 2.5 s for the service gives 0.8.
            ratios[k].push_back(t[k] / t[Service]);
            std::printf(" %.0f", double(mib) / t[k]);
        }
        std::printf(" MiB/s\n");
    }
    std::printf("median throughput, and the download's as a ratio to it:\n");
    for (int k = 0; k < kReaders; ++k) {
        std::printf("  %-44s %6.0f MiB/s", names[k], double(mib) / median(times[k]));
        // The median of the per-round ratios, not the ratio of the two medians, so a slow spell
        // that covers a whole round largely cancels out.
        if (k != Service) std::printf("   ratio %.3f", median(ratios[k]));
        std::printf("\n");
    }
    std::printf("throughput ratio, download : plain read discarded  %.3f   (goal >= 0.9)\n",
                median(ratios[Bounded]));
    std::printf("peak memory growth during a download  %.1f MiB   (goal < 32 MiB)\n",
                double(peakGrowth) / 1024);
    std::printf(
        "process peak (VmHWM): %.1f MiB after the first download, %.1f MiB at the end "
        "(an unbounded plain read buffers what the loop has not read yet)\n",
        double(peakAfterFirst) / 1024, double(statusKiB("VmHWM")) / 1024);
    // Zero means the run completed; the goals are only printed and do not affect the exit status.
    return 0;
}
