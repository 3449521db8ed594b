/*
 * Two plain structs carry the traffic between the studio page and its composer: a snapshot of
 * values goes down, and a set of std::function hooks goes back up. Neither holds logic; a default
 * snapshot describes an image composer with its settings closed, no references chosen and no work
 * running.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace vorlane {

// What the page hands its composer on every change.
struct GenerationComposerState {
    bool isVideo = false;
    bool generateAudio = true;
    QString ratio;
    QString quality;
    int durationSeconds = 4;
    bool settingsOpen = false;
    QString videoMode;  // "首尾帧" or "参考图"
    bool polishing = false;
    bool generating = false;
    // A disengaged optional differs from an engaged but empty value. Bytes, name and URL are
    // separate optionals, so the type itself doesn't require that they be set together.
    std::optional<QByteArray> referenceImageBytes;
    std::optional<QString> referenceImageName;
    std::optional<QString> referenceImageUrl;
    std::optional<QByteArray> lastFrameImageBytes;
    std::optional<QString> lastFrameImageName;
    std::optional<QByteArray> referenceVideoBytes;
    std::optional<QString> referenceVideoName;
    std::optional<QString> referenceVideoUrl;
    bool recording = false;
    bool transcribing = false;
    QString recordDurationLabel;
};

// The composer's calls back into its page.
struct GenerationComposerCallbacks {
    // These start out empty, and calling an empty std::function throws std::bad_function_call, so
    // a hook has to be assigned or tested before it is called.
    std::function<void()> onPickReferenceImage;
    std::function<void()> onRemoveReferenceImage;
    std::function<void()> onPickLastFrameImage;
    std::function<void()> onRemoveLastFrameImage;
    std::function<void()> onPickReferenceVideo;
    std::function<void()> onRemoveReferenceVideo;
    std::function<void(const QString&)> onSelectVideoMode;
    std::function<void()> onManageMaterials;
    std::function<void()> onToggleAudio;
    std::function<void()> onToggleSettings;
    std::function<void(const QString&)> onRatioChanged;
    std::function<void(const QString&)> onQualityChanged;
    std::function<void(int)> onDurationChanged;
    std::function<void()> onOptimizePrompt;
    std::function<void()> onGenerate;
    std::function<void()> onStartVoice;
    std::function<void()> onCancelVoice;
    std::function<void()> onConfirmVoice;
};

}  // namespace vorlane
