#pragma once

#include <QObject>

#include <optional>

class QDBusVariant;

namespace vorlane {

// The desktop's preferred brightness, for the theme mode that follows the system.
class SystemColorScheme : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual bool isDark() const = 0;

Q_SIGNALS:
    void changed();
};

// Reads "color-scheme" of "org.freedesktop.appearance" from the desktop portal (1 = dark) and
// follows its changes; where the portal has no preference, the desktop palette's lightness holds.
class DesktopColorScheme : public SystemColorScheme {
    Q_OBJECT

public:
    explicit DesktopColorScheme(bool paletteIsDark, QObject* parent = nullptr);
    bool isDark() const override;

    // The portal's value as read: 0 no preference, 1 dark, 2 light.
    static std::optional<uint> schemeFromVariant(const QVariant& value);

private Q_SLOTS:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    bool m_paletteIsDark;
    std::optional<uint> m_portalScheme;
};

}  // namespace vorlane
