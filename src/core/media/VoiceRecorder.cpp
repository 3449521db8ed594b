/*
 * Holds the one factory for voice recorders, returned by reference so that callers can replace the
 * default.
 */
#include "core/media/VoiceRecorder.h"

#include "core/media/AudioSourceRecorder.h"

namespace vorlane {

VoiceRecorderFactory& voiceRecorderFactory() {
    static VoiceRecorderFactory factory = []() -> std::unique_ptr<VoiceRecorder> {
        return std::make_unique<AudioSourceRecorder>();
    };
    return factory;
}

}  // namespace vorlane
