/*
 * Reads the state of a template upload from JSON and decides from the status text alone whether it
 * has finished.
 */
#pragma once

#include "core/network/dto/DtoFields.h"

#include <QString>
#include <boost/json.hpp>

namespace vorlane {

// The state of an uploaded custom template.
struct PptTemplateUploadStatusDto {
    QString taskId;
    QString status;
    QString message;

    // Words match in any case, so "Success" counts. Any other status, an empty one included, is
    // just not completed; failure is not told apart from waiting.
    bool completed() const {
        const QString upper = status.toUpper();
        return upper == u"SUCCESS" || upper == u"COMPLETED" || status == u"2";
    }

    static PptTemplateUploadStatusDto fromJson(const boost::json::object& o) {
        return PptTemplateUploadStatusDto{dto::text(o, "taskId"), dto::text(o, "status"),
                                          dto::text(o, "message")};
    }
    bool operator==(const PptTemplateUploadStatusDto&) const = default;
};

}  // namespace vorlane
