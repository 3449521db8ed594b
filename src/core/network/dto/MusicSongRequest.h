#pragma once

#include <QString>

#include <optional>

namespace vorlane {

// One new song, from the music page to the generate request's body. The controller trims the
// texts before it is sent; the service sends them as they are.
struct MusicSongRequest {
    // A description in simple mode, the lyrics in lyrics mode.
    QString prompt;
    // Lyrics mode.
    bool customMode = false;
    QString title;
    QString style;
    // "f", "m" or "".
    QString vocalGender;
    // The prompt as it was before polishing.
    std::optional<QString> prePolishPrompt;

    bool operator==(const MusicSongRequest&) const = default;
};

}  // namespace vorlane
