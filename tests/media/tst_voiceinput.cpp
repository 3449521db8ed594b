/*
 * Exercises the voice input from the microphone to the text field, together with the label,
 * append, WAV, folder and recorder wrapper code it rests on. Each flow test builds a VoiceInput
 * from callbacks into a shared Owner and a fake recorder steered by a shared Control, so both can
 * still be read after the VoiceInput is destroyed. Starting, confirming and cancelling are
 * coroutines: a test either awaits the task at once or keeps it, acts while an AsyncEvent holds
 * it, then sets the event and awaits it. Time moves only when a test advances its
 * ManualTimerSource. The WAV tests use real files in temporary folders and read the header back
 * field by field.
 */
#include "core/files/FileSystemException.h"
#include "media/PluginChatVoiceRecorder.h"
#include "media/VoiceInput.h"
#include "media/VoiceRecordingFolder.h"
#include "media/WavFile.h"
#include "support/FakeVoiceRecorder.h"
#include "support/ManualTimerSource.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

using namespace vorlane;
using Control = test::FakeVoiceRecorder::Control;

namespace {

// What the field and the message bar of an owner would show, and the transcription service.
struct Owner {
    QString text;
    QStringList messages;
    QString transcript;
    bool transcribeThrows = false;
    // Null lets the transcription run straight through. When present, it holds the call until the
    // test sets it, which gives the test a moment to act in the middle of a transcription.
    std::shared_ptr<AsyncEvent> holdTranscription;
    // One entry for each call, holding the audio bytes that were handed over. Calls that are held
    // or that fail later count too.
    QList<QByteArray> transcribed;
    // Read afresh by the startRefused callback, so a test can flip it on a living VoiceInput.
    bool generating = false;
};

// Owner and bytes are taken by value, so the coroutine frame keeps both alive while it is
// suspended, even if the VoiceInput that called it has gone. The call is recorded before the wait,
// which lets a test see that the service was reached. The throw comes after the wait, so a failure
// can arrive once the VoiceInput is destroyed.
QCoro::Task<QString> fakeTranscribe(std::shared_ptr<Owner> owner, QByteArray bytes) {
    owner->transcribed.append(bytes);
    if (owner->holdTranscription) co_await owner->holdTranscription->wait();
    if (owner->transcribeThrows) {
        throw ApiException(QStringLiteral("识别服务不可用"), 500);
    }
    co_return QString(owner->transcript);
}

// Wires a VoiceInput to the owner and the control. The lambdas share ownership of the owner, so a
// late callback still has a living object to write to, and an unwanted message or text change
// shows up in the final checks. The folder stays a callback so that a test can make it throw
// during a start.
std::unique_ptr<VoiceInput> makeVoiceInput(const std::shared_ptr<Owner>& owner,
                                           const std::shared_ptr<Control>& control,
                                           std::function<QString()> folder) {
    VoiceInput::Options options;
    options.filePrefix = QStringLiteral("voice_");
    options.startRefused = [owner] { return owner->generating; };
    options.transcribe = [owner](QByteArray bytes) { return fakeTranscribe(owner, bytes); };
    options.showMessage = [owner](const QString& m) { owner->messages.append(m); };
    options.text = [owner] { return owner->text; };
    options.setText = [owner](const QString& t) { owner->text = t; };
    options.folder = std::move(folder);
    options.recorder = std::make_unique<test::FakeVoiceRecorder>(control);
    return std::make_unique<VoiceInput>(std::move(options));
}

// Hidden and system entries are listed too, since QDir leaves them out by default and a leftover
// such as a dot file or a broken link would go unnoticed.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// Keeps its zeros and valid = false when the bytes do not have the expected layout, so the tests
// check valid before the other fields.
struct ParsedWav {
    bool valid = false;
    quint32 riffSize = 0;
    quint16 format = 0;
    quint16 channels = 0;
    quint32 sampleRate = 0;
    quint32 byteRate = 0;
    quint16 blockAlign = 0;
    quint16 bits = 0;
    quint32 dataSize = 0;
};

// Reads the plain 44-byte layout at fixed offsets: 12 bytes of RIFF header, 8 of "fmt " chunk
// header, 16 of format fields, then 8 of "data" chunk header, so 12 + 8 + 16 = 36 is where "data"
// must stand. A file with further chunks before the samples is reported as not valid.
ParsedWav parseWav(const QByteArray& b) {
    ParsedWav w;
    // The size test must come first: the last field read below covers bytes 40 to 43.
    if (b.size() < 44 || !b.startsWith("RIFF") || b.mid(8, 8) != "WAVEfmt " ||
        b.mid(36, 4) != "data") {
        return w;
    }
    const auto* p = reinterpret_cast<const uchar*>(b.constData());
    w.riffSize = qFromLittleEndian<quint32>(p + 4);
    const quint32 fmtSize = qFromLittleEndian<quint32>(p + 16);
    w.format = qFromLittleEndian<quint16>(p + 20);
    w.channels = qFromLittleEndian<quint16>(p + 22);
    w.sampleRate = qFromLittleEndian<quint32>(p + 24);
    w.byteRate = qFromLittleEndian<quint32>(p + 28);
    w.blockAlign = qFromLittleEndian<quint16>(p + 32);
    w.bits = qFromLittleEndian<quint16>(p + 34);
    w.dataSize = qFromLittleEndian<quint32>(p + 40);
    // Only a 16-byte format chunk puts the data chunk at offset 36, so with another size the
    // fields read above would not belong together.
    w.valid = fmtSize == 16;
    return w;
}

}  // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data fills the table for
// the slot of the same name, which then runs once for each row.
class TestVoiceInput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void flow_data();
    void flow();
    void startGuards();
    void ticker();
    void durationLabel_data();
    void durationLabel();
    void appendRule_data();
    void appendRule();
    void wavHeader_data();
    void wavHeader();
    void wavWriterRefusesExistingEntries();
    void recordingFolderIsPrivate();
    void wrapper();
};

// Each road: how the recorder, the folder and the transcription behave, what the user does, and
// what the owner sees at the end. Every road ends idle with no file left in the folder.
void TestVoiceInput::flow_data() {
    QTest::addColumn<QString>("script");  // comma-separated failures of the recorder and service
    // Matched by its text in flow(). The dispose actions destroy the VoiceInput at the named
    // stage; confirm and cancel leave it alive, so its final state can be checked as well.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("initialText");
    QTest::addColumn<QString>("transcript");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("text");
    // Calls that reached the service, whether or not they succeeded or their result was used.
    QTest::addColumn<int>("transcriptions");
    QTest::addColumn<bool>("recorded");  // a file was made on the way

    // These texts are compared exactly with what VoiceInput shows, so a change of wording there
    // has to be made here too.
    const QString noPermission = QStringLiteral("请先开启麦克风权限");
    const QString startFailed = QStringLiteral("录音启动失败，请稍后重试");
    const QString nothing = QStringLiteral("未识别到可用文本");
    const QString failed = QStringLiteral("语音转文字失败");
    const QString typed = QStringLiteral("请帮我");

    // The transcript loses its outer blanks and follows the typed text after one space.
    QTest::newRow("success") << ""
                             << "confirm" << typed << QStringLiteral("  写一首诗 ") << QStringList()
                             << QStringLiteral("请帮我 写一首诗") << 1 << true;
    QTest::newRow("success into an empty field")
        << ""
        << "confirm" << QString() << QStringLiteral(" hello ") << QStringList()
        << QStringLiteral("hello") << 1 << true;
    QTest::newRow("stop names no path: the start's path")
        << "stopGivesNone"
        << "confirm" << typed << QStringLiteral("好") << QStringList()
        << QStringLiteral("请帮我 好") << 1 << true;
    // U+3000, the ideographic space, counts as blank like the space and the tab. The service has
    // been called, yet the field stays as it was and the user gets a message.
    QTest::newRow("blank transcript") << ""
                                      << "confirm" << typed << QStringLiteral(" \t\u3000 ")
                                      << QStringList{nothing} << typed << 1 << true;
    QTest::newRow("permission refused")
        << "permissionFalse"
        << "confirm" << typed << "x" << QStringList{noPermission} << typed << 0 << false;
    // No answer is treated like a refusal, with the same message. A query that throws, in the next
    // row, gives the general start failure instead. In all three cases the recorder is never
    // started, so no file is made.
    QTest::newRow("permission unanswered")
        << "permissionNone"
        << "confirm" << typed << "x" << QStringList{noPermission} << typed << 0 << false;
    QTest::newRow("permission query fails")
        << "permissionThrows"
        << "confirm" << typed << "x" << QStringList{startFailed} << typed << 0 << false;
    QTest::newRow("folder fails") << "folderThrows"
                                  << "confirm" << typed << "x" << QStringList{startFailed} << typed
                                  << 0 << false;
    QTest::newRow("recorder fails to start")
        << "startThrows"
        << "confirm" << typed << "x" << QStringList{startFailed} << typed << 0 << false;
    // From here on the file exists when the failure comes. The service is not called if stopping
    // fails or the file is missing, and the field keeps its text.
    QTest::newRow("stop fails") << "stopThrows"
                                << "confirm" << typed << "x" << QStringList{failed} << typed << 0
                                << true;
    QTest::newRow("recorder wrote no file")
        << "losesFile"
        << "confirm" << typed << "x" << QStringList{failed} << typed << 0 << true;
    QTest::newRow("transcription fails")
        << "transcribeThrows"
        << "confirm" << typed << "x" << QStringList{failed} << typed << 1 << true;
    QTest::newRow("cancel") << ""
                            << "cancel" << typed << "x" << QStringList() << typed << 0 << true;
    // The recorder's failure stays silent and the recording must still be deleted: the user wanted
    // it gone, so there is nothing to report.
    QTest::newRow("cancel fails in the recorder")
        << "cancelThrows"
        << "cancel" << typed << "x" << QStringList() << typed << 0 << true;
    QTest::newRow("disposal while recording")
        << ""
        << "disposeRecording" << typed << "x" << QStringList() << typed << 0 << true;
    // Held in the recorder's stop, the service is never reached, hence 0 transcriptions. Held in
    // the service, as in the next row, the call has already been made, hence 1, but its result is
    // dropped.
    QTest::newRow("disposal while stopping")
        << "holdStop"
        << "disposeTranscribing" << typed << "x" << QStringList() << typed << 0 << true;
    QTest::newRow("disposal while transcribing")
        << "holdTranscription"
        << "disposeTranscribing" << typed << "x" << QStringList() << typed << 1 << true;
    QTest::newRow("disposal while transcribing, then it fails")
        << "holdTranscription,transcribeThrows"
        << "disposeTranscribing" << typed << "x" << QStringList() << typed << 1 << true;
    QTest::newRow("owner gone after start")
        << "holdStart"
        << "disposeStarting" << typed << "x" << QStringList() << typed << 0 << true;
    // The path was already handed to the recorder when the start fails, so a file may be there to
    // remove although nobody is left to show a message to.
    QTest::newRow("owner gone after a failed start")
        << "holdStart,startFailsLate"
        << "disposeStarting" << typed << "x" << QStringList() << typed << 0 << true;
}

// Turns the script into switches on the owner and the control, starts a recording, carries out the
// action and compares the end state with the row. All rows share this one path, so a new row needs
// new code here only if it brings a new script word or action.
void TestVoiceInput::flow() {
    QFETCH(QString, script);
    QFETCH(QString, action);
    QFETCH(QString, initialText);
    QFETCH(QString, transcript);
    QFETCH(QStringList, messages);
    QFETCH(QString, text);
    QFETCH(int, transcriptions);
    QFETCH(bool, recorded);
    // An empty script gives an empty list, so every switch is off. Whole words are compared:
    // "startThrows" does not match a longer name that contains it.
    const QStringList steps = script.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const auto has = [&](const char* s) { return steps.contains(QLatin1String(s)); };

    test::ManualTimerSource timers;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto owner = std::make_shared<Owner>();
    owner->text = initialText;
    owner->transcript = transcript;
    owner->transcribeThrows = has("transcribeThrows");
    if (has("holdTranscription")) owner->holdTranscription = AsyncEvent::create();
    auto control = std::make_shared<Control>();
    if (has("permissionFalse")) control->permission = false;
    if (has("permissionNone")) control->permission = std::nullopt;
    control->permissionThrows = has("permissionThrows");
    control->startThrows = has("startThrows");
    control->stopThrows = has("stopThrows");
    control->stopGivesNone = has("stopGivesNone");
    control->losesFile = has("losesFile");
    control->cancelThrows = has("cancelThrows");
    control->startFailsLate = has("startFailsLate");
    if (has("holdStart")) control->holdStart = AsyncEvent::create();
    if (has("holdStop")) control->holdStop = AsyncEvent::create();
    const bool folderThrows = has("folderThrows");
    const QString folder = dir.path();
    auto voice = makeVoiceInput(owner, control, [folder, folderThrows] {
        if (folderThrows) throw StateException(QStringLiteral("no temporary folder"));
        return folder;
    });
    QSignalSpy changes(voice.get(), &VoiceInput::changed);

    // True for the rows in which the start is expected to reach Recording. The holdStart rows are
    // left out because their VoiceInput is destroyed before the start can finish.
    const bool startedOk = !has("permissionFalse") && !has("permissionNone") &&
                           !has("permissionThrows") && !has("folderThrows") &&
                           !has("startThrows") && !has("holdStart");
    // Kept rather than awaited: with holdStart the task cannot finish until the event is set
    // further down, so awaiting it here would block.
    auto starting = voice->startVoice();
    if (action == QLatin1String("disposeStarting")) {
        QCOMPARE(control->starts, 1);
        // The recorder has been asked to start, but the state leaves Idle only once that start has
        // succeeded.
        QVERIFY(voice->state() == VoiceInput::State::Idle);
        // Destroyed first, released second. The rest of the start then runs without its VoiceInput
        // and has to clean up the recording by itself.
        voice.reset();
        control->holdStart->set();
    }
    test::awaitTask(std::move(starting));

    if (voice && startedOk) {
        QVERIFY(voice->state() == VoiceInput::State::Recording);
        QCOMPARE(voice->recordDurationLabel(), QStringLiteral("00:00"));
        QCOMPARE(control->startedPaths.size(), 1);
        const QFileInfo file(control->startedPaths[0]);
        QCOMPARE(file.absolutePath(), QFileInfo(folder).absoluteFilePath());
        // The prefix is the one set in makeVoiceInput, followed by exactly thirteen digits and the
        // extension.
        QVERIFY2(QRegularExpression(QStringLiteral("^voice_[0-9]{13}\\.wav$"))
                     .match(file.fileName())
                     .hasMatch(),
                 qPrintable(file.fileName()));
        QVERIFY(file.exists());
        QVERIFY(voice->recordingPath() == std::optional<QString>(file.filePath()));
        QVERIFY(control->config == voiceRecordingConfig);
        // 3000 ms make three one-second ticks, so the label goes from 00:00 to 00:03.
        timers.advance(3000);
        QCOMPARE(voice->recordDurationLabel(), QStringLiteral("00:03"));

        if (action == QLatin1String("confirm")) {
            test::awaitTask(voice->confirmVoice());
        } else if (action == QLatin1String("cancel")) {
            test::awaitTask(voice->cancelVoice());
        } else if (action == QLatin1String("disposeRecording")) {
            voice.reset();
        } else if (action == QLatin1String("disposeTranscribing")) {
            auto confirming = voice->confirmVoice();
            // The state changes before the recorder's stop has returned, which the row that holds
            // the stop relies on. The label keeps the recorded length instead of going back to
            // zero.
            QVERIFY(voice->state() == VoiceInput::State::Transcribing);
            QCOMPARE(voice->recordDurationLabel(), QStringLiteral("00:03"));
            // Waits until the service has really been called, so that the disposal falls within
            // the transcription. With holdStop the service is not reached, and waiting for it
            // would time out.
            if (owner->holdTranscription) {
                QTRY_COMPARE(owner->transcribed.size(), 1);
            }
            // The VoiceInput goes before either event is set, so everything after the held point
            // runs without it. The task must still finish, or the await below would not return.
            voice.reset();
            if (control->holdStop) control->holdStop->set();
            if (owner->holdTranscription) owner->holdTranscription->set();
            test::awaitTask(std::move(confirming));
        }
    } else if (voice) {
        QVERIFY(voice->state() == VoiceInput::State::Idle);
    }
    // Lets events still in the queue run before the results are compared, so a late message or
    // text change is not missed.
    QCoreApplication::processEvents();

    QCOMPARE(owner->messages, messages);
    QCOMPARE(owner->text, text);
    QCOMPARE(owner->transcribed.size(), transcriptions);
    if (transcriptions > 0 && !control->fileBytes.isEmpty()) {
        QCOMPARE(owner->transcribed[0], control->fileBytes);  // the whole WAV file
    }
    QCOMPARE(!control->startedPaths.isEmpty(), recorded);
    QCOMPARE(filesIn(folder), QStringList());
    if (voice) {
        QVERIFY(voice->state() == VoiceInput::State::Idle);
        QVERIFY(!voice->recordingPath());
        QCOMPARE(voice->recordDurationLabel(), QStringLiteral("00:00"));
        // A failure or a cancel must not leave the input blocked: the next start has to be
        // possible straight away.
        QVERIFY(voice->canStart());
        if (startedOk) QVERIFY(changes.size() >= 3);  // recording, ticks, transcribing, idle
    } else {
        // Destruction disposes the recorder exactly once, also when a start, stop or transcription
        // was still under way.
        QCOMPARE(control->disposes, 1);
    }
    // Nothing more happens afterwards.
    timers.advance(5000);
    QCoreApplication::processEvents();
    QCOMPARE(owner->messages, messages);
}

// Checks that calls made in the wrong state return without effect. The fake's counters are the
// evidence, since a refused call and a harmless one would look the same from the state alone.
void TestVoiceInput::startGuards() {
    test::ManualTimerSource timers;
    QTemporaryDir dir;
    auto owner = std::make_shared<Owner>();
    owner->transcript = QStringLiteral("一");
    auto control = std::make_shared<Control>();
    const QString folder = dir.path();
    auto voice = makeVoiceInput(owner, control, [folder] { return folder; });

    // Refused by the owner (the composer while an answer is generating): nothing is asked.
    owner->generating = true;
    QVERIFY(!voice->canStart());
    test::awaitTask(voice->startVoice());
    QCOMPARE(control->permissionQueries, 0);
    QVERIFY(voice->state() == VoiceInput::State::Idle);
    QCOMPARE(owner->messages, QStringList());
    owner->generating = false;
    QVERIFY(voice->canStart());

    // A second start while the first is still under way starts nothing.
    control->holdStart = AsyncEvent::create();
    auto first = voice->startVoice();
    // The first start is still held in the recorder, so starting is refused from the moment a
    // start begins, not only from Recording on.
    QVERIFY(!voice->canStart());
    test::awaitTask(voice->startVoice());
    // Still 1: the second call returned before it even asked for permission. Had it gone on to the
    // held recorder, the await above would not have ended.
    QCOMPARE(control->permissionQueries, 1);
    control->holdStart->set();
    test::awaitTask(std::move(first));
    QVERIFY(voice->state() == VoiceInput::State::Recording);

    // While recording: no second start; confirm works only once.
    QVERIFY(!voice->canStart());
    test::awaitTask(voice->startVoice());
    QCOMPARE(control->starts, 1);
    owner->holdTranscription = AsyncEvent::create();
    auto confirming = voice->confirmVoice();
    // The confirm has now passed the recorder's stop and hangs in the service. The three calls
    // below are awaited in that state, so each must return without waiting for it.
    QTRY_COMPARE(owner->transcribed.size(), 1);
    test::awaitTask(voice->confirmVoice());
    test::awaitTask(voice->startVoice());
    test::awaitTask(voice->cancelVoice());  // nothing to cancel while transcribing
    QCOMPARE(control->stops, 1);
    QCOMPARE(control->starts, 1);
    QCOMPARE(control->cancels, 0);
    QVERIFY(voice->state() == VoiceInput::State::Transcribing);
    owner->holdTranscription->set();
    test::awaitTask(std::move(confirming));
    QCOMPARE(owner->transcribed.size(), 1);
    QCOMPARE(owner->text, QStringLiteral("一"));

    // Idle again: confirm and cancel do nothing, a start works.
    test::awaitTask(voice->confirmVoice());
    test::awaitTask(voice->cancelVoice());
    QCOMPARE(control->stops, 1);
    QCOMPARE(control->cancels, 0);
    test::awaitTask(voice->startVoice());
    QVERIFY(voice->state() == VoiceInput::State::Recording);
    QCOMPARE(control->starts, 2);

    // Disposed: nothing starts again.
    voice->dispose();
    // Unlike destroying it, dispose() leaves the object usable for questions, so its state can be
    // checked here. The recording running at that moment is ended and its file removed, as the
    // empty folder below shows.
    QVERIFY(voice->state() == VoiceInput::State::Idle);
    QVERIFY(!voice->canStart());
    test::awaitTask(voice->startVoice());
    QCOMPARE(control->starts, 2);
    QCOMPARE(filesIn(folder), QStringList());
}

void TestVoiceInput::ticker() {
    test::ManualTimerSource timers;
    QTemporaryDir dir;
    auto owner = std::make_shared<Owner>();
    auto control = std::make_shared<Control>();
    const QString folder = dir.path();
    auto voice = makeVoiceInput(owner, control, [folder] { return folder; });
    test::awaitTask(voice->startVoice());
    // Made after the start, so the signals of the start itself are not counted and each tick adds
    // exactly one.
    QSignalSpy changes(voice.get(), &VoiceInput::changed);
    QCOMPARE(voice->recordDurationLabel(), QStringLiteral("00:00"));
    timers.advance(999);
    QCOMPARE(changes.size(), 0);
    timers.advance(1);
    QCOMPARE(voice->recordDurationLabel(), QStringLiteral("00:01"));
    QCOMPARE(changes.size(), 1);
    // 1 s plus 64 s is 65 s, shown as 01:05, with one signal for each second even when time jumps
    // in a single step.
    timers.advance(64000);
    QCOMPARE(voice->recordDurationLabel(), QStringLiteral("01:05"));
    QCOMPARE(changes.size(), 65);
    // Brings the total to 6000 s. The minutes simply grow to three digits, with no hours part.
    timers.advance((6000 - 65) * 1000);
    QCOMPARE(voice->recordDurationLabel(), QStringLiteral("100:00"));
    // Cancelling stops the ticker.
    test::awaitTask(voice->cancelVoice());
    QCOMPARE(timers.pendingCount(), 0);
    // Taken after the cancel, because the cancel may itself signal a change. From here the count
    // must stand still.
    const int after = int(changes.size());
    timers.advance(5000);
    QCOMPARE(changes.size(), after);
    QCOMPARE(voice->recordDurationLabel(), QStringLiteral("00:00"));
    // Disposal while recording stops it too.
    test::awaitTask(voice->startVoice());
    // The ticker is the one timer pending during a recording, so a count of 0 after the reset
    // means it was stopped and not just ignored.
    QCOMPARE(timers.pendingCount(), 1);
    voice.reset();
    QCOMPARE(timers.pendingCount(), 0);
}

void TestVoiceInput::durationLabel_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("label");
    QTest::newRow("zero") << 0 << "00:00";
    QTest::newRow("five") << 5 << "00:05";
    QTest::newRow("65 s") << 65 << "01:05";
    QTest::newRow("75 s") << 75 << "01:15";
    // 3660 s is 61 minutes and 0 seconds: minutes are not carried into hours.
    QTest::newRow("an hour and a minute") << 3660 << "61:00";
    QTest::newRow("100 minutes") << 6000 << "100:00";
    QTest::newRow("just under") << 5999 << "99:59";
}

void TestVoiceInput::durationLabel() {
    QFETCH(int, seconds);
    QFETCH(QString, label);
    QCOMPARE(recordDurationLabel(std::chrono::seconds(seconds)), label);
}

// The rows fix the joining rule: the transcript is trimmed at both ends, a blank one changes
// nothing, and one space goes between only if the field holds something other than blanks. The
// field's own text is never trimmed.
void TestVoiceInput::appendRule_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("transcript");
    QTest::addColumn<QString>("result");
    QTest::newRow("after text, one space") << "abc"
                                           << "  def  "
                                           << "abc def";
    QTest::newRow("empty field, nothing before") << ""
                                                 << " def"
                                                 << "def";
    QTest::newRow("spaces stay, nothing between") << "   "
                                                  << "def "
                                                  << "   def";
    QTest::newRow("ideographic space counts as blank") << "\u3000"
                                                       << "def"
                                                       << "\u3000def";
    // The space is added without looking at how the field ends, so "abc " and "def" are joined
    // with two spaces.
    QTest::newRow("trailing space kept, one more added") << "abc "
                                                         << "def"
                                                         << "abc  def";
    QTest::newRow("inner spaces of the transcript kept") << "a"
                                                         << " b  c "
                                                         << "a b  c";
    QTest::newRow("blank transcript changes nothing") << "abc"
                                                      << " \n "
                                                      << "abc";
}

void TestVoiceInput::appendRule() {
    QFETCH(QString, current);
    QFETCH(QString, transcript);
    QFETCH(QString, result);
    QCOMPARE(appendTranscript(current, transcript), result);
}

void TestVoiceInput::wavHeader_data() {
    QTest::addColumn<QList<int>>("chunks");  // bytes handed to append() in turn
    // Bytes that reach the file, which are whole 16-bit samples only. A single odd byte is kept
    // back until its other half arrives.
    QTest::addColumn<int>("dataBytes");
    QTest::newRow("empty") << QList<int>{} << 0;
    QTest::newRow("one sample") << QList<int>{2} << 2;
    QTest::newRow("half a sample waits") << QList<int>{3} << 2;
    // The total written after each chunk is 0, 2, 4 and 6 bytes: the lone first byte waits, the
    // second completes it, three bytes give one sample and a rest, and the last byte completes
    // that.
    QTest::newRow("halves joined") << QList<int>{1, 1, 3, 1} << 6;
    QTest::newRow("one second") << QList<int>{32000} << 32000;
    QTest::newRow("uneven chunks") << QList<int>{4097, 1, 12345, 7} << 16450;
}

void TestVoiceInput::wavHeader() {
    QFETCH(QList<int>, chunks);
    QFETCH(int, dataBytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.wav"));
    QByteArray all;
    {
        // The block ends the writer's life before the file is read back, so the checks below see
        // the finished file.
        WavFileWriter writer(path, PcmFormat{16000, 1, 16});
        // Written as it records: the header is on disk before any sample.
        QCOMPARE(QFileInfo(path).size(), 44);
        // Unsigned: the generator wraps around by design.
        quint32 seed = 7;
        for (int n : chunks) {
            QByteArray chunk(n, '\0');
            // The low byte of each new seed becomes a sample byte. The fixed first seed gives the
            // same data on every run, and varied bytes reveal lost or swapped ones, which zeros
            // would hide.
            for (char& c : chunk) c = char(seed = (seed * 1103515245u + 12345u) & 0x7fffffffu);
            all += chunk;
            writer.append(chunk);
            // Checked after each chunk: samples are on disk as soon as append() returns, and
            // dataBytes() leaves out a waiting half sample.
            QCOMPARE(QFileInfo(path).size(), 44 + qint64(writer.dataBytes()));
        }
        QCOMPARE(int(writer.dataBytes()), dataBytes);
        writer.finish();
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes.size(), 44 + dataBytes);
    const ParsedWav w = parseWav(bytes);
    QVERIFY(w.valid);
    // The RIFF size leaves out its own 8-byte start, so it is 44 - 8 = 36 plus the data; 32000
    // bytes of data give 32036.
    QCOMPARE(w.riffSize, quint32(36 + dataBytes));
    QCOMPARE(w.format, quint16(1));
    QCOMPARE(w.channels, quint16(1));
    QCOMPARE(w.sampleRate, quint32(16000));
    // 16000 samples a second, 1 channel, 2 bytes each make 32000 bytes a second and blocks of 2
    // bytes.
    QCOMPARE(w.byteRate, quint32(32000));
    QCOMPARE(w.blockAlign, quint16(2));
    QCOMPARE(w.bits, quint16(16));
    QCOMPARE(w.dataSize, quint32(dataBytes));
    // left() cuts off a half sample that never got its second byte: of 3 bytes handed over, the
    // first 2 are in the file.
    QCOMPARE(bytes.mid(44), all.left(dataBytes));
    // Group and others may neither read nor write the recording.
    QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                   QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());

    // The header function on its own, for a stereo 44.1 kHz layout.
    const ParsedWav stereo =
        parseWav(vorlane::wavHeader(PcmFormat{44100, 2, 16}, quint32(dataBytes)));
    // 44100 × 2 channels × 2 bytes = 176400, with 4 bytes to a block. The data size is stored as
    // given, even where it is no multiple of the block, as with 2 bytes.
    QCOMPARE(stereo.byteRate, quint32(176400));
    QCOMPARE(stereo.blockAlign, quint16(4));
    QCOMPARE(stereo.dataSize, quint32(dataBytes));
}

void TestVoiceInput::wavWriterRefusesExistingEntries() {
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("taken.wav"));
    {
        // The inner block closes the file, so its content is on disk before the writer tries the
        // same path.
        QFile f(existing);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    // The constructor itself must throw, before it touches the file: the content read back below
    // is unchanged, so it was not truncated either.
    QVERIFY_THROWS_EXCEPTION(FileSystemException, (void)WavFileWriter(existing, PcmFormat{}));
    QFile f(existing);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("mine"));

    // A symbolic link, also a dangling one, is not followed.
    const QString target = dir.filePath(QStringLiteral("target"));
    const QString link = dir.filePath(QStringLiteral("link.wav"));
    QVERIFY(QFile::link(target, link));
    QVERIFY_THROWS_EXCEPTION(FileSystemException, (void)WavFileWriter(link, PcmFormat{}));
    // The target never existed, so opening through the link would have created it here.
    QVERIFY(!QFileInfo::exists(target));

    // discard() deletes the file.
    const QString fresh = dir.filePath(QStringLiteral("fresh.wav"));
    WavFileWriter writer(fresh, PcmFormat{});
    writer.append(QByteArray(10, 'x'));
    writer.discard();
    QVERIFY(!QFileInfo::exists(fresh));
}

void TestVoiceInput::recordingFolderIsPrivate() {
    const QString folder = voiceRecordingFolder();
    QCOMPARE(voiceRecordingFolder(), folder);
    QVERIFY(folder.startsWith(QDir::tempPath() + QLatin1Char('/')));
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link to a directory would fail the directory
    // check below, where stat would let it pass.
    QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    // The mask keeps the permission bits alone: full access for the user, none for group and
    // others.
    QCOMPARE(int(st.st_mode & 0777), 0700);
    QCOMPARE(st.st_uid, ::getuid());
}

// The wrapper turns the recorder's three-way permission answer into yes or no, adds the fixed
// recording configuration to a start that names only a path, and shields the recorder from use
// after disposal.
void TestVoiceInput::wrapper() {
    QTemporaryDir dir;
    auto control = std::make_shared<Control>();
    PluginChatVoiceRecorder recorder(std::make_unique<test::FakeVoiceRecorder>(control));
    QCOMPARE(test::awaitTask(recorder.hasPermission()), true);
    control->permission = std::nullopt;
    QCOMPARE(test::awaitTask(recorder.hasPermission()), false);
    control->permission = false;
    QCOMPARE(test::awaitTask(recorder.hasPermission()), false);
    const QString path = dir.filePath(QStringLiteral("w.wav"));
    test::awaitTask(recorder.start(path));
    // start() was given no configuration, so this one can only have come from the wrapper.
    QVERIFY(control->config == voiceRecordingConfig);
    QCOMPARE(control->config->sampleRate, 16000);
    QCOMPARE(control->config->channels, 1);
    QCOMPARE(control->config->bitRate, 128000);
    QVERIFY(!control->config->autoGain && !control->config->echoCancellation &&
            !control->config->noiseSuppression);
    QVERIFY(control->config->deviceId.isEmpty());
    QVERIFY(test::awaitTask(recorder.stop()) == std::optional<QString>(path));
    recorder.dispose();
    recorder.dispose();
    // The second dispose() does not reach the inner recorder.
    QCOMPARE(control->disposes, 1);
    // After disposal a start fails, and the count below shows that it never got to the inner
    // recorder. A stop, by contrast, does not fail but gives no path.
    QVERIFY(test::failureOf(recorder.start(dir.filePath(QStringLiteral("x.wav")))));
    QCOMPARE(control->starts, 1);
    QVERIFY(!test::awaitTask(recorder.stop()));
    QCOMPARE(test::awaitTask(recorder.hasPermission()), false);
}

// Runs with a QCoreApplication, so no display is needed, while there is still an event loop for
// the waits.
QTEST_GUILESS_MAIN(TestVoiceInput)
#include "tst_voiceinput.moc"
