#pragma once

#include "features/employees/domain/GenerationJob.h"

#include <QString>

#include <optional>

namespace vorlane {

namespace generation {

// The frame's aspect ratio from "w:h": two decimal numbers, the second not zero; else 1.0.
double parseRatio(const QString& ratio);
// Minutes and seconds, each at least two digits: 754 gives "12:34".
QString formatElapsed(int seconds);
// What the progress notice says.
QString progressText(bool isVideo, GenerationPhase phase, bool foreground, int elapsedSeconds);
// Only http and https addresses reach the network, mpv and the downloads.
bool isWebAddress(const std::optional<QString>& url);
// The last "/"-separated part of an asset path, every "\" read as "/".
QString assetFileName(const QString& asset);

}  // namespace generation

// What one job's result shows.
struct GenerationResult {
    bool isVideo = false;
    GenerationPhase phase = GenerationPhase::queued;
    QString prompt;
    QString ratio;
    std::optional<QString> mediaAsset;
    std::optional<QString> mediaUrl;

    bool hasMedia() const { return mediaAsset.has_value() || mediaUrl.has_value(); }
    bool operator==(const GenerationResult&) const = default;
};

}  // namespace vorlane
