#pragma once

#include "core/network/dto/DtoFields.h"

#include <QString>
#include <boost/json.hpp>

namespace vorlane {

// One generated song.
struct MusicTrackDto {
    QString id;
    QString audioId;
    QString taskId;
    QString materialStatus;
    QString title;
    QString audioUrl;  // resolved; "" when none
    QString imageUrl;  // resolved; "" when none
    QString lyricText;

    bool completed() const;
    bool failed() const;

    // One element of a history record's "resources", with the record's status and task.
    static MusicTrackDto fromResourceJson(const boost::json::object& o,
                                          const dto::MediaResolver& resolveMedia,
                                          const QString& materialStatus, const QString& taskId);
    // One element of a task's song list; its "lyrics" object takes precedence.
    static MusicTrackDto fromTaskJson(const boost::json::object& o,
                                      const dto::MediaResolver& resolveMedia);
    bool operator==(const MusicTrackDto&) const = default;
};

}  // namespace vorlane
