#pragma once

#include <QString>
#include <QStringList>
#include <boost/json.hpp>

#include <qcoro/qcorotask.h>
#include <optional>

namespace vorlane {

class ApiClient;

// The log of generated materials and the state of running image and video jobs.
class MaterialApi {
public:
    explicit MaterialApi(ApiClient& client) : m_client(client) {}

    // The first page of the log, as the server sends it; all types without `materialType`.
    QCoro::Task<boost::json::object> page(std::optional<QString> materialType = std::nullopt,
                                          int size = 20);
    QCoro::Task<> remove(QStringList ids);
    // One poll of a job's state, as the server sends it.
    QCoro::Task<boost::json::object> imageStatus(QString taskId);
    QCoro::Task<boost::json::object> videoStatus(QString taskId);

private:
    ApiClient& m_client;
};

}  // namespace vorlane
