#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

namespace vorlane {

// Linear PCM as a WAV file stores it.
struct PcmFormat {
    int sampleRate = 16000;
    int channels = 1;
    int bitsPerSample = 16;

    int bytesPerFrame() const { return channels * bitsPerSample / 8; }
    bool operator==(const PcmFormat&) const = default;
};

// The 44-byte RIFF/WAVE header for `dataBytes` bytes of PCM samples.
QByteArray wavHeader(const PcmFormat& format, quint32 dataBytes);

// Writes a WAV file while its samples arrive: the header first (sizes zero), the samples as they
// come, the sizes once finished. The file is created exclusively (an existing entry, a symbolic
// link included, is refused) and readable by the user only. Failures raise FileSystemException.
class WavFileWriter {
public:
    WavFileWriter(const QString& path, PcmFormat format);
    ~WavFileWriter();  // closes without finishing; the file stays as written
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    // Appends whole frames; a trailing partial frame waits for the next call. Beyond the size a
    // RIFF file can describe, samples are dropped.
    void append(const QByteArray& samples);
    // Writes the sizes and closes the file.
    void finish();
    // Closes the file and deletes it.
    void discard();

    const QString& path() const { return m_path; }
    quint32 dataBytes() const { return m_dataBytes; }

private:
    QString m_path;
    PcmFormat m_format;
    QFile m_file;
    QByteArray m_partial;
    quint32 m_dataBytes = 0;
};

}  // namespace vorlane
