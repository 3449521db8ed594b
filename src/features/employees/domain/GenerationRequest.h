#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vorlane {

// What a studio page asks of one run; the page has checked it before.
struct GenerationRequest {
    QString prompt;
    QString ratio;    // "1:1", "16:9"
    QString quality;  // image quality or video resolution label
    int durationSeconds = 0;
    bool generateAudio = false;
    QString mode;  // video: "first_last_frame" or "reference"
    // A picture picked from disk: the reference picture, or the first frame.
    std::optional<QByteArray> referenceImageBytes;
    // A library picture, used when no bytes are given.
    std::optional<QString> referenceImageUrl;
    std::optional<QByteArray> lastFrameBytes;
    std::optional<QByteArray> referenceVideoBytes;
    std::optional<QString> referenceVideoName;
    std::optional<QString> referenceVideoUrl;
};

}  // namespace vorlane
