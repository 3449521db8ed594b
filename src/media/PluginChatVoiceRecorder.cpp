/*
 * Passes recording calls on to one owned VoiceRecorder until dispose() sets m_disposed; after that
 * start() throws and the other calls answer by themselves. The flag is read before each co_await
 * and not again after it, so a call already waiting when dispose() runs still returns what the
 * recorder answers.
 */
#include "media/PluginChatVoiceRecorder.h"

#include "core/errors/VorlaneError.h"

namespace vorlane {

PluginChatVoiceRecorder::PluginChatVoiceRecorder(std::unique_ptr<VoiceRecorder> recorder)
    : m_recorder(recorder ? std::move(recorder) : voiceRecorderFactory()()) {}

PluginChatVoiceRecorder::~PluginChatVoiceRecorder() { dispose(); }

QCoro::Task<bool> PluginChatVoiceRecorder::hasPermission() {
    if (m_disposed) co_return false;
    const std::optional<bool> answer = co_await m_recorder->hasPermission();
    co_return answer.value_or(false);
}

QCoro::Task<> PluginChatVoiceRecorder::start(QString path) {
    // Thrown inside the coroutine, so it surfaces when the task is awaited.
    if (m_disposed) throw StateException(QStringLiteral("The recorder has been released."));
    co_await m_recorder->start(voiceRecordingConfig, std::move(path));
}

QCoro::Task<std::optional<QString>> PluginChatVoiceRecorder::stop() {
    if (m_disposed) co_return std::nullopt;
    co_return co_await m_recorder->stop();
}

QCoro::Task<> PluginChatVoiceRecorder::cancel() {
    if (m_disposed) co_return;
    co_await m_recorder->cancel();
}

void PluginChatVoiceRecorder::dispose() {
    if (m_disposed) return;
    // Set first, so the destructor's call after an explicit dispose() does nothing.
    m_disposed = true;
    m_recorder->dispose();
}

}  // namespace vorlane
