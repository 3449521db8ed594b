/*
 * Runs DesktopMotionPreference against a fake settings portal and checks the flag it derives from
 * two desktop settings. Tests put stored settings in place before building a preference, which
 * reads them at construction; later changes reach it as portal announcements, and the tests wait
 * for those to arrive. The last test installs the preference as the current one and watches theme
 * changes obey it. One portal serves all the tests, so each sets both keys before it builds a
 * preference.
 */
#include "ui/animation/DesktopMotionPreference.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"

#include "support/FakePortal.h"
#include "support/ManualFrameClock.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace vorlane;

namespace {
const QString gnome = QStringLiteral("org.gnome.desktop.interface");
const QString enableAnimations = QStringLiteral("enable-animations");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString reducedMotion = QStringLiteral("reduced-motion");
}  // namespace

// Needs a D-Bus session bus without a desktop portal (scripts/test runs one); skips elsewhere.
class TestDesktopMotionPreference : public QObject {
    Q_OBJECT

    test::FakePortal m_portal;
    test::ManualFrameClock m_clock;

    // Takes -1 to remove a key, which also clears what an earlier test stored. For example, (0,
    // -1) stores enable-animations as false and leaves reduced-motion absent.
    void setSettings(int enable, int reduced) {
        auto& s = m_portal.settings();
        if (enable < 0) {
            s.remove(gnome, enableAnimations);
        } else {
            s.set(gnome, enableAnimations, enable == 1);
        }
        if (reduced < 0) {
            s.remove(appearance, reducedMotion);
        } else {
            // The cast matters: the setting is read as an unsigned number, and a value of another
            // type is ignored.
            s.set(appearance, reducedMotion, uint(reduced));
        }
    }

private Q_SLOTS:
    void initTestCase() {
        // An empty string means the portal started; otherwise the text is the skip reason, and
        // skipping here skips every test in the class.
        if (const QString why = m_portal.start(); !why.isEmpty()) QSKIP(qPrintable(why));
    }

    // -1: the portal has no such setting.
    void readsTheDesktopAtStart_data() {
        QTest::addColumn<int>("enable");
        QTest::addColumn<int>("reduced");
        QTest::addColumn<bool>("disabled");
        QTest::newRow("no settings") << -1 << -1 << false;
        QTest::newRow("animations on") << 1 << -1 << false;
        QTest::newRow("animations off") << 0 << -1 << true;
        QTest::newRow("reduced motion") << -1 << 1 << true;
        QTest::newRow("no motion preference") << 1 << 0 << false;
        // Either setting is enough to disable: a reduced-motion of 0 does not override animations
        // that are switched off.
        QTest::newRow("off, no motion preference") << 0 << 0 << true;
    }
    void readsTheDesktopAtStart() {
        QFETCH(int, enable);
        QFETCH(int, reduced);
        QFETCH(bool, disabled);
        setSettings(enable, reduced);
        const DesktopMotionPreference preference;
        QCOMPARE(preference.animationsDisabled(), disabled);
    }

    void valuesOfAnotherTypeAreIgnored() {
        // Both strings would disable animations if they were converted to the expected types, so a
        // false flag shows that they were not.
        m_portal.settings().set(gnome, enableAnimations, QStringLiteral("false"));
        m_portal.settings().set(appearance, reducedMotion, QStringLiteral("1"));
        QVERIFY(!DesktopMotionPreference().animationsDisabled());
    }

    void followsTheDesktopsChanges() {
        setSettings(1, -1);
        DesktopMotionPreference preference;
        QVERIFY(!preference.animationsDisabled());
        QSignalSpy spy(&preference, &DesktopMotionPreference::changed);
        QVERIFY(m_portal.announce(gnome, enableAnimations, false));
        // The announcement arrives through the event loop, so the count is polled rather than
        // compared at once.
        QTRY_COMPARE(spy.count(), 1);
        QVERIFY(preference.animationsDisabled());
        // Another group's key of that name changes nothing; then the change back.
        QVERIFY(m_portal.announce(appearance, enableAnimations, true));
        QVERIFY(m_portal.announce(gnome, enableAnimations, true));
        QTRY_COMPARE(spy.count(), 2);
        QVERIFY(!preference.animationsDisabled());
        QVERIFY(m_portal.announce(appearance, reducedMotion, 1u));
        QTRY_COMPARE(spy.count(), 3);
        QVERIFY(preference.animationsDisabled());
    }

    // Installed, the desktop's setting decides whether a theme change animates.
    void installedPreferenceMakesChangesInstant() {
        setSettings(0, -1);
        // The installed preference lives and dies with this object, so resetting it later
        // uninstalls the preference.
        auto owner = std::make_unique<QObject>();
        auto* preference = DesktopMotionPreference::install(owner.get());
        QCOMPARE(&MotionPreference::current(), static_cast<const MotionPreference*>(preference));
        auto& state = AppThemeState::instance();
        state.setMode(AppThemeMode::dark);
        QVERIFY(!state.isChanging());
        QCOMPARE(state.palette().background, AppPalette::dark().background);

        QVERIFY(m_portal.announce(gnome, enableAnimations, true));
        // The announcement must have arrived before the next mode change, or that change would
        // still be instant.
        QTRY_VERIFY(!preference->animationsDisabled());
        state.setMode(AppThemeMode::light);
        QVERIFY(state.isChanging());
        // Steps 16 ms beyond the full duration so that the last step falls past its end.
        m_clock.run(AppThemeState::changeDurationMs + 16);
        QVERIFY(!state.isChanging());

        // Gone with its owner: the default (animations on) is back.
        owner.reset();
        QVERIFY(!MotionPreference::current().animationsDisabled());
        // The desktop last announced animations on, so the flag alone would read the same with the
        // old preference still in place; the type tells them apart.
        QVERIFY(dynamic_cast<const DesktopMotionPreference*>(&MotionPreference::current()) ==
                nullptr);
    }
};

QTEST_MAIN(TestDesktopMotionPreference)
#include "tst_desktopmotionpreference.moc"
