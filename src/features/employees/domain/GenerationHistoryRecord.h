#pragma once

#include "features/employees/domain/GenerationAnswers.h"
#include "features/employees/domain/GenerationJob.h"

#include <QString>
#include <boost/json.hpp>

#include <optional>

namespace vorlane {

// One record of a studio's history in the material log.
struct GenerationHistoryRecord {
    std::optional<QString> id;
    std::optional<QString> taskId;
    std::optional<QString> sessionName;
    QString prompt;  // "prompt", else "originalPrompt", else ""
    QString status;  // the first status key that has a value, lower-cased; "" when none
    std::optional<QString> mediaUrl;

    // The record's fields; `resolve` makes its media reference an absolute address.
    static GenerationHistoryRecord fromJson(const boost::json::object& record,
                                            const generation::MediaResolver& resolve);

    // Failed, completed, or still generating, by the status.
    GenerationPhase phase() const;
    // 1.0 once done, 0.4 otherwise (failed records included).
    double progress() const;

    bool operator==(const GenerationHistoryRecord&) const = default;
};

}  // namespace vorlane
