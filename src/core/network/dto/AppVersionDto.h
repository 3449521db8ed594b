#pragma once

#include <QString>
#include <boost/json.hpp>

namespace vorlane {

// The answer of the update check.
struct AppVersionDto {
    bool hasUpdate = false;
    bool forceUpdate = false;
    QString versionName;
    qint64 versionCode = 0;
    QString updateDesc;
    QString downloadUrl;  // as sent
    qint64 fileSize = 0;  // bytes
    QString md5;

    static AppVersionDto fromJson(const boost::json::object& o);
    bool operator==(const AppVersionDto&) const = default;
};

}  // namespace vorlane
