#pragma once

#include <QString>
#include <QVariant>

#include <optional>

class QObject;

namespace vorlane::portal {

// The desktop portal's settings on the session bus, as the program reads them.
inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
inline const QString appearance = QStringLiteral("org.freedesktop.appearance");
inline const QString gnomeInterface = QStringLiteral("org.gnome.desktop.interface");
constexpr int readTimeoutMs = 300;

// Reads one setting with a short limit; nothing without a bus, a portal or the setting.
std::optional<QVariant> readSetting(const QString& group, const QString& key);

// Connects `receiver`'s `slot` (taking QString, QString, QDBusVariant) to the settings'
// SettingChanged signal; false without a bus.
bool watchSettings(QObject* receiver, const char* slot);

// The value inside the variants that wrap it (Read answers a variant inside a variant).
QVariant unwrap(const QVariant& value);

}  // namespace vorlane::portal
