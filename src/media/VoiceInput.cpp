/*
 * Runs one microphone recording at a time, from start through transcription to text in the owner's
 * field. The steps are coroutines: each checks the flags, takes a guard from m_scope and its own
 * share of the recorder, then suspends. dispose() may run during a suspension, so the guard is
 * tested before members are touched again. The path is also held in a local, which lets a step
 * delete its file after the object is gone.
 */
#include "media/VoiceInput.h"

#include "core/errors/VorlaneError.h"
#include "core/files/FileSystemException.h"
#include "media/VoiceRecordingFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>

namespace vorlane {

namespace {

QString noPermissionText() { return QStringLiteral("请先开启麦克风权限"); }
QString startFailedText() { return QStringLiteral("录音启动失败，请稍后重试"); }
QString nothingRecognisedText() { return QStringLiteral("未识别到可用文本"); }
QString transcribeFailedText() { return QStringLiteral("语音转文字失败"); }

// Best effort: a missing file is skipped, a failed deletion ignored.
void removeRecording(const std::optional<QString>& path) {
    if (path && !path->isEmpty()) QFile::remove(*path);
}

QByteArray readRecording(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemException(QStringLiteral("无法读取录音文件"), path, file.errorString());
    }
    QByteArray bytes = file.readAll();
    // readAll() returns what it got without reporting a failure, so a partly read recording shows
    // only in error().
    if (file.error() != QFileDevice::NoError) {
        throw FileSystemException(QStringLiteral("无法读取录音文件"), path, file.errorString());
    }
    return bytes;
}

}  // namespace

QString recordDurationLabel(std::chrono::seconds duration) {
    // A negative duration counts as zero. 75 s gives "01:15", and 3600 s gives "60:00", as there
    // is no hour field.
    const qint64 total = std::max<qint64>(duration.count(), 0);
    return QStringLiteral("%1:%2")
        .arg(total / 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString appendTranscript(const QString& current, const QString& transcript) {
    const QString text = transcript.trimmed();
    if (text.isEmpty()) return current;
    // Only the test is trimmed: blanks already in the field stay, so "a " followed by "b" ends up
    // with two spaces.
    if (current.trimmed().isEmpty()) return current + text;
    return current + QLatin1Char(' ') + text;
}

// m_options is declared before m_recorder and so is initialised first; its recorder pointer is
// empty once moved on.
VoiceInput::VoiceInput(Options options, QObject* parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_recorder(std::make_shared<PluginChatVoiceRecorder>(std::move(m_options.recorder))) {
    if (!m_options.folder) m_options.folder = [] { return voiceRecordingFolder(); };
}

VoiceInput::~VoiceInput() { dispose(); }

// m_busy has no state of its own: a start still waiting reads as Idle, a cancel under way as
// Recording.
VoiceInput::State VoiceInput::state() const {
    if (m_recording) return State::Recording;
    if (m_transcribing) return State::Transcribing;
    return State::Idle;
}

bool VoiceInput::canStart() const {
    return !m_disposed && !m_recording && !m_transcribing && !m_busy &&
           !(m_options.startRefused && m_options.startRefused());
}

QString VoiceInput::recordDurationLabel() const {
    return vorlane::recordDurationLabel(m_recordDuration);
}

void VoiceInput::showMessage(const QString& text) {
    if (m_options.showMessage) m_options.showMessage(text);
}

// Emits nothing; the caller emits changed() once all the fields agree.
void VoiceInput::resetToIdle() {
    m_recordTimer.cancel();
    m_recording = false;
    m_transcribing = false;
    m_busy = false;
    m_recordingPath.reset();
    m_recordDuration = std::chrono::seconds(0);
}

QCoro::Task<> VoiceInput::startVoice() {
    if (!canStart()) co_return;
    // Set before the first suspension, so a second call during the permission request is turned
    // away by canStart().
    m_busy = true;
    const SessionScope::Guard guard = m_scope.guard();
    const std::shared_ptr<PluginChatVoiceRecorder> recorder = m_recorder;
    std::optional<QString> path;  // set once the recorder holds a file of ours
    bool refused = false;
    bool failed = false;
    try {
        const bool allowed = co_await recorder->hasPermission();
        if (!guard) co_return;
        if (allowed) {
            const QString file =
                QDir(m_options.folder())
                    .filePath(m_options.filePrefix +
                              QString::number(QDateTime::currentMSecsSinceEpoch()) +
                              QStringLiteral(".wav"));
            co_await recorder->start(file);
            // Reached only when start() succeeded. If it or the folder callback throws, path stays
            // empty and nothing is deleted below.
            path = file;
        } else {
            refused = true;
        }
    } catch (...) {
        failed = true;
    }
    if (!guard) {
        // The owner went away while the recorder started.
        removeRecording(path);
        co_return;
    }
    // Cleared before the message, so canStart() is not held back by this attempt when the owner's
    // sink runs.
    m_busy = false;
    if (refused || failed) {
        showMessage(refused ? noPermissionText() : startFailedText());
        co_return;
    }
    m_recording = true;
    m_recordingPath = path;
    m_recordDuration = std::chrono::seconds(0);
    // The duration counts ticks rather than reading a clock. The callback holds a bare this, which
    // is why dispose() must cancel the timer.
    m_recordTimer = TimerSource::current().periodic(std::chrono::seconds(1), [this] {
        m_recordDuration += std::chrono::seconds(1);
        Q_EMIT changed();
    });
    Q_EMIT changed();
}

QCoro::Task<> VoiceInput::confirmVoice() {
    if (m_disposed || !m_recording || m_transcribing || m_busy) co_return;
    const SessionScope::Guard guard = m_scope.guard();
    const std::shared_ptr<PluginChatVoiceRecorder> recorder = m_recorder;
    // A lambda coroutine reads its captures from the function object, so this copy has to stay in
    // the frame until the call ends.
    const auto transcribe = m_options.transcribe;
    m_recordTimer.cancel();
    // Both flags change before the first suspension: a second confirm returns at once, and so does
    // cancelVoice(), leaving dispose() as the way to abandon a transcription.
    m_recording = false;
    m_transcribing = true;
    Q_EMIT changed();

    std::optional<QString> path = m_recordingPath;
    bool failed = false;
    try {
        const std::optional<QString> stopped = co_await recorder->stop();
        // The recorder's own path wins; without one, the path given at the start is kept.
        if (stopped) path = stopped;
        if (!guard) {
            removeRecording(path);
            co_return;
        }
        m_recordingPath = path;
        // The exceptions thrown here end in the catch below, and the user sees the general
        // transcription message.
        if (!path) throw StateException(QStringLiteral("Missing recording"));
        QByteArray bytes = readRecording(*path);
        if (!transcribe) throw StateException(QStringLiteral("No transcription service"));
        QCoro::Task<QString> transcribing = transcribe(std::move(bytes));
        const QString text = (co_await std::move(transcribing)).trimmed();
        if (!guard) {
            removeRecording(path);
            co_return;
        }
        if (text.isEmpty()) {
            showMessage(nothingRecognisedText());
        } else if (m_options.setText) {
            const QString current = m_options.text ? m_options.text() : QString();
            m_options.setText(appendTranscript(current, text));
        }
    } catch (...) {
        failed = true;
    }
    if (guard && failed) showMessage(transcribeFailedText());
    removeRecording(path);
    // Tested again because showMessage() and setText() run the owner's code, which may have
    // disposed this object.
    if (!guard) co_return;
    resetToIdle();
    Q_EMIT changed();
}

QCoro::Task<> VoiceInput::cancelVoice() {
    if (m_disposed || !m_recording || m_busy) co_return;
    const SessionScope::Guard guard = m_scope.guard();
    const std::shared_ptr<PluginChatVoiceRecorder> recorder = m_recorder;
    const std::optional<QString> path = m_recordingPath;
    m_recordTimer.cancel();
    // m_recording stays true during the wait, so m_busy is what keeps out a confirm or a second
    // cancel.
    m_busy = true;
    try {
        co_await recorder->cancel();
    } catch (...) {
        // The file goes below either way.
    }
    removeRecording(path);
    if (!guard) co_return;
    resetToIdle();
    Q_EMIT changed();
}

void VoiceInput::dispose() {
    if (m_disposed) return;
    m_disposed = true;
    // The scope ends before the recorder is disposed, so a step resumed by that already finds its
    // guard false. Such a step may delete the same file again, which does no harm.
    m_scope.end();
    m_recordTimer.cancel();
    m_recorder->dispose();
    removeRecording(m_recordingPath);
    m_recording = false;
    m_transcribing = false;
    m_recordingPath.reset();
    m_recordDuration = std::chrono::seconds(0);
}

}  // namespace vorlane
