#pragma once

#include "features/employees/domain/GenerationJob.h"

#include <QString>

namespace vorlane::test {

// A job phase as the tests' tables write it.
inline QString phaseName(GenerationPhase p) {
    switch (p) {
        case GenerationPhase::queued:
            return QStringLiteral("queued");
        case GenerationPhase::generating:
            return QStringLiteral("generating");
        case GenerationPhase::completed:
            return QStringLiteral("completed");
        case GenerationPhase::failed:
            return QStringLiteral("failed");
    }
    return {};
}

}  // namespace vorlane::test
