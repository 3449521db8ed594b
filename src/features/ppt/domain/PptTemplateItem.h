#pragma once

#include "core/network/dto/DtoFields.h"

#include <QString>
#include <boost/json.hpp>

#include <utility>

namespace vorlane {

// Where the slides studio stands.
enum class PptPhase { idle, outlining, generating, completed, failed };

// One template tile: a catalogue template or one the user uploaded.
struct PptTemplateItem {
    QString id;        // sent as "templateId"
    QString recordId;  // the user's upload record; "" for catalogue templates
    QString name;
    QString previewUrl;  // an "assets/" path, an absolute address, or ""

    // `resolve` (may be empty) turns a server path into an absolute address.
    static PptTemplateItem fromJson(const boost::json::object& o,
                                    const dto::MediaResolver& resolve);
    PptTemplateItem copyWith(QString newName) const {
        PptTemplateItem item = *this;
        item.name = std::move(newName);
        return item;
    }
    bool operator==(const PptTemplateItem&) const = default;
};

}  // namespace vorlane
