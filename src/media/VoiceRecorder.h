#pragma once

#include "media/VoiceRecordingConfig.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vorlane {

// The platform's microphone recorder: one recording at a time, written to the file it is given.
class VoiceRecorder {
public:
    virtual ~VoiceRecorder() = default;

    // Whether recording is allowed; none when the platform cannot tell.
    virtual QCoro::Task<std::optional<bool>> hasPermission() = 0;
    // Creates the file at `path` (exclusively) and starts recording into it; throws when it
    // cannot, leaving no file behind.
    virtual QCoro::Task<> start(VoiceRecordingConfig config, QString path) = 0;
    // Ends the recording and completes its file; the file's path, none when nothing was recording.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // Ends the recording and deletes its file.
    virtual QCoro::Task<> cancel() = 0;
    // Releases the microphone; a running recording ends as by cancel(). Idempotent.
    virtual void dispose() = 0;
};

// Makes the program's recorders (the Qt Multimedia form in the program, a fake in tests).
using VoiceRecorderFactory = std::function<std::unique_ptr<VoiceRecorder>()>;
VoiceRecorderFactory& voiceRecorderFactory();  // the one the program uses

}  // namespace vorlane
