/*
 * Records from a Qt audio source into a WAV writer. Starting picks the device, checks the format,
 * opens the source and connects its readyRead signal to drain(), which appends the samples to the
 * writer. Stopping drains once more and finishes the file, while cancelling or disposing discards
 * it. A failed write is kept with the recording and reported by stop(). The recording is stored
 * only once its source is open, and a serial number tells a start that is still waiting that it
 * was cancelled.
 */
#include "media/AudioSourceRecorder.h"

#include "core/errors/VorlaneError.h"
#include "media/SoundServerInput.h"
#include "media/WavFile.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>
#include <QPointer>

#include <exception>

namespace vorlane {

struct AudioSourceRecorder::Recording {
    std::unique_ptr<WavFileWriter> writer;
    std::unique_ptr<QAudioSource> source;  // destroyed before the writer
    // Null after a failed write, which makes drain(), suspend() and resume() return at once.
    QIODevice* input = nullptr;            // the source's
    std::exception_ptr failure;            // a failed write; nothing more is written
};

namespace {

// `wanted` is `id`, or without one the input chosen on the sound server.
QAudioDevice inputDevice(const QByteArray& id, const QByteArray& wanted) {
    // No id: the input chosen on the sound server, else Qt's (the first it lists).
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    for (const QAudioDevice& device : inputs) {
        if (!wanted.isEmpty() && device.id() == wanted) return device;
    }
    // A requested id that is not listed gives a null device, so start() fails instead of recording
    // from another input.
    return id.isEmpty() ? QMediaDevices::defaultAudioInput() : QAudioDevice();
}

QAudioFormat::SampleFormat sampleFormat(int bits) {
    switch (bits) {
        case 8:
            return QAudioFormat::UInt8;
        case 16:
            return QAudioFormat::Int16;
        case 32:
            return QAudioFormat::Int32;
        default:
            // Sizes without a case, such as 24 bits, end up here and are refused by start().
            return QAudioFormat::Unknown;
    }
}

}  // namespace

AudioSourceRecorder::AudioSourceRecorder(QObject* parent) : QObject(parent) {}

AudioSourceRecorder::~AudioSourceRecorder() { dispose(); }

QCoro::Task<std::optional<bool>> AudioSourceRecorder::hasPermission() {
    co_return std::optional<bool>(true);
}

QCoro::Task<> AudioSourceRecorder::start(VoiceRecordingConfig config, QString path) {
    if (m_disposed) throw StateException(QStringLiteral("The recorder has been released."));
    // m_recording is still empty while a start waits for the sound server, so m_starting has to be
    // checked as well.
    if (m_recording || m_starting)
        throw StateException(QStringLiteral("A recording is already running."));
    QByteArray wanted = config.deviceId;
    if (wanted.isEmpty()) {
        // Asked without blocking; a cancel or a release meanwhile ends this start.
        const QPointer<AudioSourceRecorder> self(this);
        const quint64 serial = m_startSerial;
        m_starting = true;
        wanted = co_await soundServerDefaultInput();
        // The recorder may have been destroyed during the wait, so this check comes before any
        // member is touched.
        if (!self) throw StateException(QStringLiteral("The recorder has been released."));
        m_starting = false;
        if (m_disposed) throw StateException(QStringLiteral("The recorder has been released."));
        // cancel() moves the serial even when nothing is recording yet, and that is how it reaches
        // this waiting start.
        if (serial != m_startSerial)
            throw StateException(QStringLiteral("The recording was cancelled."));
    }
    const QAudioDevice device = inputDevice(config.deviceId, wanted);
    if (device.isNull()) throw StateException(QStringLiteral("No audio input device."));
    QAudioFormat format;
    format.setSampleRate(config.sampleRate);
    format.setChannelCount(config.channels);
    format.setSampleFormat(sampleFormat(config.bitsPerSample));
    if (format.sampleFormat() == QAudioFormat::Unknown || !device.isFormatSupported(format)) {
        throw StateException(QStringLiteral("The audio input refuses %1 Hz, %2 channel(s), %3 bit.")
                                 .arg(config.sampleRate)
                                 .arg(config.channels)
                                 .arg(config.bitsPerSample));
    }
    auto recording = std::make_unique<Recording>();
    // Created after the device and format checks, so a refused configuration never gets as far as
    // the writer.
    recording->writer = std::make_unique<WavFileWriter>(
        path, PcmFormat{config.sampleRate, config.channels, config.bitsPerSample});
    recording->source = std::make_unique<QAudioSource>(device, format);
    recording->input = recording->source->start();
    if (!recording->input || recording->source->error() != QAudio::NoError) {
        // The source goes before its writer is discarded. m_recording was not set, so another
        // start() is possible.
        recording->source.reset();
        recording->writer->discard();
        throw StateException(QStringLiteral("The audio input did not open."));
    }
    connect(recording->input, &QIODevice::readyRead, this, &AudioSourceRecorder::drain);
    m_recording = std::move(recording);
    co_return;
}

void AudioSourceRecorder::drain() {
    if (!m_recording || !m_recording->input) return;
    // Read before the checks below, so samples that must be dropped leave the buffer and cannot
    // reach the file later.
    const QByteArray samples = m_recording->input->readAll();
    if (samples.isEmpty() || m_recording->failure) return;
    // What arrives while suspended belongs to the interruption.
    if (m_recording->source->state() == QAudio::SuspendedState) return;
    try {
        m_recording->writer->append(samples);
    } catch (...) {
        // Kept for stop() to rethrow, since an exception must not leave a slot called by the event
        // loop.
        m_recording->failure = std::current_exception();
        m_recording->source->stop();
        m_recording->input = nullptr;
    }
}

QCoro::Task<std::optional<QString>> AudioSourceRecorder::stop() {
    if (!m_recording) co_return std::nullopt;
    // Fetches what is still buffered, while the source is running and its device can be read.
    drain();
    // Moved out first, so the recorder is free again even when the steps below throw.
    std::unique_ptr<Recording> recording = std::move(m_recording);
    recording->source->stop();
    if (recording->failure) {
        recording->writer->discard();
        std::rethrow_exception(recording->failure);
    }
    try {
        recording->writer->finish();
    } catch (...) {
        // A file that could not be finished is discarded, and the caller still gets the original
        // error.
        recording->writer->discard();
        throw;
    }
    co_return std::optional<QString>(recording->writer->path());
}

QCoro::Task<> AudioSourceRecorder::cancel() {
    ++m_startSerial;
    discardRecording();
    co_return;
}

void AudioSourceRecorder::dispose() {
    // Set for good: every later start() throws, and one that is still waiting fails when it
    // resumes.
    m_disposed = true;
    ++m_startSerial;
    discardRecording();
}

void AudioSourceRecorder::discardRecording() {
    if (!m_recording) return;
    std::unique_ptr<Recording> recording = std::move(m_recording);
    recording->source->stop();
    // The source is destroyed before the writer is discarded, so no more input can arrive for it.
    recording->source.reset();
    recording->writer->discard();
}

void AudioSourceRecorder::suspend() {
    if (!m_recording || !m_recording->input) return;
    // Samples from before the pause must be written first, because drain() drops everything once
    // the source is suspended.
    drain();
    m_recording->source->suspend();
}

void AudioSourceRecorder::resume() {
    if (!m_recording || !m_recording->input) return;
    m_recording->source->resume();
}

// Stays true while suspended and after a failed write, until the recording is stopped, cancelled
// or disposed.
bool AudioSourceRecorder::isRecording() const { return bool(m_recording); }

bool AudioSourceRecorder::isSuspended() const {
    return m_recording && m_recording->source &&
           m_recording->source->state() == QAudio::SuspendedState;
}

}  // namespace vorlane
