/*
 * Builds a template tile from one JSON record, trying several field names for the same value
 * because records may name it differently.
 */
#include "features/ppt/domain/PptTemplateItem.h"

#include "core/json/Json.h"

namespace vorlane {

PptTemplateItem PptTemplateItem::fromJson(const boost::json::object& o,
                                          const dto::MediaResolver& resolve) {
    const QString templateKey = dto::text(o, "templateId").trimmed();
    const QString recordKey = dto::text(o, "id").trimmed();
    QString cover;
    // Ordered by preference: the first field with a text wins, and the cover stays empty when
    // there is none.
    for (const char* key : {"coverUrl", "cover", "thumbnail", "previewUrl"}) {
        if (const auto value = json::optText(o, key)) {
            cover = *value;
            break;
        }
    }
    PptTemplateItem item;
    // With "templateId" t7 and "id" 42 the tile gets id t7 and record id 42; without a
    // "templateId" both are 42. Trimming makes an id of blanks count as missing.
    item.id = templateKey.isEmpty() ? recordKey : templateKey;
    item.recordId = recordKey;
    item.name = json::optText(o, "name").value_or(
        json::optText(o, "title").value_or(QStringLiteral("PPT模板")));
    // A cover that does not convert leaves the template without a picture.
    item.previewUrl = dto::resolveMedia(cover, resolve);
    return item;
}

}  // namespace vorlane
