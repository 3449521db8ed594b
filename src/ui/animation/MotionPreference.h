#pragma once

namespace vorlane {

// Whether the platform asks for animations to be switched off. Without an installed preference,
// animations are on.
class MotionPreference {
public:
    virtual ~MotionPreference() = default;
    virtual bool animationsDisabled() const = 0;

    static const MotionPreference& current();
    // nullptr restores the default. The preference is not owned.
    static void setCurrent(const MotionPreference* preference);
};

}  // namespace vorlane
