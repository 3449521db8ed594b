/*
 * Turns one history record into a task with its songs. The record's own members are read first,
 * because its status and task id are handed down to each song built from the list; an element that
 * is not an object is dropped.
 */
#include "core/network/dto/MusicHistoryDto.h"

#include "core/errors/VorlaneError.h"
#include "core/json/Json.h"

namespace vorlane {

MusicHistoryDto MusicHistoryDto::fromJson(const boost::json::object& o,
                                          const dto::MediaResolver& resolveMedia) {
    MusicHistoryDto h;
    h.taskId = dto::text(o, "taskId");
    const QString materialStatus = dto::text(o, "materialStatus");
    h.prompt = dto::textElse(o, "originalPrompt", "prePolishPrompt");
    h.id = dto::text(o, "id");
    // A null counts as absent here and leaves the song list empty.
    if (const auto* resources = json::member(o, "resources")) {
        const auto* list = resources->if_array();
        if (list == nullptr) {
            throw FormatException(
                QStringLiteral("Expected music history resources to be a JSON array."));
        }
        // The lambda reads h.taskId by reference, so that field must be filled before this call.
        h.resources = dto::objectsOf<MusicTrackDto>(*list, [&](const boost::json::object& element) {
            return MusicTrackDto::fromResourceJson(element, resolveMedia, materialStatus, h.taskId);
        });
    }
    return h;
}

}  // namespace vorlane
