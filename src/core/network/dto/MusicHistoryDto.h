#pragma once

#include "core/network/dto/DtoFields.h"
#include "core/network/dto/MusicTrackDto.h"

#include <QList>
#include <QString>
#include <boost/json.hpp>

namespace vorlane {

// One music task of the history with its songs.
struct MusicHistoryDto {
    QString taskId;
    QString id;  // the history record, used for deletion
    QString prompt;
    QList<MusicTrackDto> resources;

    // FormatException when "resources" is present but not a list.
    static MusicHistoryDto fromJson(const boost::json::object& o,
                                    const dto::MediaResolver& resolveMedia);
    bool operator==(const MusicHistoryDto&) const = default;
};

}  // namespace vorlane
