#pragma once

#include <QString>
#include <boost/json.hpp>

#include <optional>

namespace vorlane {

// One thing the assistant remembers about the user.
struct MemoryEntryDto {
    QString id;
    QString content;
    QString category;
    QString source;
    qint64 importance = 0;
    qint64 hitCount = 0;
    QString memoryStatus = QStringLiteral("ACTIVE");
    std::optional<QString> conflictWithId;
    std::optional<QString> expiresAt;   // as sent
    std::optional<QString> createTime;  // as sent

    bool hasConflict() const { return memoryStatus == u"CONFLICT"; }

    static MemoryEntryDto fromJson(const boost::json::object& o);
    bool operator==(const MemoryEntryDto&) const = default;
};

}  // namespace vorlane
