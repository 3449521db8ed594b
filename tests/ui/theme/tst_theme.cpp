/*
 * Drives the program-wide AppThemeState through mode and desktop changes and checks which colours
 * are in effect at a given millisecond. Time comes from a hand-stepped clock and the motion
 * setting from a fake, so an animation stands still until a test advances it. Because the state is
 * a single shared instance, init() brings it back to light and at rest before each test. Further
 * tests cover the contrast helper, the fixed theme values, the reading of the desktop's scheme and
 * the theme installed on the application.
 */
#include "ui/animation/DesktopMotionPreference.h"
#include "ui/kit/KitStyle.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppTheme.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/Contrast.h"
#include "ui/theme/SystemColorScheme.h"

#include "support/ManualFrameClock.h"

#include <QApplication>
#include <QDBusVariant>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace vorlane;

namespace {

// A desktop preference under the test's control. Writing `dark` directly changes the answer
// silently, while set() also announces it; tests use the first to prepare and the second to act as
// the desktop. set() stores the value before it emits, so a listener that asks isDark() gets the
// new one.
class FakeColorScheme : public SystemColorScheme {
public:
    bool isDark() const override { return dark; }
    void set(bool value) {
        dark = value;
        Q_EMIT changed();
    }
    bool dark = false;
};

// Flattens a palette into a list of fixed order, so that isBetween() can compare three palettes by
// index. A colour missing here is not checked during an animation.
QList<QColor> colours(const AppPalette& p) {
    return {p.background, p.panel,  p.surface,      p.surfaceMuted,     p.userBubble,
            p.divider,    p.border, p.borderStrong, p.textPrimary,      p.textSecondary,
            p.textMuted,  p.accent, p.iconMuted,    p.thinkingIndicator};
}

// Every colour of `got` lies a fraction t of the way from a to b (to a rounding step).
bool isBetween(const AppPalette& got, const AppPalette& a, const AppPalette& b, double t) {
    const auto g = colours(got), x = colours(a), y = colours(b);
    for (int i = 0; i < g.size(); ++i) {
        // Going from 20 to 41 at t = 0.5 the exact value is 30.5, so 30 and 31 both pass. The
        // tolerance of one step leaves room for rounding either way. Alpha is not compared.
        const auto near = [t](int got, int from, int to) {
            return std::abs(got - (from + (to - from) * t)) <= 1.0;
        };
        if (!near(g[i].red(), x[i].red(), y[i].red()) ||
            !near(g[i].green(), x[i].green(), y[i].green()) ||
            !near(g[i].blue(), x[i].blue(), y[i].blue()))
            return false;
    }
    return true;
}

}  // namespace

// The fakes are members, so they live across all tests, and whatever one test leaves in them or in
// the shared state is there for the next until init() resets it.
class TestTheme : public QObject {
    Q_OBJECT

    test::ManualFrameClock m_clock;
    // Its `disabled` flag decides whether a mode change jumps or animates.
    test::FakeMotionPreference m_motion;
    FakeColorScheme m_system;

    AppThemeState& state() { return AppThemeState::instance(); }

private Q_SLOTS:
    void init() {
        // Back to a light program at rest.
        m_motion.disabled = true;
        // Takes m_system out of the state before its value is reset below. With animations off,
        // the mode change that follows lands at once and needs no clock steps.
        state().setSystemColorScheme(nullptr);
        state().setMode(AppThemeMode::light);
        m_system.dark = false;
        // Tests start with animations on; those that want a jump switch them off themselves.
        m_motion.disabled = false;
        QVERIFY(!state().isChanging());
        QCOMPARE(state().palette(), AppPalette::light());
    }

    void systemDarkGivesDarkPaletteEverywhere() {
        m_system.dark = true;
        state().setSystemColorScheme(&m_system);
        QVERIFY(!state().isDark());  // the mode is still light
        // Only now does the installed scheme count: the same dark preference was ignored a moment
        // ago under the light mode.
        state().setMode(AppThemeMode::system);
        QVERIFY(state().isDark());
        // One 16 ms frame more than the change lasts, so the colours have certainly reached their
        // target.
        m_clock.run(AppThemeState::changeDurationMs + 16);
        QWidget a;
        QWidget b(&a);
        QCOMPARE(AppPalette::of(&a), AppPalette::dark());
        // A child widget must resolve to the same palette as its parent.
        QCOMPARE(AppPalette::of(&b), AppPalette::dark());
        QCOMPARE(AppPalette::of(&b).background, QColor::fromRgba(0xFF14161A));
        QCOMPARE(state().theme().pageBackground, AppPalette::dark().background);
        QCOMPARE(state().theme().palette.color(QPalette::Window), AppPalette::dark().background);
        // The desktop turning light again is followed while the mode is system.
        m_system.set(false);
        QVERIFY(!state().isDark());
        m_clock.run(AppThemeState::changeDurationMs + 16);
        QCOMPARE(AppPalette::of(&a), AppPalette::light());
        // ... and ignored under an explicit mode.
        state().setMode(AppThemeMode::light);
        QSignalSpy spy(&state(), &AppThemeState::changed);
        // The desktop really does announce a change, but under an explicit mode it must cause no
        // notification at all.
        m_system.set(true);
        QCOMPARE(spy.count(), 0);
        QVERIFY(!state().isDark());
    }

    void settingTheSystemSchemeAppliesAtOnce() {
        state().setMode(AppThemeMode::system);
        m_system.dark = true;
        // Created after the mode was set, so it counts only what installing the scheme causes.
        QSignalSpy spy(&state(), &AppThemeState::changed);
        state().setSystemColorScheme(&m_system);
        QCOMPARE(spy.count(), 1);
        // Animations are on here, yet installing a scheme must not start one; only the change
        // itself is notified, once.
        QVERIFY(!state().isChanging());
        QCOMPARE(state().palette(), AppPalette::dark());
    }

    void modeChangeAnimatesOver200ms() {
        QSignalSpy spy(&state(), &AppThemeState::changed);
        state().setMode(AppThemeMode::dark);
        // The brightness is the target at once, the colours start where they were.
        QVERIFY(state().isDark());
        QCOMPARE(state().palette(), AppPalette::light());
        // The start of the change counts as a notification of its own, before any frame has run.
        QCOMPARE(spy.count(), 1);
        QVERIFY(m_clock.running());

        // Five frames of 20 ms make 100 ms, half of the 200 ms change, hence t = 0.5 below. With
        // the one at the start that makes 6 notifications.
        for (int frame = 1; frame <= 5; ++frame) {
            m_clock.advance(20);
            QCOMPARE(spy.count(), 1 + frame);  // one notification per frame
        }
        QVERIFY(state().isChanging());
        QVERIFY(isBetween(state().palette(), AppPalette::light(), AppPalette::dark(), 0.5));
        QVERIFY(state().palette() != AppPalette::light() &&
                state().palette() != AppPalette::dark());

        // 100 + 99 = 199 ms: one millisecond before the end the change must still count as
        // running.
        m_clock.advance(99);
        QVERIFY(state().isChanging());
        QVERIFY(
            isBetween(state().palette(), AppPalette::light(), AppPalette::dark(), 199.0 / 200.0));
        // Reaches 200 ms exactly. Notifications so far: 1 at the start, 5 in the loop, 1 at 199 ms
        // and this one, 8 in all.
        m_clock.advance(1);
        QCOMPARE(spy.count(), 8);
        QCOMPARE(state().palette(), AppPalette::dark());
        QVERIFY(!state().isChanging());
        // The clock is let go at the end, so a finished change costs no more frames; the extra
        // step below must add no notification.
        QVERIFY(!m_clock.running());
        m_clock.advance(16);
        QCOMPARE(spy.count(), 8);
    }

    void reversingMidwayStartsFromTheColoursInEffect() {
        state().setMode(AppThemeMode::dark);
        // Stops short of the 200 ms, so the colours in effect belong to neither palette.
        m_clock.run(96);
        const AppPalette midway = state().palette();
        QVERIFY(midway != AppPalette::light());
        state().setMode(AppThemeMode::light);
        QVERIFY(!state().isDark());
        // Turning back must not jump: the first colours of the new change are the last ones of the
        // old.
        QCOMPARE(state().palette(), midway);
        // The way back takes the full 200 ms again, however little of the first change had run. So
        // 100 ms is halfway from `midway` to light.
        m_clock.advance(100);
        QVERIFY(isBetween(state().palette(), midway, AppPalette::light(), 0.5));
        m_clock.advance(100);
        QCOMPARE(state().palette(), AppPalette::light());
    }

    void animationsOffChangesAtOnce() {
        m_motion.disabled = true;
        QSignalSpy spy(&state(), &AppThemeState::changed);
        state().setMode(AppThemeMode::dark);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(state().palette(), AppPalette::dark());
        QVERIFY(!state().isChanging());
        // The clock is not even started, so no frame is spent on a change that is already
        // complete.
        QVERIFY(!m_clock.running());
    }

    void sameBrightnessChangesNothing() {
        QSignalSpy spy(&state(), &AppThemeState::changed);
        // The mode is stored though nothing visible changes; with equal brightness there is
        // neither a notification nor an animation.
        state().setMode(AppThemeMode::system);  // no system preference: light
        QCOMPARE(state().mode(), AppThemeMode::system);
        QCOMPARE(spy.count(), 0);
        QVERIFY(!m_clock.running());
    }

    // A colour on a fixed background is moved only as far as it must go to reach a ratio.
    void readableOn_data() {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<double>("ratio");
        // True when the colour already reaches the ratio and must come back untouched.
        QTest::addColumn<bool>("kept");
        const QColor frame = QColor::fromRgb(0xE9E9E9);
        QTest::newRow("light notice") << QColor::fromRgb(0xC7C7C7) << frame << 4.5 << false;
        QTest::newRow("dark notice") << QColor::fromRgb(0x696B70) << frame << 4.5 << false;
        QTest::newRow("dark secondary") << QColor::fromRgb(0xB5B6BA) << frame << 4.5 << false;
        QTest::newRow("light secondary") << QColor::fromRgb(0x404040) << frame << 4.5 << true;
        QTest::newRow("badge on white")
            << QColor::fromRgb(0xA0A2A7) << QColor(Qt::white) << 3.0 << false;
        // On so dark a background even black falls short of 3:1, so the colour can only reach the
        // ratio by getting lighter. The rows on light backgrounds go the other way.
        QTest::newRow("light on dark")
            << QColor::fromRgb(0x464950) << QColor::fromRgb(0x1C1E22) << 3.0 << false;
    }
    void readableOn() {
        QFETCH(QColor, colour);
        QFETCH(QColor, background);
        QFETCH(double, ratio);
        QFETCH(bool, kept);
        const double before = contrastRatio(colour, background);
        const QColor got = vorlane::readableOn(colour, background, ratio);
        QVERIFY2(contrastRatio(got, background) >= ratio,
                 qPrintable(
                     QStringLiteral("%1 %2").arg(got.name()).arg(contrastRatio(got, background))));
        QCOMPARE(got == colour, kept);
        QCOMPARE(before >= ratio, kept);
        // The least move: halfway there would not do.
        if (!kept) {
            // If the midpoint already met the ratio, the colour was moved further than it had to
            // be. Whole-number division can bring a one-step move back to the start, (100 + 101) /
            // 2 = 100, so a midpoint equal to the original is accepted.
            const QColor half((colour.red() + got.red()) / 2, (colour.green() + got.green()) / 2,
                              (colour.blue() + got.blue()) / 2);
            QVERIFY(half == colour || contrastRatio(half, background) < ratio);
        }
        // The top of the scale: white has luminance 1 and black 0, and (1 + 0.05) / (0 + 0.05) =
        // 21.
        QCOMPARE(contrastRatio(Qt::black, Qt::white), 21.0);
    }

    void themeTable_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("overlay");
        QTest::addColumn<double>("hover");
        QTest::addColumn<double>("pressed");
        QTest::addColumn<double>("focus");
        QTest::addColumn<double>("splash");
        // The last four values are overlay opacities from 0 to 1, which the test turns into alpha
        // steps.
        QTest::newRow("light") << false << QColor::fromRgba(0xFF000000) << QColor(Qt::black)
                               << 0.035 << 0.055 << 0.06 << 0.07;
        QTest::newRow("dark") << true << QColor::fromRgba(0xFFF2F2F3) << QColor(Qt::white) << 0.07
                              << 0.10 << 0.12 << 0.12;
    }
    void themeTable() {
        QFETCH(bool, dark);
        QFETCH(QColor, text);
        QFETCH(QColor, overlay);
        const AppTheme theme = dark ? AppTheme::dark() : AppTheme::light();
        const AppPalette& palette = dark ? AppPalette::dark() : AppPalette::light();
        QCOMPARE(theme.isDark, dark);
        QCOMPARE(theme.pageBackground, palette.background);
        QCOMPARE(theme.textColor, palette.textPrimary);
        // Compared with a literal as well as with the palette, so changing the palette's text
        // colour alone still fails here.
        QCOMPARE(theme.textColor, text);
        QCOMPARE(theme.palette.color(QPalette::Window), palette.background);
        QCOMPARE(theme.palette.color(QPalette::Base), palette.background);
        QCOMPARE(theme.palette.color(QPalette::WindowText), text);
        QCOMPARE(theme.palette.color(QPalette::Text), text);
        QCOMPARE(theme.font.families(),
                 (QStringList{"Segoe UI", "Microsoft YaHei UI", "Microsoft YaHei", "PingFang SC",
                              "Noto Sans CJK SC", "sans-serif"}));
        // rgb() leaves out the alpha, so colour and opacity are checked apart. Opacity is rounded
        // to a step of 255: 0.035 * 255 = 8.925 must be stored as 9, and 0.055 * 255 = 14.025 as
        // 14.
        const auto check = [&](const QColor& got, double alpha) {
            QCOMPARE(got.rgb(), overlay.rgb());
            QCOMPARE(got.alpha(), qRound(alpha * 255));
        };
        QFETCH(double, hover);
        QFETCH(double, pressed);
        QFETCH(double, focus);
        QFETCH(double, splash);
        check(theme.hoverOverlay, hover);
        check(theme.highlightOverlay, pressed);
        check(theme.focusOverlay, focus);
        check(theme.splashOverlay, splash);
        // The controls' accent is readable on the page.
        const QColor highlight = theme.palette.color(QPalette::Highlight);
        // Lightness runs from 0 to 1, so the accent has to stand apart from the page by more than
        // 0.3 of that range, in either direction.
        QVERIFY(std::abs(highlight.lightnessF() - palette.background.lightnessF()) > 0.3);
    }

    void desktopSchemeFollowsThePortal() {
        // No portal answers here: the palette's lightness holds.
        DesktopColorScheme paletteDark(true);
        QVERIFY(paletteDark.isDark());
        DesktopColorScheme scheme(false);
        QVERIFY(!scheme.isDark());
        QSignalSpy spy(&scheme, &SystemColorScheme::changed);
        // Calls the slot by name, as if the portal's signal had come in, so no bus is needed. The
        // object lives in this thread, so the call is finished on return and the results can be
        // checked without waiting.
        const auto send = [&scheme](const QString& group, const QString& key, uint value) {
            QVERIFY(QMetaObject::invokeMethod(
                &scheme, "onSettingChanged", Q_ARG(QString, group), Q_ARG(QString, key),
                Q_ARG(QDBusVariant, QDBusVariant(QVariant::fromValue(value)))));
        };
        send("org.freedesktop.appearance", "color-scheme", 1);
        QVERIFY(scheme.isDark());
        QCOMPARE(spy.count(), 1);
        // The right group with another key, then the right key in another group. Both carry 2,
        // which would turn the scheme light if either half of the match were left out.
        send("org.freedesktop.appearance", "accent-color", 2);
        send("org.gnome.desktop.interface", "color-scheme", 2);
        QVERIFY(scheme.isDark());
        QCOMPARE(spy.count(), 1);
        send("org.freedesktop.appearance", "color-scheme", 2);
        QVERIFY(!scheme.isDark());
        QCOMPARE(spy.count(), 2);
        // "No preference" falls back to the palette, which is light: nothing changes.
        send("org.freedesktop.appearance", "color-scheme", 0);
        QVERIFY(!scheme.isDark());
        QCOMPARE(spy.count(), 2);
    }

    // Last: it leaves the desktop scheme installed.
    void installedThemeFollowsTheBrightness() {
        // Installs the real style and theme on the application, which replaces the fakes' part in
        // the state: from here on the desktop's scheme and motion setting are in effect.
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        QVERIFY(app);
        KitStyle::install(*app);
        AppTheme::install(*app);
        QVERIFY(qobject_cast<DesktopColorScheme*>(state().systemColorScheme()));
        // The desktop's animation setting is read and in effect.
        QVERIFY(dynamic_cast<const DesktopMotionPreference*>(&MotionPreference::current()));
        QCOMPARE(QApplication::palette().color(QPalette::Window), state().palette().background);
        QCOMPARE(QApplication::font().families(), AppTheme::fontFamilies());
        // The kit's style over Fusion: every scroll area gets the thin scroll bar.
        auto* style = qobject_cast<KitStyle*>(QApplication::style());
        // qobject_cast gives null for any other style, so this guards the use of the pointer
        // below.
        QVERIFY(style);
        QCOMPARE(style->baseStyle()->name(), QStringLiteral("fusion"));
        QScrollArea area;
        // The width comes from the style through the size hint, so the area need not be shown.
        QCOMPARE(area.verticalScrollBar()->sizeHint().width(), 8);
        state().setMode(AppThemeMode::dark);
        // The standard controls switch when the change starts; the program's colours animate.
        QCOMPARE(QApplication::palette().color(QPalette::Window), AppPalette::dark().background);
        QCOMPARE(QApplication::palette().color(QPalette::Text), AppPalette::dark().textPrimary);
        // Ends the first change before the next one starts, so that each switch is seen from rest.
        m_clock.run(AppThemeState::changeDurationMs + 16);
        state().setMode(AppThemeMode::light);
        QCOMPARE(QApplication::palette().color(QPalette::Window), AppPalette::light().background);
        // m_motion is no longer the setting in effect, so init() cannot cut a running change
        // short. Ending light and at rest lets its checks hold for a test that follows.
        m_clock.run(AppThemeState::changeDurationMs + 16);
    }

    void portalValueUnwrapsVariants() {
        // A D-Bus variant inside another one around the number 1: both layers have to be taken
        // off, while a bare number passes straight through.
        const QVariant nested =
            QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(1u)))));
        QCOMPARE(DesktopColorScheme::schemeFromVariant(nested), std::optional<uint>(1));
        QCOMPARE(DesktopColorScheme::schemeFromVariant(QVariant(2u)), std::optional<uint>(2));
        // A value that is not a number gives no answer at all rather than 0, since 0 is itself a
        // valid answer, "no preference".
        QCOMPARE(DesktopColorScheme::schemeFromVariant(QVariant(QStringLiteral("dark"))),
                 std::nullopt);
    }
};

// Creates the QApplication that the widgets need and that installedThemeFollowsTheBrightness()
// casts to.
QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
