/*
 * Turns one record of the log into a plain value and works out phase and progress from its status
 * text on each call, so neither can fall out of step with it.
 */
#include "features/employees/domain/GenerationHistoryRecord.h"

#include "core/json/Json.h"

namespace vorlane {

GenerationHistoryRecord GenerationHistoryRecord::fromJson(
    const boost::json::object& record, const generation::MediaResolver& resolve) {
    GenerationHistoryRecord out;
    out.id = json::optText(record, "id");
    out.taskId = json::optText(record, "taskId");
    out.sessionName = json::optText(record, "sessionName");
    out.prompt = json::optText(record, "prompt")
                     .value_or(json::optText(record, "originalPrompt").value_or(QString()));
    out.status = generation::findStatus(record);
    // The search takes a JSON value, so the record is copied into one that lasts until the search
    // is over.
    const boost::json::value whole(record);
    out.mediaUrl = generation::findMediaUrl(&whole, resolve);
    return out;
}

GenerationPhase GenerationHistoryRecord::phase() const {
    // Failure is tested first, so a status that contains both "fail" and "complete" counts as
    // failed.
    if (status.contains(u"fail") || status == u"3") return GenerationPhase::failed;
    if (generation::isDoneStatus(status)) return GenerationPhase::completed;
    return GenerationPhase::generating;
}

double GenerationHistoryRecord::progress() const {
    return generation::isDoneStatus(status) ? 1.0 : 0.4;
}

}  // namespace vorlane
