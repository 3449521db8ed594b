/*
 * Two desktop settings are folded into a single yes-or-no answer about animations. The constructor
 * subscribes to changes and reads both values; later changes pass through the same conversions and
 * are announced only when the combined answer flips. install() also publishes the object as the
 * current MotionPreference, and the destructor withdraws it.
 */
#include "ui/animation/DesktopMotionPreference.h"

#include "ui/theme/DesktopPortal.h"

#include <QDBusVariant>

namespace vorlane {

namespace {
QString enableAnimations() { return QStringLiteral("enable-animations"); }
QString reducedMotion() { return QStringLiteral("reduced-motion"); }
}  // namespace

DesktopMotionPreference::DesktopMotionPreference(QObject* parent) : QObject(parent) {
    // SLOT() names the slot by its signature text, so renaming it or changing its parameters
    // breaks the connection at run time, not at compile time.
    portal::watchSettings(this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    if (const auto v = portal::readSetting(portal::gnomeInterface, enableAnimations()))
        m_enableAnimations = flagFromVariant(*v);
    if (const auto v = portal::readSetting(portal::appearance, reducedMotion()))
        m_reducedMotion = numberFromVariant(*v);
}

DesktopMotionPreference::~DesktopMotionPreference() {
    // The comparison leaves a preference that was installed later in place when this one dies.
    if (&MotionPreference::current() == this) MotionPreference::setCurrent(nullptr);
}

DesktopMotionPreference* DesktopMotionPreference::install(QObject* owner) {
    auto* preference = new DesktopMotionPreference(owner);
    MotionPreference::setCurrent(preference);
    return preference;
}

bool DesktopMotionPreference::animationsDisabled() const {
    // A missing value counts as no wish. Only an explicit false or exactly 1 disables animations,
    // so a reduced-motion of 2 leaves them on.
    return (m_enableAnimations && !*m_enableAnimations) ||
           (m_reducedMotion && *m_reducedMotion == 1);
}

std::optional<bool> DesktopMotionPreference::flagFromVariant(const QVariant& value) {
    const QVariant v = portal::unwrap(value);
    // The exact type is required because toBool() would also convert numbers and strings.
    if (v.metaType() != QMetaType::fromType<bool>()) return std::nullopt;
    return v.toBool();
}

std::optional<uint> DesktopMotionPreference::numberFromVariant(const QVariant& value) {
    const QVariant v = portal::unwrap(value);
    if (v.metaType() != QMetaType::fromType<uint>() && v.metaType() != QMetaType::fromType<int>())
        return std::nullopt;
    return v.toUInt();
}

void DesktopMotionPreference::onSettingChanged(const QString& group, const QString& key,
                                               const QDBusVariant& value) {
    const bool before = animationsDisabled();
    if (group == portal::gnomeInterface && key == enableAnimations()) {
        // A value of another type clears the stored one, which returns this setting to no wish.
        m_enableAnimations = flagFromVariant(value.variant());
    } else if (group == portal::appearance && key == reducedMotion()) {
        m_reducedMotion = numberFromVariant(value.variant());
    } else {
        return;
    }
    // If enable-animations is already false, reduced-motion going from 0 to 1 changes nothing and
    // emits nothing.
    if (animationsDisabled() != before) Q_EMIT changed();
}

}  // namespace vorlane
