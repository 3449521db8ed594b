/*
 * Answers whether the desktop is dark from two sources: the portal's color-scheme value and, when
 * that gives no preference, a palette flag fixed at construction. The constructor subscribes to
 * changes and then reads the value once; both paths unwrap it through schemeFromVariant() into
 * m_portalScheme. changed() follows the answer of isDark(), not the raw value.
 */
#include "core/theme/SystemColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace vorlane {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");
constexpr int portalTimeoutMs = 300;

}  // namespace

DesktopColorScheme::DesktopColorScheme(bool paletteIsDark, QObject* parent)
    : SystemColorScheme(parent), m_paletteIsDark(paletteIsDark) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // The slot takes a QDBusVariant: the connection is refused while that type is unknown.
    qRegisterMetaType<QDBusVariant>();
    // Subscribed before the read below, so a change that lands between the two steps is still
    // delivered.
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"),
                this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    // Read once at start, so the first window already shows the right brightness.
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                       QStringLiteral("Read"));
    read << appearance << colorScheme;
    // Blocks the caller for at most 300 ms. After an error or a timeout m_portalScheme stays empty
    // and isDark() answers from the palette flag.
    const QDBusMessage reply = bus.call(read, QDBus::Block, portalTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        m_portalScheme = schemeFromVariant(reply.arguments().constFirst());
}

bool DesktopColorScheme::isDark() const {
    // 0 and an empty value fall through to the palette flag, 1 is dark, and another number is
    // light: 2 gives false even if the palette is dark.
    if (m_portalScheme && *m_portalScheme != 0) return *m_portalScheme == 1;
    return m_paletteIsDark;
}

std::optional<uint> DesktopColorScheme::schemeFromVariant(const QVariant& value) {
    QVariant v = value;
    // Read answers a variant inside a variant.
    while (v.canConvert<QDBusVariant>() && v.metaType() == QMetaType::fromType<QDBusVariant>())
        v = qvariant_cast<QDBusVariant>(v).variant();
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    if (!ok) return std::nullopt;
    return scheme;
}

void DesktopColorScheme::onSettingChanged(const QString& group, const QString& key,
                                          const QDBusVariant& value) {
    if (group != appearance || key != colorScheme) return;
    const bool before = isDark();
    m_portalScheme = schemeFromVariant(value.variant());
    // Going from 0 to 2 under a light palette leaves the answer false, so nothing is emitted.
    if (isDark() != before) Q_EMIT changed();
}

}  // namespace vorlane
