#pragma once

#include "core/async/SessionScope.h"
#include "core/async/TimerSource.h"
#include "media/PluginChatVoiceRecorder.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vorlane {

// Voice input for one text field (the chat composer, a studio's prompt): records the microphone
// into a WAV file, has it transcribed, appends the text to the field and deletes the file.
// idle -> recording (startVoice) -> transcribing (confirmVoice) -> idle, or recording -> idle
// (cancelVoice). Messages go to the owner's sink, only while this object is in use; once it is
// disposed (or destroyed) no pending step touches it again, and the recording's file is
// deleted whatever happens.
class VoiceInput : public QObject {
    Q_OBJECT

public:
    enum class State { Idle, Recording, Transcribing };

    struct Options {
        // The start of the file name: "voice_" for the composer.
        QString filePrefix;
        // True refuses a start (the composer while an answer is generating).
        std::function<bool()> startRefused;
        // Turns the recording's bytes into text. Copied into each confirm, so a call that
        // outlives this object stays valid.
        std::function<QCoro::Task<QString>(QByteArray)> transcribe;
        // Shows a message to the user (the composer's 3 s bar).
        std::function<void(const QString&)> showMessage;
        // The field's text, and its replacement (the owner puts the caret at the end and
        // focuses the field).
        std::function<QString()> text;
        std::function<void(const QString&)> setText;
        // The folder recordings go to; none: voiceRecordingFolder(). May throw.
        std::function<QString()> folder;
        // None: the program's recorder.
        std::unique_ptr<VoiceRecorder> recorder;
    };

    explicit VoiceInput(Options options, QObject* parent = nullptr);
    ~VoiceInput() override;

    // Each step completes once it is over; none of them throws.
    QCoro::Task<> startVoice();
    QCoro::Task<> confirmVoice();
    QCoro::Task<> cancelVoice();
    // Stops the ticker and the recorder and deletes the recording's file; pending steps end
    // without touching anything. Idempotent; the destructor calls it.
    void dispose();

    State state() const;
    bool isRecording() const { return m_recording; }
    bool isTranscribing() const { return m_transcribing; }
    // Whether startVoice() would start now (for the voice button).
    bool canStart() const;
    std::chrono::seconds recordDuration() const { return m_recordDuration; }
    QString recordDurationLabel() const;
    std::optional<QString> recordingPath() const { return m_recordingPath; }

Q_SIGNALS:
    // The state, the duration or the path changed.
    void changed();

private:
    void showMessage(const QString& text);
    void resetToIdle();

    Options m_options;
    std::shared_ptr<PluginChatVoiceRecorder> m_recorder;
    SessionScope m_scope;
    Timer m_recordTimer;
    std::chrono::seconds m_recordDuration{0};
    bool m_recording = false;
    bool m_transcribing = false;
    bool m_busy = false;  // a start or cancel is under way
    bool m_disposed = false;
    std::optional<QString> m_recordingPath;
};

// "MM:SS": whole minutes with at least two digits, then the seconds within the minute.
QString recordDurationLabel(std::chrono::seconds duration);

// The field's text after a transcript: the current text unchanged, one space when it has any
// non-space character, then the trimmed transcript. A blank transcript changes nothing.
QString appendTranscript(const QString& current, const QString& transcript);

}  // namespace vorlane
