/*
 * Builds a library file from JSON, trimming its addresses, name and type on the way.
 */
#include "core/network/dto/StorageFileDto.h"

#include "core/text/Text.h"

namespace vorlane {

namespace {

// Trims before resolving, so an address of white space only becomes "" and stays "" instead of
// being resolved.
QString trimmedUrl(const boost::json::object& o, std::string_view key,
                   const dto::MediaResolver& resolve) {
    return dto::resolveMedia(text::trim(dto::text(o, key)), resolve);
}

}  // namespace

StorageFileDto StorageFileDto::fromJson(const boost::json::object& o,
                                        const dto::MediaResolver& resolveMedia) {
    StorageFileDto f;
    f.fileUrl = trimmedUrl(o, "fileUrl", resolveMedia);
    f.thumbnailUrl = trimmedUrl(o, "thumbnailUrl", resolveMedia);
    f.id = dto::text(o, "id");
    if (const auto* name = dto::elseMember(o, "fileName", "name")) {
        f.fileName = text::trim(dto::valueText(name));
    } else {
        // Used only when both names are missing or null; a blank fileName gives an empty name.
        f.fileName = QStringLiteral("未命名素材");
    }
    // isImage() and isVideo() compare with lower-case words and rely on this.
    f.fileType = text::trim(dto::text(o, "fileType")).toLower();
    return f;
}

}  // namespace vorlane
