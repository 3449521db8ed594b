#pragma once

#include "core/network/dto/AgentDto.h"

#include <QList>

#include <qcoro/qcorotask.h>

namespace vorlane {

class ApiClient;

// The advisors configured on the server.
class AgentApi {
public:
    explicit AgentApi(ApiClient& client) : m_client(client) {}

    // In the server's order.
    QCoro::Task<QList<AgentDto>> list();

private:
    ApiClient& m_client;
};

}  // namespace vorlane
