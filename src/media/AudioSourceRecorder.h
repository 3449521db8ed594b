#pragma once

#include "media/VoiceRecorder.h"

#include <QObject>

#include <memory>

namespace vorlane {

// The program's recorder over Qt Multimedia's audio input: linear PCM in the configured rate,
// channels and sample size from the default input device (the one chosen on the sound server),
// written to a WAV file of our own as it arrives. start() asks the sound server for its chosen
// input without blocking the event loop. No input device, a format the device refuses or a
// source that does not open fail start(). While the source is suspended (an audio
// interruption, or suspend()) nothing is written; recording goes on when it resumes. Qt 6.4 cannot
// query the microphone permission, so hasPermission() answers true.
class AudioSourceRecorder : public QObject, public VoiceRecorder {
    Q_OBJECT

public:
    explicit AudioSourceRecorder(QObject* parent = nullptr);
    ~AudioSourceRecorder() override;

    QCoro::Task<std::optional<bool>> hasPermission() override;
    QCoro::Task<> start(VoiceRecordingConfig config, QString path) override;
    QCoro::Task<std::optional<QString>> stop() override;
    QCoro::Task<> cancel() override;
    void dispose() override;

    // Pauses and resumes the running recording as an audio interruption does.
    void suspend();
    void resume();
    bool isRecording() const;
    bool isSuspended() const;

private:
    struct Recording;
    void drain();
    void discardRecording();

    std::unique_ptr<Recording> m_recording;
    bool m_disposed = false;
    // A start waits for the sound server's answer; cancel() and dispose() move the serial.
    bool m_starting = false;
    quint64 m_startSerial = 0;
};

}  // namespace vorlane
