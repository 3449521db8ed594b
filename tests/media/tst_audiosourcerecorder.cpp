/*
 * Checks that the recorder writes exactly what a microphone delivers, using a private PulseAudio
 * server whose microphones are named pipes. A test generates samples, writes them to a WAV file,
 * lets sox push them into the pipe, and then looks for the same bytes in the recording. The server
 * is started by the first test that needs it; its outcome is kept for the later ones, and the
 * environment variables that lead clients to it have to be set before Qt Multimedia connects. Two
 * cases with an absent or mute server run in a child process: the same executable, started with a
 * flag, reports through its exit code and printed lines.
 */
#include "core/errors/VorlaneError.h"
#include "media/AudioSourceRecorder.h"
#include "media/VoiceInput.h"
#include "media/WavFile.h"
#include "support/ManualTimerSource.h"
#include "support/TestUtil.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QMediaDevices>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/prctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>

using namespace vorlane;

namespace {

// Samples per second of the generated WAV files. The pipe sources and the sox calls spell the same
// rate as the text 16000, so a change here has to be made there too.
constexpr int kRate = 16000;
// Flags that make main() play the child instead of running the tests. The parent passes them to
// its own executable; the second one is followed by the socket path.
const char* const kChildFlag = "--start-without-server";
const char* const kSilentChildFlag = "--start-with-silent-server";

// 0.4 s of pseudo-random samples: no stretch of silence or of a repeated value, so finding
// it in a recording proves the samples arrived unchanged and in order.
QByteArray knownSamples(quint32 seed) {
    QByteArray bytes;
    // 16000 * 2 / 5 gives 6400 samples, which are 12800 bytes at two bytes each.
    for (int i = 0; i < kRate * 2 / 5; ++i) {
        // The unsigned 32-bit product wraps by definition, so a seed yields the same bytes on each
        // run. Tests use different seeds so that one clip can't be mistaken for another.
        seed = seed * 1664525u + 1013904223u;
        // Takes bits 16 to 30, as the low bits of such a generator repeat quickly, and shifts the
        // range to -16384..16383. Seed 1 becomes 1015568748; its upper half is 15496, so the first
        // sample is -888, stored as the bytes 88 FC.
        const qint16 v = qint16(int((seed >> 16) & 0x7fff) - 0x4000);
        char le[2];
        qToLittleEndian<qint16>(v, le);
        bytes.append(le, 2);
    }
    return bytes;
}

// A file that can't be opened reads as empty, so the polling checks simply try again instead of
// failing.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether `samples` occur in the PCM data after the 44-byte header, sample-aligned.
bool containsSamples(const QByteArray& wav, const QByteArray& samples) {
    // A file still shorter than its header leaves nothing to search, and the result is false.
    const QByteArray data = wav.mid(44);
    for (qsizetype at = data.indexOf(samples); at >= 0; at = data.indexOf(samples, at + 1)) {
        // A match at an odd offset, say byte 7, begins in the middle of a 16-bit sample and is a
        // coincidence of bytes. The search then goes on from byte 8, so overlapping matches are
        // not missed.
        if (at % 2 == 0) return true;
    }
    return false;
}

// Blocks until the program ends, for at most ten seconds, and returns its output and error text as
// one trimmed string. The trimming matters to callers that compare the text or pass it on, such as
// the module number printed by pactl.
QString run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
    }
    // A program that crashed or was killed after the time limit has no meaningful exit code, so it
    // is reported as -1 and can't pass for success.
    if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAll()).trimmed();
}

// The child: with no sound server the program's recorder refuses to start, leaves no file, and
// the voice input shows the start failure.
int startWithoutServer(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("direct.wav"));
    {
        // The inner scope destroys this recorder before the voice input below is tried, so the two
        // checks don't overlap.
        AudioSourceRecorder recorder;
        const std::exception_ptr failure =
            test::failureOf(recorder.start(voiceRecordingConfig, path));
        if (!failure) {
            std::puts("started without a sound server");
            return 1;
        }
        std::printf("start failed: %s\n", qPrintable(test::describe(failure)));
        if (QFileInfo::exists(path) || recorder.isRecording()) {
            std::puts("left a file or a recording behind");
            return 1;
        }
        // After a failed start there is nothing to stop, so the result has to be empty rather than
        // the path that was asked for.
        if (test::awaitTask(recorder.stop())) {
            std::puts("stop named a file");
            return 1;
        }
    }
    QStringList messages;
    VoiceInput::Options options;
    options.filePrefix = QStringLiteral("voice_");
    options.showMessage = [&messages](const QString& m) { messages.append(m); };
    // The voice input picks its own file name, so it gets the temporary folder and the whole
    // folder is checked for leftovers afterwards.
    options.folder = [&dir] { return dir.path(); };
    VoiceInput voice(std::move(options));
    test::awaitTask(voice.startVoice());
    const QStringList left = QDir(dir.path()).entryList(QDir::Files);
    std::printf("messages: %s\n", qPrintable(messages.join(QLatin1Char('|'))));
    // Requires exactly one message with this text, a return to idle and an empty folder. A second
    // message or a different wording fails the child as well.
    if (messages != QStringList{QStringLiteral("录音启动失败，请稍后重试")} ||
        voice.state() != VoiceInput::State::Idle || !left.isEmpty()) {
        std::puts("the voice input did not fail its start cleanly");
        return 1;
    }
    std::puts("clean failure");
    return 0;
}

// The child: the sound server at `socket` takes the connection and never answers. The start
// waits for it without holding up the event loop, which goes on serving meanwhile (here: the
// server's own side of the connection); once the time limit passes (the test moves the clock)
// and the server has gone, the start fails as without a server.
int startWithSilentServer(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Created before the recorder and therefore destroyed after it. The time limit of the start
    // moves with advance(), not with the real waits below.
    test::ManualTimerSource timers;
    const QString socket = QFile::decodeName(argv[2]);
    QLocalServer server;
    if (!server.listen(socket)) {
        std::printf("cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    int connections = 0;
    QObject::connect(&server, &QLocalServer::newConnection, [&server, &connections] {
        while (server.nextPendingConnection()) ++connections;  // kept open, never answered
    });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("silent.wav"));
    AudioSourceRecorder recorder;
    // The task is kept instead of awaited, so the code can look at the recorder while the start is
    // still pending.
    QCoro::Task<> start = recorder.start(voiceRecordingConfig, path);
    if (start.isReady()) {
        std::puts("the start waited for the server before it returned");
        return 1;
    }
    // The counter can rise only when the event loop delivers newConnection, so this shows both
    // that the client connected and that the loop was free to run.
    if (!QTest::qWaitFor([&connections] { return connections > 0; }, 5000)) {
        std::puts("the event loop did not run while the start waited");
        return 1;
    }
    // Real time passes here but the manual clock stands still, so a start that ends now did not
    // wait for the server's answer or the time limit.
    QTest::qWait(100);
    if (start.isReady() || recorder.isRecording()) {
        std::puts("the start did not wait for the server's answer");
        return 1;
    }
    // A second start meanwhile is refused.
    if (!test::failureOf(recorder.start(voiceRecordingConfig, dir.filePath("second.wav")))) {
        std::puts("a second start ran beside the first");
        return 1;
    }
    // The listener and its socket file go before the clock moves, so that a new connection attempt
    // made after the time limit finds nobody there.
    server.close();
    QFile::remove(socket);
    timers.advance(500);
    // The task can't be copied, so it is moved into the helper, which waits for it and hands back
    // the exception, or null if the start succeeded.
    const std::exception_ptr failure = test::failureOf(std::move(start));
    if (!failure) {
        std::puts("started without a sound server");
        return 1;
    }
    std::printf("start failed: %s\n", qPrintable(test::describe(failure)));
    if (QFileInfo::exists(path) || recorder.isRecording()) {
        std::puts("left a file or a recording behind");
        return 1;
    }
    std::puts("clean failure");
    return 0;
}

// Asks for the device list anew on each call, so it can be polled. The id compared is the source
// name given to the server, for example "headset".
bool hasInput(const QByteArray& id) {
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    return std::any_of(inputs.begin(), inputs.end(),
                       [&id](const QAudioDevice& device) { return device.id() == id; });
}

// A client configuration that never starts a server by itself.
QString writeClientConfig(const QString& folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("client.conf"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write("autospawn = no\n");
    return path;
}

}  // namespace

// Skips only when pulseaudio is not installed; any other trouble with the server fails.
#define REQUIRE_SERVER()                                                 \
    do {                                                                 \
        QString problem;                                                 \
        if (!ensureServer(&problem)) {                                   \
            if (problem.isEmpty()) QSKIP("pulseaudio is not installed"); \
            QFAIL(qPrintable(problem));                                  \
        }                                                                \
    } while (false)

// Qt Test runs the private slots in the order they are declared. The tests share one server and
// one folder, so each recording needs a file name of its own.
class TestAudioSourceRecorder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void recordsKnownSamples();
    void suspendedSourceWritesNothing();
    void refusesAnExistingFile();
    void noSoundServerFailsTheStart();
    void silentSoundServerDoesNotBlock();
    void recordsFromTheChosenDefaultInput();

private:
    // False when the server cannot run: `problem` says why, empty when pulseaudio is missing.
    bool ensureServer(QString* problem);
    // Does the work of ensureServer() without remembering the outcome. Returning false with
    // `problem` untouched is the sign for a missing pulseaudio; other failures have to set a text,
    // or the test would be skipped instead of failed.
    bool startServer(QString* problem);

    // Holds the server's socket, the pipes and the recordings. It is declared before the server
    // process, so the process object is destroyed first and the folder is removed after it.
    QTemporaryDir m_runtime;
    QProcess m_server;
    // The pipe behind the default microphone; what is written here is what the recorder hears.
    QString m_fifo;
    QString m_pactl;
    QString m_sox;
    // Set before the first attempt, whatever its outcome. Without it, a server that can't start
    // would be tried again, with all its waiting, by each test that needs it.
    bool m_serverTried = false;
    bool m_haveServer = false;
    QString m_serverProblem;
};

void TestAudioSourceRecorder::initTestCase() {
    QVERIFY(m_runtime.isValid());
    // Leaves access to the owner alone (0700), because this folder becomes the runtime folder of
    // the server and its clients.
    QVERIFY(QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner |
                                                        QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner));
}

void TestAudioSourceRecorder::cleanupTestCase() {
    // A server that was skipped or never started is left alone. Otherwise it gets three seconds to
    // end by itself before it is killed.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(3000)) {
            m_server.kill();
            m_server.waitForFinished(3000);
        }
    }
}

// Starts the private server (once): its own runtime folder and socket, a pipe source as the
// default input. The program's client is pointed at it before Qt Multimedia first looks.
bool TestAudioSourceRecorder::ensureServer(QString* problem) {
    // Later callers get the stored result and the stored reason, so they skip or fail in the same
    // way as the first.
    if (m_serverTried) {
        *problem = m_serverProblem;
        return m_haveServer;
    }
    m_serverTried = true;
    m_haveServer = startServer(&m_serverProblem);
    *problem = m_serverProblem;
    return m_haveServer;
}

bool TestAudioSourceRecorder::startServer(QString* problem) {
    const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    // `problem` stays empty here on purpose: the macro reads that as a reason to skip.
    if (pulseaudio.isEmpty()) return false;
    m_pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    m_sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    if (m_pactl.isEmpty() || m_sox.isEmpty()) {
        *problem = QStringLiteral("pulseaudio is installed, but pactl or sox is missing");
        return false;
    }
    const QString dir = m_runtime.path();
    const QString socket = QDir(dir).filePath(QStringLiteral("native"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The runtime and home folders are redirected and the session bus is removed, so the server
    // stays apart from the user's own sound server, settings and desktop session.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
    env.insert(QStringLiteral("HOME"), dir);
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir);
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_server.setProcessEnvironment(env);
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server ends with this process, also when it crashes.
    m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // With -n no default script is loaded, so the server has just the modules named by this test.
    // It stays in the foreground so that QProcess owns it, doesn't exit when idle, and accepts
    // clients without a cookie.
    m_server.start(pulseaudio,
                   {QStringLiteral("--daemonize=no"), QStringLiteral("-n"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm=yes"),
                    QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-level=error"),
                    QStringLiteral("--load=module-native-protocol-unix socket=") + socket +
                        QStringLiteral(" auth-anonymous=1")});
    // This says that the program was launched, not that its socket is ready; the loop further down
    // waits for that.
    if (!m_server.waitForStarted(5000)) {
        *problem = QStringLiteral("pulseaudio did not start");
        return false;
    }

    // Changes the environment of this process, which pactl and later child processes inherit. It
    // has to happen before a recorder or a device query makes Qt Multimedia connect.
    qputenv("PULSE_SERVER", QByteArray("unix:") + QFile::encodeName(socket));
    qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(writeClientConfig(dir)));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir));
    int rc = -1;
    // Up to 100 attempts with 50 ms between them give the server about five seconds, plus the time
    // pactl itself takes. Starting `rc` at -1 makes sure that at least one attempt is made.
    for (int i = 0; i < 100 && rc != 0; ++i) {
        run(m_pactl, {QStringLiteral("info")}, &rc);
        if (rc != 0) QTest::qWait(50);
    }
    if (rc != 0) {
        *problem = QStringLiteral("the private pulseaudio does not answer");
        return false;
    }

    // The pipe source makes the fifo itself.
    m_fifo = QDir(dir).filePath(QStringLiteral("mic.fifo"));
    // The format is the one the clips are fed in: 16-bit little-endian, 16 kHz, mono. On success
    // the output is the module's number, on failure the error text that goes into `problem`.
    const QString loaded = run(m_pactl,
                               {QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
                                QStringLiteral("source_name=fifomic"),
                                QStringLiteral("file=") + m_fifo, QStringLiteral("format=s16le"),
                                QStringLiteral("rate=16000"), QStringLiteral("channels=1")},
                               &rc);
    if (rc != 0) {
        *problem = QStringLiteral("module-pipe-source: ") + loaded;
        return false;
    }
    const QString defaulted =
        run(m_pactl, {QStringLiteral("set-default-source"), QStringLiteral("fifomic")}, &rc);
    if (rc != 0) {
        *problem = QStringLiteral("set-default-source: ") + defaulted;
        return false;
    }
    return true;
}

namespace {

// Feeds a WAV file into the microphone's pipe through sox, as raw 16 kHz mono samples.
void feed(const QString& sox, const QString& wav, const QString& fifo) {
    int rc = -1;
    const QString out = run(sox,
                            {wav, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"),
                             QStringLiteral("signed-integer"), QStringLiteral("-b"),
                             QStringLiteral("16"), QStringLiteral("-c"), QStringLiteral("1"),
                             QStringLiteral("-r"), QStringLiteral("16000"), fifo},
                            &rc);
    // A failed check returns from this helper alone. The failure is recorded, but the calling test
    // continues with its next line.
    QVERIFY2(rc == 0, qPrintable(out));
}

QString writeKnownWav(const QString& path, const QByteArray& samples) {
    WavFileWriter writer(path, PcmFormat{kRate, 1, 16});
    writer.append(samples);
    // The file has to be finished before the path is returned, because sox reads it in another
    // process.
    writer.finish();
    return path;
}

}  // namespace

void TestAudioSourceRecorder::recordsKnownSamples() {
    // The macro expands to checks that return from the enclosing function, so it has to stand
    // directly in the test, ahead of the first use of the recorder.
    REQUIRE_SERVER();
    const QByteArray samples = knownSamples(1);
    const QString known = writeKnownWav(m_runtime.filePath(QStringLiteral("known.wav")), samples);
    const QString path = m_runtime.filePath(QStringLiteral("voice_1.wav"));

    AudioSourceRecorder recorder;
    QCOMPARE(test::awaitTask(recorder.hasPermission()), std::optional<bool>(true));
    test::awaitTask(recorder.start(voiceRecordingConfig, path));
    QVERIFY(recorder.isRecording());
    QVERIFY(QFileInfo::exists(path));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits. The mode has to be exactly 0600, so that other users
    // can't read a voice recording even while it is being made.
    QCOMPARE(int(st.st_mode & 0777), 0600);

    feed(m_sox, known, m_fifo);
    // Written as it records: the samples reach the file before the recording stops.
    QTRY_VERIFY_WITH_TIMEOUT(containsSamples(readAll(path), samples), 10000);

    const std::optional<QString> stopped = test::awaitTask(recorder.stop());
    QVERIFY(stopped == std::optional<QString>(path));
    QVERIFY(!recorder.isRecording());
    const QByteArray wav = readAll(path);
    QVERIFY(wav.size() > 44);
    const auto* p = reinterpret_cast<const uchar*>(wav.constData());
    QCOMPARE(wav.left(4), QByteArray("RIFF"));
    // The header sizes are final once stop() is done. For a recording of just the 12800 fed bytes,
    // the file would have 12844 bytes, this field 12836 and the data field 12800. A real one is
    // longer, as it also holds what the microphone gave before and after the clip.
    QCOMPARE(qFromLittleEndian<quint32>(p + 4), quint32(wav.size() - 8));
    QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
    // Fixed positions of the plain 44-byte header: format 1 for uncompressed PCM at 20, channels
    // at 22, rate at 24, bits per sample at 34 and the data size at 40.
    QCOMPARE(qFromLittleEndian<quint16>(p + 20), quint16(1));
    QCOMPARE(qFromLittleEndian<quint16>(p + 22), quint16(1));
    QCOMPARE(qFromLittleEndian<quint32>(p + 24), quint32(16000));
    QCOMPARE(qFromLittleEndian<quint16>(p + 34), quint16(16));
    QCOMPARE(wav.mid(36, 4), QByteArray("data"));
    QCOMPARE(qFromLittleEndian<quint32>(p + 40), quint32(wav.size() - 44));
    QVERIFY(containsSamples(wav, samples));

    // sox reads the file as 16 kHz mono, 16-bit.
    int rc = -1;
    QCOMPARE(run(m_sox, {QStringLiteral("--i"), QStringLiteral("-r"), path}, &rc),
             QStringLiteral("16000"));
    QCOMPARE(run(m_sox, {QStringLiteral("--i"), QStringLiteral("-c"), path}, &rc),
             QStringLiteral("1"));
    QCOMPARE(run(m_sox, {QStringLiteral("--i"), QStringLiteral("-b"), path}, &rc),
             QStringLiteral("16"));
    // Two bytes make one mono sample, so sox has to count half of the bytes after the header.
    QCOMPARE(run(m_sox, {QStringLiteral("--i"), QStringLiteral("-s"), path}, &rc),
             QString::number((wav.size() - 44) / 2));
}

void TestAudioSourceRecorder::suspendedSourceWritesNothing() {
    REQUIRE_SERVER();
    const QByteArray during = knownSamples(2);
    const QByteArray after = knownSamples(3);
    const QString duringWav = writeKnownWav(m_runtime.filePath(QStringLiteral("b.wav")), during);
    const QString afterWav = writeKnownWav(m_runtime.filePath(QStringLiteral("c.wav")), after);
    const QString path = m_runtime.filePath(QStringLiteral("voice_2.wav"));

    AudioSourceRecorder recorder;
    test::awaitTask(recorder.start(voiceRecordingConfig, path));
    // Lets the recording run for a moment, so that a running recording is suspended and not one
    // that has barely begun.
    QTest::qWait(200);
    recorder.suspend();
    QVERIFY(recorder.isSuspended());
    // Measured after suspend(), so that anything written by the call itself is not counted as
    // growth.
    const qint64 atSuspend = QFileInfo(path).size();
    feed(m_sox, duringWav, m_fifo);
    // Watches for 800 ms, twice the length of the clip just fed, so samples that arrive late would
    // still be noticed.
    for (int i = 0; i < 8; ++i) {
        QTest::qWait(100);
        QCOMPARE(QFileInfo(path).size(), atSuspend);
    }
    recorder.resume();
    QVERIFY(!recorder.isSuspended());
    // A clip from another seed proves that the recording really continues after resume(), since
    // the earlier one can't match it.
    feed(m_sox, afterWav, m_fifo);
    QTRY_VERIFY_WITH_TIMEOUT(containsSamples(readAll(path), after), 10000);
    QVERIFY(test::awaitTask(recorder.stop()) == std::optional<QString>(path));

    // A cancelled recording leaves no file.
    const QString cancelled = m_runtime.filePath(QStringLiteral("voice_3.wav"));
    // The same recorder is started again after a stop, so this also covers its reuse. The stop()
    // after the cancel has to name no file.
    test::awaitTask(recorder.start(voiceRecordingConfig, cancelled));
    QVERIFY(QFileInfo::exists(cancelled));
    test::awaitTask(recorder.cancel());
    QVERIFY(!QFileInfo::exists(cancelled));
    QVERIFY(!test::awaitTask(recorder.stop()));
    // Released while recording: the file goes, and nothing starts again.
    test::awaitTask(recorder.start(voiceRecordingConfig, cancelled));
    recorder.dispose();
    QVERIFY(!QFileInfo::exists(cancelled));
    // After dispose() a start has to fail, and the next check makes sure that it did so without
    // creating the file.
    QVERIFY(test::failureOf(recorder.start(voiceRecordingConfig, cancelled)));
    QVERIFY(!QFileInfo::exists(cancelled));
}

void TestAudioSourceRecorder::refusesAnExistingFile() {
    REQUIRE_SERVER();
    const QString path = m_runtime.filePath(QStringLiteral("voice_taken.wav"));
    {
        // The scope closes the file, which brings its content to disk before the recorder meets
        // it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not ours");
    }
    AudioSourceRecorder recorder;
    QVERIFY(test::failureOf(recorder.start(voiceRecordingConfig, path)));
    QVERIFY(!recorder.isRecording());
    // The refusal has to come before the file is opened for writing; a truncated or deleted file
    // would show here.
    QCOMPARE(readAll(path), QByteArray("not ours"));
}

// Runs in a child process: Qt Multimedia looks for the sound server once per process.
void TestAudioSourceRecorder::noSoundServerFailsTheStart() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // This copy may already carry the variables of the private server set by an earlier test, so
    // the ones that name a server are overwritten for the child.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("PULSE_SERVER"),
               QStringLiteral("unix:") + dir.filePath(QStringLiteral("nobody-listens")));
    env.insert(QStringLiteral("PULSE_CLIENTCONFIG"), writeClientConfig(dir.path()));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildFlag)});
    QVERIFY(child.waitForFinished(20000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(out));
    // The exit code alone doesn't show which error ended the start, so the kind of exception
    // printed by the child is checked too.
    QVERIFY2(out.contains(QStringLiteral("start failed: StateException")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("clean failure")), qPrintable(out));
}

// Runs in a child process, as above: a server that takes the connection and never answers.
void TestAudioSourceRecorder::silentSoundServerDoesNotBlock() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString socket = dir.filePath(QStringLiteral("silent"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    // The socket is given twice: here for the sound client inside the child, and as an argument
    // for the child's own listener. Both have to name the same path, or the client would never
    // reach the mute server.
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
    env.insert(QStringLiteral("PULSE_CLIENTCONFIG"), writeClientConfig(dir.path()));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kSilentChildFlag), socket});
    // The result is kept instead of checked at once, so that a hanging child can be killed and its
    // output still appears in the failure message.
    const bool ended = child.waitForFinished(20000);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    const QString out = QString::fromLocal8Bit(child.readAll());
    QVERIFY2(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("start failed: StateException")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("clean failure")), qPrintable(out));
}

// With two inputs the recording comes from the one chosen as the server's default, not from the
// first one the server lists.
void TestAudioSourceRecorder::recordsFromTheChosenDefaultInput() {
    REQUIRE_SERVER();
    const QString fifo = m_runtime.filePath(QStringLiteral("headset.fifo"));
    int rc = -1;
    const QString module = run(m_pactl,
                               {QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
                                QStringLiteral("source_name=headset"),
                                QStringLiteral("file=") + fifo, QStringLiteral("format=s16le"),
                                QStringLiteral("rate=16000"), QStringLiteral("channels=1")},
                               &rc);
    QVERIFY2(rc == 0, qPrintable(module));
    // Runs on each way out, including a failed check, so that later tests find the first
    // microphone as default again. The recorder is declared further down and is therefore gone
    // before its source is unloaded.
    const auto restore = qScopeGuard([this, module] {
        run(m_pactl, {QStringLiteral("set-default-source"), QStringLiteral("fifomic")});
        run(m_pactl, {QStringLiteral("unload-module"), module});
    });
    const QString defaulted =
        run(m_pactl, {QStringLiteral("set-default-source"), QStringLiteral("headset")}, &rc);
    QVERIFY2(rc == 0, qPrintable(defaulted));
    // Qt Multimedia learns of the new input from the server's events.
    QTRY_VERIFY_WITH_TIMEOUT(hasInput(QByteArrayLiteral("headset")), 10000);
    // Both inputs have to be present; with one alone, the recording would prove nothing about the
    // choice.
    QVERIFY(hasInput(QByteArrayLiteral("fifomic")));

    const QByteArray samples = knownSamples(4);
    const QString known = writeKnownWav(m_runtime.filePath(QStringLiteral("headset.wav")), samples);
    const QString path = m_runtime.filePath(QStringLiteral("voice_4.wav"));
    AudioSourceRecorder recorder;
    test::awaitTask(recorder.start(voiceRecordingConfig, path));
    // The clip goes into the second pipe alone, so finding it in the file shows which microphone
    // was recorded.
    feed(m_sox, known, fifo);
    QTRY_VERIFY_WITH_TIMEOUT(containsSamples(readAll(path), samples), 10000);
    QVERIFY(test::awaitTask(recorder.stop()) == std::optional<QString>(path));
}

int main(int argc, char** argv) {
    // The child roles come before the application object below, because each creates its own and a
    // process may have just one. The flags are also kept away from Qt Test, which would not know
    // them.
    if (argc > 1 && qstrcmp(argv[1], kChildFlag) == 0) return startWithoutServer(argc, argv);
    // Needs a third argument, since the child reads the socket path from argv[2] without checking.
    if (argc > 2 && qstrcmp(argv[1], kSilentChildFlag) == 0)
        return startWithSilentServer(argc, argv);
    QCoreApplication app(argc, argv);
    TestAudioSourceRecorder test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_audiosourcerecorder.moc"
