// Starts the program as main() does (runProgram, with its video set-up) for a user whose sign-in
// is kept, against the stand-in backend, and a bare Qt window with one label, interleaved, on a
// real X server, and compares:
// - the time from start to the first painted frame of the main window against the bare window's
//   (three batches of five starts each, the ratio of each batch's medians; goal: the best of the
//   three at most 1.30);
// - resident memory 6 s after start against the bare window's (goal: at most 20 MiB more) and
//   after visiting every page (goal: at most 85 MiB), the least of three starts each;
// - the OpenGL driver libraries mapped (/proc/PID/maps) in all of these (goal: none: nothing of
//   OpenGL loads before a clip plays).
// Without a display it runs itself again under xvfb-run. Exits 1 when a goal is missed.
// Run: bench_startup [--against PROGRAM]  (PROGRAM: the program built from the code before; it
// is started the same way, without a kept sign-in, and its memory and libraries 6 s after start
// are printed with "before:").
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int kBatches = 3;
constexpr int kStartsPerBatch = 5;
constexpr int kMemoryStarts = 3;
constexpr int kSettleMs = 6000;

// What /proc tells of a running process.
struct Sample {
    double rssMiB = 0;
    int sharedObjects = 0;
    QStringList glLibraries;  // OpenGL driver libraries mapped
};

Sample sample(qint64 pid) {
    Sample s;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                s.rssMiB = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (maps.open(QIODevice::ReadOnly)) {
        QSet<QString> objects;
        // Mesa's and the platform's OpenGL parts; the dispatch libraries that Qt links are not.
        static const char* const gl[] = {"libGLX_",         "libEGL_",        "_dri.so",
                                         "libLLVM",         "libglapi",       "libgallium",
                                         "glx-integration", "egl-integration"};
        for (const QByteArray& line : maps.readAll().split('\n')) {
            const int slash = line.indexOf('/');
            if (slash < 0 || !line.contains(".so")) continue;
            const QString path = QString::fromLocal8Bit(line.mid(slash));
            objects.insert(path);
        }
        s.sharedObjects = int(objects.size());
        for (const QString& path : objects) {
            const QString name = path.section(u'/', -1);
            for (const char* part : gl) {
                if (name.contains(QLatin1String(part))) {
                    s.glLibraries << name;
                    break;
                }
            }
        }
        s.glLibraries.sort();
    }
    return s;
}

// A started probe and its standard output, read line by line.
class Child {
public:
    Child(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_clock.start();
        m_process.start(program, arguments);
    }
    ~Child() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }
    bool started() { return m_process.waitForStarted(10000); }
    qint64 pid() const { return m_process.processId(); }
    double elapsedMs() const { return double(m_clock.nsecsElapsed()) / 1e6; }
    // The next line that starts with `word`; nullopt when none comes within `ms`.
    std::optional<QByteArray> waitFor(const QByteArray& word, int ms = 30000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (line.startsWith(word)) return line;
            }
            if (m_process.state() == QProcess::NotRunning) return std::nullopt;
            m_process.waitForReadyRead(100);
        }
        return std::nullopt;
    }
    void send(const QByteArray& line) {
        m_process.write(line + '\n');
        m_process.waitForBytesWritten(1000);
    }
    void waitUntil(int msSinceStart) {
        while (elapsedMs() < msSinceStart) QThread::msleep(20);
    }

private:
    QProcess m_process;
    QElapsedTimer m_clock;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int freePort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

bool listening(int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(200);
}

// The stand-in's token for its demonstration account, as a sign-in gets it.
QString signIn(const QString& api) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(api + QStringLiteral("/oauth2/token")));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply* reply = network.post(
        request, "grant_type=password&username=demo%40vorlane.local&password=vorlane-demo");
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    const int key = body.indexOf("\"access_token\"");
    if (key < 0) return {};
    const int open = body.indexOf('"', body.indexOf(':', key) + 1);
    const int close = body.indexOf('"', open + 1);
    return open < 0 || close < 0 ? QString()
                                 : QString::fromLatin1(body.mid(open + 1, close - open - 1));
}

QString libraries(const Sample& s) {
    return s.glLibraries.isEmpty() ? QStringLiteral("none") : s.glLibraries.join(u' ');
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        // A real X server: the same benchmark again under xvfb-run.
        QStringList again{QStringLiteral("-a"), QStringLiteral("-s"),
                          QStringLiteral("-screen 0 1440x900x24")};
        again << args;
        return QProcess::execute(QStringLiteral("xvfb-run"), again) == 0 ? 0 : 1;
    }
    QString against;
    for (int i = 1; i + 1 < args.size(); ++i)
        if (args[i] == u"--against") against = args[i + 1];

    const QString dir = QCoreApplication::applicationDirPath();
    const QString programProbe = dir + QStringLiteral("/bench_startup_probe_app");
    const QString bareProbe = dir + QStringLiteral("/bench_startup_probe_bare");
    const QString standinProgram = QDir(dir).filePath(QStringLiteral("../vorlane-standin"));

    // The stand-in on a port of its own.
    const int port = freePort();
    QProcess standin;
    standin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    standin.setStandardOutputFile(QProcess::nullDevice());
    standin.start(standinProgram, {QStringLiteral("--port"), QString::number(port)});
    if (!standin.waitForStarted(10000)) {
        std::fprintf(stderr, "the stand-in (%s) did not start\n", qPrintable(standinProgram));
        return 1;
    }
    const auto stopStandin = qScopeGuard([&standin] {
        standin.terminate();
        if (!standin.waitForFinished(5000)) standin.kill();
    });
    QElapsedTimer wait;
    wait.start();
    while (!listening(port) && wait.elapsed() < 10000) QThread::msleep(50);
    const QString api = QStringLiteral("http://127.0.0.1:%1/api/admin").arg(port);
    const QString token = signIn(api);
    if (token.isEmpty()) {
        std::fprintf(stderr, "the stand-in gave no token\n");
        return 1;
    }

    // Folders of this run only, a kept sign-in, the X server's platform.
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("VORLANE_PROBE_API"), api);
    env.insert(QStringLiteral("VORLANE_PROBE_TOKEN"), token);
    env.insert(QStringLiteral("VORLANE_PROBE_MARKER"), home.filePath(QStringLiteral("marker")));

    int failures = 0;
    const auto firstFrame = [&env](const QString& program, double& ms) {
        Child child(program, {}, env);
        if (!child.started() || !child.waitFor("painted")) return false;
        ms = child.elapsedMs();
        return true;
    };

    if (!against.isEmpty()) {
        Child before(against, {}, env);
        if (before.started()) {
            before.waitUntil(kSettleMs);
            const Sample s = sample(before.pid());
            std::printf(
                "before: %s 6 s after start: %.1f MiB resident, %d shared objects, "
                "OpenGL libraries: %s\n",
                qPrintable(against), s.rssMiB, s.sharedObjects, qPrintable(libraries(s)));
        }
    }

    // Start to first frame: one start of each first, so both start with warm file caches.
    double ignored = 0;
    if (!firstFrame(bareProbe, ignored) || !firstFrame(programProbe, ignored)) {
        std::fprintf(stderr, "a probe did not report its first frame\n");
        return 1;
    }
    std::vector<double> ratios;
    for (int batch = 0; batch < kBatches; ++batch) {
        std::vector<double> appMs, bareMs;
        for (int i = 0; i < kStartsPerBatch; ++i) {
            double a = 0, b = 0;
            if (!firstFrame(programProbe, a) || !firstFrame(bareProbe, b)) {
                std::fprintf(stderr, "a probe did not report its first frame\n");
                return 1;
            }
            appMs.push_back(a);
            bareMs.push_back(b);
        }
        ratios.push_back(median(appMs) / median(bareMs));
        std::printf(
            "start to first frame, batch %d (median of %d): program %.1f ms, bare window "
            "%.1f ms, ratio %.2f\n",
            batch + 1, kStartsPerBatch, median(appMs), median(bareMs), ratios.back());
        std::fflush(stdout);
    }
    const double bestRatio = *std::min_element(ratios.begin(), ratios.end());
    std::printf("start to first frame: best ratio %.2f (goal <= 1.30)\n", bestRatio);
    if (bestRatio > 1.30) ++failures;

    // Memory 6 s after start, and after every page.
    double app6 = 1e9, bare6 = 1e9, pages = 1e9;
    QStringList gl;
    int appObjects = 0, bareObjects = 0;
    for (int i = 0; i < kMemoryStarts; ++i) {
        {
            Child child(programProbe, {QStringLiteral("--stay")}, env);
            if (!child.started() || !child.waitFor("painted")) {
                std::fprintf(stderr, "the program did not report its first frame\n");
                return 1;
            }
            child.waitUntil(kSettleMs);
            const Sample started = sample(child.pid());
            child.send("pages");
            if (!child.waitFor("visited")) {
                std::fprintf(stderr, "the program did not visit its pages\n");
                return 1;
            }
            const Sample visited = sample(child.pid());
            app6 = std::min(app6, started.rssMiB);
            pages = std::min(pages, visited.rssMiB);
            appObjects = started.sharedObjects;
            gl << started.glLibraries << visited.glLibraries;
            std::printf(
                "program: %.1f MiB 6 s after start (%d shared objects), %.1f MiB after "
                "every page (%d), OpenGL libraries: %s\n",
                started.rssMiB, started.sharedObjects, visited.rssMiB, visited.sharedObjects,
                qPrintable(libraries(visited)));
        }
        {
            Child child(bareProbe, {QStringLiteral("--stay")}, env);
            if (!child.started() || !child.waitFor("painted")) {
                std::fprintf(stderr, "the bare window did not report its first frame\n");
                return 1;
            }
            child.waitUntil(kSettleMs);
            const Sample started = sample(child.pid());
            bare6 = std::min(bare6, started.rssMiB);
            bareObjects = started.sharedObjects;
        }
        std::fflush(stdout);
    }
    gl.removeDuplicates();
    std::printf(
        "resident 6 s after start (least of %d): program %.1f MiB, bare window %.1f MiB, "
        "difference %.1f MiB (goal <= 20); shared objects %d against %d\n",
        kMemoryStarts, app6, bare6, app6 - bare6, appObjects, bareObjects);
    std::printf("resident after every page (least of %d): %.1f MiB (goal <= 85)\n", kMemoryStarts,
                pages);
    std::printf("OpenGL libraries mapped before any clip: %s (goal: none)\n",
                gl.isEmpty() ? "none" : qPrintable(gl.join(u' ')));
    if (app6 - bare6 > 20 || pages > 85 || !gl.isEmpty()) ++failures;
    return failures == 0 ? 0 : 1;
}
