/*
 * Builds a song from two JSON shapes and judges its state. A history element takes status and task
 * id from its record, while an element of a task carries both itself and may hold a nested object
 * whose members win over its own. Both paths end in the same fields, on which the state checks
 * work.
 */
#include "core/network/dto/MusicTrackDto.h"

#include "core/json/Json.h"

namespace vorlane {

namespace {

const QString kUntitled = QStringLiteral("未命名音乐");

// lyrics.<a>, else <b> of the element; nullptr when both are missing or null.
const boost::json::value* preferLyrics(const boost::json::object& lyrics,
                                       const boost::json::object& o, std::string_view a,
                                       std::string_view b) {
    // An empty text counts as present: with lyrics.title "" and prompt "Rain" the title becomes
    // "", not "Rain".
    if (const auto* first = json::member(lyrics, a)) return first;
    return json::member(o, b);
}

}  // namespace

// An audio address alone is enough, whatever the status says, so a song with an address and the
// status FAILED is both completed and failed. A caller that tells the two apart depends on which
// it asks first.
bool MusicTrackDto::completed() const {
    return !audioUrl.isEmpty() || materialStatus.toUpper() == u"SUCCESS" || materialStatus == u"2";
}

// The words match in any case; the code "3" is compared as text.
bool MusicTrackDto::failed() const {
    const QString upper = materialStatus.toUpper();
    return upper == u"FAILED" || upper == u"FAIL" || materialStatus == u"3";
}

MusicTrackDto MusicTrackDto::fromResourceJson(const boost::json::object& o,
                                              const dto::MediaResolver& resolveMedia,
                                              const QString& materialStatus,
                                              const QString& taskId) {
    MusicTrackDto t;
    t.id = dto::text(o, "id");
    t.audioId = dto::text(o, "audioId");
    t.taskId = taskId;
    t.materialStatus = materialStatus;
    // The placeholder replaces a missing or null prompt only; an empty prompt gives an empty
    // title.
    t.title = dto::optText(o, "prompt").value_or(kUntitled);
    t.audioUrl = dto::mediaUrl(o, "originalUrl", resolveMedia);
    t.imageUrl = dto::mediaUrl(o, "localUrl", resolveMedia);
    t.lyricText = dto::text(o, "lyricText");
    return t;
}

MusicTrackDto MusicTrackDto::fromTaskJson(const boost::json::object& o,
                                          const dto::MediaResolver& resolveMedia) {
    // Static, so that the reference below can bind to an object that outlives the expression. With
    // it a missing or non-object "lyrics" needs no special case: every lookup in it finds nothing.
    static const boost::json::object kNoLyrics;
    const auto* lyricsValue = o.if_contains("lyrics");
    const boost::json::object& lyrics = (lyricsValue != nullptr && lyricsValue->is_object())
                                            ? lyricsValue->get_object()
                                            : kNoLyrics;

    MusicTrackDto t;
    t.id = dto::text(o, "id");
    t.audioId = dto::valueText(preferLyrics(lyrics, o, "audioId", "audioId"));
    t.taskId = dto::text(o, "taskId");
    t.materialStatus = dto::text(o, "materialStatus");
    const auto* title = preferLyrics(lyrics, o, "title", "prompt");
    t.title = title != nullptr ? dto::valueText(title) : kUntitled;
    t.audioUrl = dto::resolveMedia(
        dto::valueText(preferLyrics(lyrics, o, "audioUrl", "originalUrl")), resolveMedia);
    t.imageUrl = dto::resolveMedia(dto::valueText(preferLyrics(lyrics, o, "imageUrl", "localUrl")),
                                   resolveMedia);
    // Read from the nested object only, with no fallback to the element itself.
    t.lyricText = dto::text(lyrics, "lyricText");
    return t;
}

}  // namespace vorlane
