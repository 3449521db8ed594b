#pragma once

#include "features/employees/domain/GenerationJob.h"

#include <QList>
#include <QString>
#include <boost/json.hpp>

#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

// The generation studios' road to the material log. Errors reach the caller.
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
};

}  // namespace vorlane
