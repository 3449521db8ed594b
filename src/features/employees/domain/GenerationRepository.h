#pragma once

#include "features/employees/domain/GenerationJob.h"

#include <QList>
#include <QString>
#include <boost/json.hpp>

#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

// The generation studios' road to the completion service and the material log. Errors reach
// the caller.
class GenerationRepository {
public:
    virtual ~GenerationRepository() = default;

    // True for the demonstration: jobs run in the client and there is no signed-in user's
    // history to forget.
    virtual bool isLocal() const = 0;
    // The jobs a studio starts with, first row on top.
    virtual QList<GenerationJob> initialJobs(GenerationKind kind) const = 0;
    // The "records" of the first page of the kind's history; none when they are not a list.
    virtual QCoro::Task<std::optional<boost::json::array>> historyRecords(GenerationKind kind) = 0;
    // A media reference of a record as an absolute address.
    virtual QString resolveMediaUrl(const QString& url) const = 0;

    // Whether records of the material log can be deleted.
    virtual bool deletesRecords() const = 0;
    virtual QCoro::Task<> deleteRecord(QString id) = 0;

    // The creation answer's data, whatever its shape. Only for a repository that is not local.
    virtual QCoro::Task<boost::json::value> create(GenerationKind kind,
                                                   boost::json::object body) = 0;
    // One poll of a job's state. Only for a repository that is not local.
    virtual QCoro::Task<boost::json::object> status(GenerationKind kind, QString taskId) = 0;

    // The prompt polished for the kind.
    virtual QCoro::Task<QString> polish(GenerationKind kind, QString prompt) = 0;
};

}  // namespace vorlane
