#pragma once

#include "core/network/dto/DtoFields.h"

#include <QString>
#include <boost/json.hpp>

namespace vorlane {

// One file of the material library.
struct StorageFileDto {
    QString id;
    QString fileName;
    QString fileType;  // lower case
    QString fileUrl;   // resolved; "" when none
    QString thumbnailUrl;

    bool isImage() const { return fileType == u"image"; }
    bool isVideo() const { return fileType == u"video"; }

    static StorageFileDto fromJson(const boost::json::object& o,
                                   const dto::MediaResolver& resolveMedia);
    bool operator==(const StorageFileDto&) const = default;
};

}  // namespace vorlane
