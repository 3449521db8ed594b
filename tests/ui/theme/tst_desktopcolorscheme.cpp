/*
 * Runs DesktopColorScheme against a fake settings portal on a real session bus. A test puts a
 * value into the portal or removes it, then builds the scheme, which must take the value up at
 * construction. Later changes arrive as announcements through the event loop, so they are awaited.
 * All tests share one portal, so each sets or removes the value it depends on first.
 */
#include "ui/theme/SystemColorScheme.h"

#include "support/FakePortal.h"

#include <QSignalSpy>
#include <QTest>

using namespace vorlane;

namespace {
// Group and key that the freedesktop portal uses for the light or dark preference.
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");
}  // namespace

// Needs a D-Bus session bus without a desktop portal (scripts/test runs one); skips elsewhere.
class TestDesktopColorScheme : public QObject {
    Q_OBJECT

    test::FakePortal m_portal;

private Q_SLOTS:
    void initTestCase() {
        // start() returns the reason it failed, or an empty string. A skip in initTestCase() skips
        // the whole class.
        if (const QString why = m_portal.start(); !why.isEmpty()) QSKIP(qPrintable(why));
    }

    void readsThePortalAtStart_data() {
        QTest::addColumn<uint>("scheme");
        QTest::addColumn<bool>("paletteDark");
        QTest::addColumn<bool>("dark");
        // The palette is set against the portal's value in the first two rows, so they pass only
        // if the portal wins. With 0 the palette decides.
        QTest::newRow("dark") << 1u << false << true;
        QTest::newRow("light") << 2u << true << false;
        QTest::newRow("no preference, dark palette") << 0u << true << true;
        QTest::newRow("no preference, light palette") << 0u << false << false;
    }
    void readsThePortalAtStart() {
        QFETCH(uint, scheme);
        QFETCH(bool, paletteDark);
        QFETCH(bool, dark);
        m_portal.settings().set(appearance, colorScheme, scheme);
        const DesktopColorScheme desktop(paletteDark);
        QCOMPARE(desktop.isDark(), dark);
    }

    void withoutTheSettingThePaletteHolds() {
        m_portal.settings().remove(appearance, colorScheme);
        QVERIFY(DesktopColorScheme(true).isDark());
        QVERIFY(!DesktopColorScheme(false).isDark());
    }

    void followsThePortalsChanges() {
        m_portal.settings().set(appearance, colorScheme, 2u);
        DesktopColorScheme desktop(false);
        QVERIFY(!desktop.isDark());
        QSignalSpy spy(&desktop, &SystemColorScheme::changed);
        QVERIFY(m_portal.announce(appearance, colorScheme, 1u));
        // The signal comes over the bus, so the count is polled until it arrives.
        QTRY_COMPARE(spy.count(), 1);
        QVERIFY(desktop.isDark());
        // Another group's key of that name, then the change back.
        QVERIFY(m_portal.announce(QStringLiteral("org.gnome.desktop.interface"), colorScheme, 2u));
        QVERIFY(m_portal.announce(appearance, colorScheme, 2u));
        QTRY_COMPARE(spy.count(), 2);
        QVERIFY(!desktop.isDark());
    }
};

// Only a QCoreApplication is created, so no display is needed.
QTEST_GUILESS_MAIN(TestDesktopColorScheme)
#include "tst_desktopcolorscheme.moc"
