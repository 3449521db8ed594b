#pragma once

#include "ui/animation/MotionPreference.h"

#include <QObject>

#include <optional>

class QDBusVariant;

namespace vorlane {

// The desktop's wish for animations, from the desktop portal's settings: GNOME's
// "enable-animations" (false switches them off) and the portal's own "reduced-motion" (1 asks
// for less motion). Read once at start and followed through their changes; without a portal or
// either setting, animations stay on.
class DesktopMotionPreference : public QObject, public MotionPreference {
    Q_OBJECT

public:
    explicit DesktopMotionPreference(QObject* parent = nullptr);
    // Stops being the current preference if it is.
    ~DesktopMotionPreference() override;

    // Creates the preference, owned by `owner`, and makes it the current one.
    static DesktopMotionPreference* install(QObject* owner);

    bool animationsDisabled() const override;

    // A setting's value as the portal sends it, nothing when it has another type.
    static std::optional<bool> flagFromVariant(const QVariant& value);
    static std::optional<uint> numberFromVariant(const QVariant& value);

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    std::optional<bool> m_enableAnimations;
    std::optional<uint> m_reducedMotion;
};

}  // namespace vorlane
