/*
 * One process-wide pointer holds the installed preference; while it is null, a constant fallback
 * with animations on answers, so callers need no null check.
 */
#include "ui/animation/MotionPreference.h"

namespace vorlane {

namespace {

class AnimationsOn : public MotionPreference {
public:
    bool animationsDisabled() const override { return false; }
};

const MotionPreference* installed = nullptr;

}  // namespace

const MotionPreference& MotionPreference::current() {
    static const AnimationsOn fallback;
    return installed ? *installed : fallback;
}

void MotionPreference::setCurrent(const MotionPreference* preference) { installed = preference; }

}  // namespace vorlane
