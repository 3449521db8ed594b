#pragma once

#include "core/network/dto/AppVersionDto.h"

#include <qcoro/qcorotask.h>

namespace vorlane {

class ApiClient;

// The update check.
class VersionApi {
public:
    explicit VersionApi(ApiClient& client) : m_client(client) {}

    // `versionCode` is the installed build number.
    QCoro::Task<AppVersionDto> check(qint64 versionCode);

private:
    ApiClient& m_client;
};

}  // namespace vorlane
