/*
 * Fills one entry of the conversation list from JSON, leaving the choice of title and the date
 * parsing to the shared field rules.
 */
#include "core/network/dto/SessionSummaryDto.h"

#include "core/network/dto/DtoFields.h"

namespace vorlane {

SessionSummaryDto SessionSummaryDto::fromJson(const boost::json::object& o) {
    SessionSummaryDto s;
    s.id = dto::text(o, "id");
    s.conversationId = dto::text(o, "conversationId");
    s.assistantType = dto::text(o, "assistantType");
    s.title = dto::sessionTitle(o, QStringLiteral("新会话"));
    s.pinTime = dto::integer(o, "pinTime");
    s.sortOrder = dto::integer(o, "sortOrder");
    // The choice falls on presence, not on validity: an unparsable updateTime leaves updatedAt
    // empty even when createTime holds a good date.
    if (const auto* when = dto::elseMember(o, "updateTime", "createTime")) {
        s.updatedAt = dto::parseDate(dto::valueText(when));
    }
    return s;
}

}  // namespace vorlane
