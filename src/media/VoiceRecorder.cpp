/*
 * Holds the replaceable recorder factory, which makes an AudioSourceRecorder until another is
 * assigned.
 */
#include "media/VoiceRecorder.h"

#include "media/AudioSourceRecorder.h"

namespace vorlane {

VoiceRecorderFactory& voiceRecorderFactory() {
    static VoiceRecorderFactory factory = []() -> std::unique_ptr<VoiceRecorder> {
        return std::make_unique<AudioSourceRecorder>();
    };
    return factory;
}

}  // namespace vorlane
