#include "core/theme/SystemColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

using namespace vorlane;

// Needs a D-Bus session bus without a desktop portal (scripts/test runs one); skips elsewhere.
class TestDesktopColorScheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void portalSignalReachesTheScheme() {
        if (!QDBusConnection::sessionBus().isConnected()) QSKIP("no D-Bus session bus");
        const QString name = QStringLiteral("fake-portal");
        QDBusConnection portal = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        if (!portal.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
            QDBusConnection::disconnectFromBus(name);
            QSKIP("a desktop portal runs on this bus");
        }
        DesktopColorScheme scheme(false);
        QSignalSpy spy(&scheme, &SystemColorScheme::changed);
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant(1u)));
        QVERIFY(portal.send(signal));
        QTRY_COMPARE(spy.count(), 1);
        QVERIFY(scheme.isDark());
        portal.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        QDBusConnection::disconnectFromBus(name);
    }

};

QTEST_GUILESS_MAIN(TestDesktopColorScheme)
#include "tst_desktopcolorscheme.moc"
