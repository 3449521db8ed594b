// Starts the program (up to the sign-in page's first painted frame) and a bare Qt window with one
// label, interleaved, and compares their start times and peak memory.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Run {
    double ms = 0;
    long peakKiB = 0;
};

bool start(const QString& program, Run& run) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    p.start(program, {});
    if (!p.waitForStarted(10000)) return false;
    QByteArray out;
    while (!out.contains('\n')) {
        if (!p.waitForReadyRead(20000)) return false;
        out += p.readAllStandardOutput();
    }
    run.ms = double(clock.nsecsElapsed()) / 1e6;
    const QList<QByteArray> parts = out.trimmed().split(' ');
    run.peakKiB = parts.size() == 2 ? parts[1].toLong() : -1;
    p.waitForFinished(10000);
    return parts.value(0) == "painted";
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath();
    const QString programProbe = dir + QStringLiteral("/bench_startup_probe_app");
    const QString bareProbe = dir + QStringLiteral("/bench_startup_probe_bare");
    constexpr int kRounds = 15;
    std::vector<double> appMs, bareMs;
    long appPeak = 0, barePeak = 0;
    // One round of each first, so both start with warm file caches.
    Run warm;
    if (!start(bareProbe, warm) || !start(programProbe, warm)) {
        std::fprintf(stderr, "a probe did not report its first frame\n");
        return 1;
    }
    for (int i = 0; i < kRounds; ++i) {
        Run a, b;
        if (!start(programProbe, a) || !start(bareProbe, b)) {
            std::fprintf(stderr, "a probe did not report its first frame\n");
            return 1;
        }
        appMs.push_back(a.ms);
        bareMs.push_back(b.ms);
        appPeak = std::max(appPeak, a.peakKiB);
        barePeak = std::max(barePeak, b.peakKiB);
    }
    const double a = median(appMs), b = median(bareMs);
    std::printf(
        "start to first frame (median of %d): program %.1f ms, bare window %.1f ms, "
        "ratio %.2f (goal <= 1.30)\n",
        kRounds, a, b, a / b);
    std::printf(
        "peak memory: program %.1f MiB, bare window %.1f MiB, difference %.1f MiB "
        "(goal <= 25)\n",
        appPeak / 1024.0, barePeak / 1024.0, (appPeak - barePeak) / 1024.0);
    return 0;
}
