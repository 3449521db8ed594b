#pragma once

#include <QString>

namespace vorlane {

// The order of the memory list, also sent to the server.
enum class MemorySortOrder { newest, oldest };

// The "orderBy" text of an order.
inline QString memorySortOrderApiValue(MemorySortOrder order) {
    return order == MemorySortOrder::newest ? QStringLiteral("newest") : QStringLiteral("oldest");
}

}  // namespace vorlane
