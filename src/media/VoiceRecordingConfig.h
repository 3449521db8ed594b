#pragma once

#include <QByteArray>

namespace vorlane {

// How every voice input records: the chat composer and the studios alike.
struct VoiceRecordingConfig {
    enum class Encoding { Wav };

    Encoding encoding = Encoding::Wav;
    int sampleRate = 16000;
    int channels = 1;
    int bitsPerSample = 16;
    int bitRate = 128000;
    bool autoGain = false;
    bool echoCancellation = false;
    bool noiseSuppression = false;
    QByteArray deviceId;  // empty: the default input device

    bool operator==(const VoiceRecordingConfig&) const = default;
};

inline const VoiceRecordingConfig voiceRecordingConfig{};

}  // namespace vorlane
