/*
 * Stands in for the backend without sending anything: the task calls finish at once, and the two
 * text calls wait on the current TimerSource.
 */
#include "features/music/data/DemoMusicRepository.h"

#include "core/async/TimerSource.h"

namespace vorlane {

using namespace std::chrono_literals;

QCoro::Task<QList<MusicTrackDto>> DemoMusicRepository::taskTracks(QString) { co_return {}; }

QCoro::Task<> DemoMusicRepository::removeHistory(QString) { co_return; }

QCoro::Task<QString> DemoMusicRepository::polish(QString prompt) {
    co_await TimerSource::current().delay(350ms);
    // The ending is appended to the prompt, so polishing a result again adds it twice.
    co_return prompt + QStringLiteral("，旋律层次丰富，情绪递进自然，具有完整的歌曲结构。");
}

QCoro::Task<QString> DemoMusicRepository::transcribeAudio(QByteArray) {
    co_await TimerSource::current().delay(350ms);
    co_return QStringLiteral("这是一段语音输入");
}

}  // namespace vorlane
