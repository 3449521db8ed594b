#pragma once

#include <QString>

#include <optional>

namespace vorlane {

// The two generation studios.
enum class GenerationKind { image, video };

// "image" or "video": how a kind is named in requests and messages.
inline QString generationKindName(GenerationKind kind) {
    return kind == GenerationKind::image ? QStringLiteral("image") : QStringLiteral("video");
}

enum class GenerationPhase { queued, generating, completed, failed };

// One image or video generation; replaced by a changed copy, never edited while shared.
struct GenerationJob {
    QString id;
    GenerationKind kind = GenerationKind::image;
    QString title;
    QString prompt;
    QString ratio;    // "16:9"
    QString quality;  // "1K", "高清720p", ...
    int durationSeconds = 0;
    bool generateAudio = false;
    GenerationPhase phase = GenerationPhase::queued;
    double progress = 0.0;
    std::optional<QString> mediaAsset;  // a picture of the program's assets (demonstration only)
    std::optional<QString> mediaUrl;
    std::optional<QString> taskId;

    bool operator==(const GenerationJob&) const = default;
};

}  // namespace vorlane
