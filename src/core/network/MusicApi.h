#pragma once

#include "core/network/dto/MusicHistoryDto.h"
#include "core/network/dto/MusicSongRequest.h"
#include "core/network/dto/MusicTrackDto.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>
#include <optional>

namespace vorlane {

class ApiClient;

// Music tasks: the history, the songs of a task, and new songs, extensions, separations and
// videos. Starting operations give the new task's id ("" when the server gave none).
class MusicApi {
public:
    explicit MusicApi(ApiClient& client) : m_client(client) {}

    // The first page of up to 50 music tasks.
    QCoro::Task<QList<MusicHistoryDto>> page();
    // One poll of a task's songs.
    QCoro::Task<QList<MusicTrackDto>> task(QString taskId);
    // Sends the request's texts as they are (empty ones left out).
    QCoro::Task<QString> generate(MusicSongRequest request);
    // `continueAt` is the second at which the extension starts.
    QCoro::Task<QString> extend(QString audioId, std::optional<qint64> continueAt,
                                bool defaultParamFlag, QString prompt,
                                std::optional<QString> style = std::nullopt,
                                std::optional<QString> title = std::nullopt);
    // `type` is "split_stem" or "separate_vocal".
    QCoro::Task<QString> vocalRemove(QString audioId, QString taskId, QString type);
    QCoro::Task<QString> video(QString audioId, QString taskId);
    QCoro::Task<> remove(QString id);

private:
    ApiClient& m_client;
};

}  // namespace vorlane
