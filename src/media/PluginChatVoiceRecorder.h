#pragma once

#include "media/VoiceRecorder.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vorlane {

// The voice inputs' recorder: one platform recorder, created with the wrapper, always started
// with voiceRecordingConfig. After dispose() it refuses to start and has nothing to stop.
class PluginChatVoiceRecorder {
public:
    // `recorder` null: one from voiceRecorderFactory().
    explicit PluginChatVoiceRecorder(std::unique_ptr<VoiceRecorder> recorder = nullptr);
    ~PluginChatVoiceRecorder();
    PluginChatVoiceRecorder(const PluginChatVoiceRecorder&) = delete;
    PluginChatVoiceRecorder& operator=(const PluginChatVoiceRecorder&) = delete;

    // False also when the platform gives no answer.
    QCoro::Task<bool> hasPermission();
    QCoro::Task<> start(QString path);
    QCoro::Task<std::optional<QString>> stop();
    QCoro::Task<> cancel();
    void dispose();

    bool isDisposed() const { return m_disposed; }

private:
    std::unique_ptr<VoiceRecorder> m_recorder;
    bool m_disposed = false;
};

}  // namespace vorlane
