/*
 * Writes PCM samples to a WAV file whose length is unknown until the end. The constructor writes a
 * header with zero sizes, append() adds whole frames and counts their bytes in m_dataBytes, and
 * finish() returns to the start to write the header again with that count. After finish() or
 * discard() the file is closed, and append() then throws.
 */
#include "media/WavFile.h"

#include "core/files/FileSystemException.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace vorlane {

namespace {

constexpr qint64 kHeaderBytes = 44;
// The RIFF size field counts the file after its first 8 bytes.
constexpr quint32 kMaxDataBytes = std::numeric_limits<quint32>::max() - (kHeaderBytes - 8);

void putU32(char* at, quint32 v) { qToLittleEndian<quint32>(v, at); }
void putU16(char* at, quint16 v) { qToLittleEndian<quint16>(v, at); }

QString failureText() { return QStringLiteral("录音文件写入失败"); }

}  // namespace

// Numbers are little-endian. One second of 16000 Hz mono 16-bit sound has 2-byte frames and 32000
// data bytes, so the RIFF size is 36 + 32000 = 32036.
QByteArray wavHeader(const PcmFormat& format, quint32 dataBytes) {
    QByteArray h(kHeaderBytes, '\0');
    char* p = h.data();
    const quint32 byteRate = quint32(format.sampleRate) * quint32(format.bytesPerFrame());
    memcpy(p, "RIFF", 4);
    putU32(p + 4, quint32(kHeaderBytes - 8) + dataBytes);
    memcpy(p + 8, "WAVEfmt ", 8);
    putU32(p + 16, 16);  // fmt chunk size
    putU16(p + 20, 1);   // PCM
    putU16(p + 22, quint16(format.channels));
    putU32(p + 24, quint32(format.sampleRate));
    putU32(p + 28, byteRate);
    putU16(p + 32, quint16(format.bytesPerFrame()));
    putU16(p + 34, quint16(format.bitsPerSample));
    memcpy(p + 36, "data", 4);
    putU32(p + 40, dataBytes);
    return h;
}

WavFileWriter::WavFileWriter(const QString& path, PcmFormat format)
    : m_path(path), m_format(format), m_file(path) {
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        throw FileSystemException(failureText(), path, m_file.errorString());
    }
    if (m_file.write(wavHeader(m_format, 0)) != kHeaderBytes) {
        // Read before discard(), since closing a QFile clears its error.
        const QString reason = m_file.errorString();
        discard();
        throw FileSystemException(failureText(), path, reason);
    }
}

WavFileWriter::~WavFileWriter() { m_file.close(); }

void WavFileWriter::append(const QByteArray& samples) {
    if (!m_file.isOpen())
        throw FileSystemException(failureText(), m_path, QStringLiteral("closed"));
    m_partial.append(samples);
    const qint64 frame = m_format.bytesPerFrame();
    // Rounded down to a whole frame, so the limit never splits one: 4294967259 bytes leave room
    // for 4294967256 with 4-byte frames.
    const qint64 room = qint64(kMaxDataBytes - m_dataBytes) / frame * frame;
    // With 2-byte frames, 5 waiting bytes give 4 to write and 1 to keep.
    const qint64 whole = std::min<qint64>(m_partial.size() / frame * frame, room);
    if (whole > 0 && m_file.write(m_partial.constData(), whole) != whole) {
        throw FileSystemException(failureText(), m_path, m_file.errorString());
    }
    m_dataBytes += quint32(whole);
    if (whole == room) {
        m_partial.clear();  // full: what is left is dropped
    } else {
        m_partial.remove(0, whole);
    }
}

void WavFileWriter::finish() {
    if (!m_file.isOpen())
        throw FileSystemException(failureText(), m_path, QStringLiteral("closed"));
    // An incomplete last frame is dropped, so the size covers whole frames only.
    m_partial.clear();
    const QByteArray header = wavHeader(m_format, m_dataBytes);
    const bool ok = m_file.seek(0) && m_file.write(header) == kHeaderBytes;
    const QString reason = m_file.errorString();
    m_file.close();
    if (!ok) throw FileSystemException(failureText(), m_path, reason);
}

void WavFileWriter::discard() {
    m_file.close();
    QFile::remove(m_path);
}

}  // namespace vorlane
