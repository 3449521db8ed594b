/*
 * Forwards each request to one of three network services: song tasks and history to MusicApi,
 * polishing to CompletionApi and speech to ChatApi. The methods are not coroutines themselves;
 * they move their arguments on and hand back the service's task, so a failure inside it reaches
 * whoever awaits it.
 */
#include "features/music/data/ApiMusicRepository.h"

#include "core/network/ChatApi.h"
#include "core/network/CompletionApi.h"
#include "core/network/MusicApi.h"

namespace vorlane {

ApiMusicRepository::ApiMusicRepository(MusicApi* music, CompletionApi* completions, ChatApi* chat)
    : m_music(music), m_completions(completions), m_chat(chat) {
    // Q_ASSERT is compiled out when QT_NO_DEBUG is defined, so passing three non-null services is
    // a precondition and not a runtime check.
    Q_ASSERT(m_music && m_completions && m_chat);
}

std::optional<QCoro::Task<QList<MusicHistoryDto>>> ApiMusicRepository::history() {
    return m_music->page();
}

QCoro::Task<QList<MusicTrackDto>> ApiMusicRepository::taskTracks(QString taskId) {
    return m_music->task(std::move(taskId));
}

QCoro::Task<> ApiMusicRepository::removeHistory(QString id) {
    return m_music->remove(std::move(id));
}

std::optional<QCoro::Task<QString>> ApiMusicRepository::generate(MusicSongRequest request) {
    return m_music->generate(std::move(request));
}

std::optional<QCoro::Task<QString>> ApiMusicRepository::extend(
    QString audioId, std::optional<qint64> continueAt, bool defaultParamFlag, QString prompt,
    std::optional<QString> style, std::optional<QString> title) {
    return m_music->extend(std::move(audioId), continueAt, defaultParamFlag, std::move(prompt),
                           std::move(style), std::move(title));
}

std::optional<QCoro::Task<QString>> ApiMusicRepository::separate(QString audioId, QString taskId,
                                                                 QString type) {
    // One service call covers both kinds of separation; MusicController passes "split_stem" or
    // "separate_vocal" as the type.
    return m_music->vocalRemove(std::move(audioId), std::move(taskId), std::move(type));
}

std::optional<QCoro::Task<QString>> ApiMusicRepository::video(QString audioId, QString taskId) {
    return m_music->video(std::move(audioId), std::move(taskId));
}

QCoro::Task<QString> ApiMusicRepository::polish(QString prompt) {
    return m_completions->polish(QStringLiteral("music"), std::move(prompt));
}

QCoro::Task<QString> ApiMusicRepository::transcribeAudio(QByteArray bytes) {
    return m_chat->audioToText(std::move(bytes));
}

}  // namespace vorlane
