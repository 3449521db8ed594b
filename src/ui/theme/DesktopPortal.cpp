/*
 * Reads desktop settings over the session bus and subscribes to their changes. Without a bus both
 * calls report failure through their result, so a caller can fall back to another source.
 */
#include "ui/theme/DesktopPortal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace vorlane::portal {

std::optional<QVariant> readSetting(const QString& group, const QString& key) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    QDBusMessage read =
        QDBusMessage::createMethodCall(service, path, settingsInterface, QStringLiteral("Read"));
    read << group << key;
    // Blocks the calling thread until the answer arrives or the time limit passes; a timeout comes
    // back as an error message, which the type check below turns into nothing.
    const QDBusMessage reply = bus.call(read, QDBus::Block, readTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return unwrap(reply.arguments().constFirst());
}

bool watchSettings(QObject* receiver, const char* slot) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // The slot takes a QDBusVariant: the connection is refused while that type is unknown.
    qRegisterMetaType<QDBusVariant>();
    return bus.connect(service, path, settingsInterface, QStringLiteral("SettingChanged"), receiver,
                       slot);
}

QVariant unwrap(const QVariant& value) {
    QVariant v = value;
    // Loops because the nesting depth may vary: a number inside two variants takes two rounds, a
    // plain value none.
    while (v.metaType() == QMetaType::fromType<QDBusVariant>())
        v = qvariant_cast<QDBusVariant>(v).variant();
    return v;
}

}  // namespace vorlane::portal
