/*
 * Combines a portal setting with a palette flag fixed at construction into one answer, isDark().
 * The constructor subscribes to the portal and then reads the value once; later notifications
 * replace the stored value.
 */
#include "ui/theme/SystemColorScheme.h"

#include "ui/theme/DesktopPortal.h"

#include <QDBusVariant>

namespace vorlane {

namespace {
QString colorScheme() { return QStringLiteral("color-scheme"); }
}  // namespace

DesktopColorScheme::DesktopColorScheme(bool paletteIsDark, QObject* parent)
    : SystemColorScheme(parent), m_paletteIsDark(paletteIsDark) {
    portal::watchSettings(this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    // Read once at start, so the first window already shows the right brightness.
    if (const auto value = portal::readSetting(portal::appearance, colorScheme()))
        m_portalScheme = schemeFromVariant(*value);
}

bool DesktopColorScheme::isDark() const {
    // A missing value and 0 both fall through to the palette; 2, like other nonzero values except
    // 1, means light even over a dark palette.
    if (m_portalScheme && *m_portalScheme != 0) return *m_portalScheme == 1;
    return m_paletteIsDark;
}

std::optional<uint> DesktopColorScheme::schemeFromVariant(const QVariant& value) {
    const QVariant v = portal::unwrap(value);
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    if (!ok) return std::nullopt;
    return scheme;
}

void DesktopColorScheme::onSettingChanged(const QString& group, const QString& key,
                                          const QDBusVariant& value) {
    if (group != portal::appearance || key != colorScheme()) return;
    const bool before = isDark();
    m_portalScheme = schemeFromVariant(value.variant());
    // With a light palette, 0 to 2 stays silent while 2 to 1 emits.
    if (isDark() != before) Q_EMIT changed();
}

}  // namespace vorlane
