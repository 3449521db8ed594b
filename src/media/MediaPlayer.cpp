#include "media/MediaPlayer.h"

#include "media/MpvMediaPlayer.h"

namespace vorlane {

MediaPlayerFactory& mediaPlayerFactory() {
    static MediaPlayerFactory factory = []() -> std::unique_ptr<MediaPlayer> {
        return std::make_unique<MpvMediaPlayer>();
    };
    return factory;
}

}  // namespace vorlane
