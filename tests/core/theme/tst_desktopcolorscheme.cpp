/*
 * Checks that DesktopColorScheme takes dark or light from the desktop portal over D-Bus, at its
 * start and on later changes. A fake portal owns the real service name on the session bus and
 * answers from its own thread, while the tests build the scheme on the main thread. The tests set
 * the fake's value before building a scheme, or send the change signal themselves.
 */
#include "core/theme/SystemColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

#include <QThread>

using namespace vorlane;

namespace {

// The scheme is given only a palette flag, no bus address, so the fake has to appear under the
// portal's real name and path.
const QString portalName = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

}  // namespace

// The portal's settings, answering from a thread of their own so that the scheme's blocking
// read at start gets its answer.
class FakePortalSettings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Written by the test thread and read on the fake's thread, hence atomic.
    std::atomic<uint> scheme = 0;

public Q_SLOTS:
    // The slot's name is the D-Bus method name, so its spelling and capital letter matter.
    QDBusVariant Read(const QString& group, const QString& key) {
        if (group != QLatin1String("org.freedesktop.appearance") ||
            key != QLatin1String("color-scheme"))
            return QDBusVariant(QVariant(QString()));
        // A variant inside a variant, as the portal answers.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(uint(scheme)))));
    }
};

// Needs a D-Bus session bus without a desktop portal (scripts/test runs one); skips elsewhere.
class TestDesktopColorScheme : public QObject {
    Q_OBJECT

    const QString m_name = QStringLiteral("fake-portal");
    QThread m_thread;
    // Stays null when initTestCase skips, which tells cleanupTestCase that there is nothing to
    // take down.
    FakePortalSettings* m_settings = nullptr;
    bool m_ready = false;

    QDBusConnection portal() const { return QDBusConnection(m_name); }

private Q_SLOTS:
    void initTestCase() {
        if (!QDBusConnection::sessionBus().isConnected()) QSKIP("no D-Bus session bus");
        // A named connection of its own keeps the fake apart from the shared session bus
        // connection; portal() finds it again by this name.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name);
        if (!bus.registerService(portalName)) QSKIP("a desktop portal runs on this bus");
        m_settings = new FakePortalSettings;
        // The object must have no parent to be moved, and its thread runs before the object is
        // exported, so calls can be answered there.
        m_settings->moveToThread(&m_thread);
        m_thread.start();
        QVERIFY(bus.registerObject(portalPath, m_settings, QDBusConnection::ExportAllSlots));
        m_ready = true;
    }
    void cleanupTestCase() {
        if (m_settings) {
            portal().unregisterObject(portalPath);
            portal().unregisterService(portalName);
            // The object lives on the other thread, so its deletion is queued there before the
            // loop is told to quit. The wait matters because a QThread must not be destroyed while
            // it runs.
            QMetaObject::invokeMethod(m_settings, &QObject::deleteLater);
            m_thread.quit();
            m_thread.wait();
        }
        QDBusConnection::disconnectFromBus(m_name);
    }

    void readsThePortalAtStart_data() {
        QTest::addColumn<uint>("scheme");
        QTest::addColumn<bool>("paletteDark");
        QTest::addColumn<bool>("dark");
        // The portal's value is 1 for dark, 2 for light and 0 for no preference. The first two
        // rows set the palette to the opposite, to show that the portal wins; with 0 the palette
        // decides.
        QTest::newRow("dark") << 1u << false << true;
        QTest::newRow("light") << 2u << true << false;
        QTest::newRow("no preference, dark palette") << 0u << true << true;
        QTest::newRow("no preference, light palette") << 0u << false << false;
    }
    void readsThePortalAtStart() {
        QFETCH(uint, scheme);
        QFETCH(bool, paletteDark);
        QFETCH(bool, dark);
        m_settings->scheme = scheme;
        const DesktopColorScheme desktop(paletteDark);
        QCOMPARE(desktop.isDark(), dark);
    }

    void followsThePortalsChanges() {
        m_settings->scheme = 2;
        DesktopColorScheme desktop(false);
        QVERIFY(!desktop.isDark());
        QSignalSpy spy(&desktop, &SystemColorScheme::changed);
        const auto send = [this](const QString& group, uint value) {
            QDBusMessage signal = QDBusMessage::createSignal(
                portalPath, QStringLiteral("org.freedesktop.portal.Settings"),
                QStringLiteral("SettingChanged"));
            // A single variant here, where Read nests one inside another.
            signal << group << QStringLiteral("color-scheme")
                   << QVariant::fromValue(QDBusVariant(QVariant(value)));
            QVERIFY(portal().send(signal));
        };
        // The fake's stored value stays 2, so turning dark shows that the value is taken from the
        // signal.
        send(QStringLiteral("org.freedesktop.appearance"), 1);
        // The signal is delivered through the event loop, which this macro keeps running while it
        // waits.
        QTRY_COMPARE(spy.count(), 1);
        QVERIFY(desktop.isDark());
        // Another group's key of that name, then the change back.
        send(QStringLiteral("org.gnome.desktop.interface"), 2);
        send(QStringLiteral("org.freedesktop.appearance"), 2);
        // Three messages were sent but two changes are expected: to dark and back.
        QTRY_COMPARE(spy.count(), 2);
        QVERIFY(!desktop.isDark());
    }
};

QTEST_GUILESS_MAIN(TestDesktopColorScheme)
#include "tst_desktopcolorscheme.moc"
