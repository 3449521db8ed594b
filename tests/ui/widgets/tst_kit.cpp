/*
 * Checks the kit's controls by painted pixels, signals and focus, mostly on widgets inside a
 * Backdrop window, against colours computed from AppPalette. states_data builds a table of
 * factories that each create one control and return a Sample with a probe point and the expected
 * colours; states() passes each row to checkState. Other tests send input events and step m_clock
 * by hand, so slides, ripples and spinners advance by known times. Theme, motion preference and
 * clock are shared by the tests. setDark has to come before a test's own motion setting, and
 * cleanup restores the light theme and demands that no animation still holds the clock.
 */
#include "ui/assets/AppAssets.h"
#include "ui/kit/KitAvatar.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitCard.h"
#include "ui/kit/KitCheckBox.h"
#include "ui/kit/KitChoiceChip.h"
#include "ui/kit/KitDivider.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitPicture.h"
#include "ui/kit/KitSegmentedControl.h"
#include "ui/kit/KitSelect.h"
#include "ui/kit/KitSlider.h"
#include "ui/kit/KitSpinner.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/KitSwitch.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextField.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/DesignTokens.h"
#include "ui/theme/Themed.h"
#include "ui/widgets/ElidedText.h"
#include "ui/widgets/PictureLoader.h"

#include "core/network/AccessTokenStore.h"
#include "core/network/ApiClient.h"
#include "support/FakeBackend.h"
#include "support/KitStates.h"
#include "support/ManualFrameClock.h"
#include "support/MemoryTokenPersistence.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>

#include <tuple>

#include <cmath>
#include <functional>
#include <memory>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// The smallest pressable control: a `surface` fill under the overlays and nothing over them.
class PlainPressable : public KitPressable {
public:
    // The fixed size keeps (60, 20) at the centre of the control, the point at which the state
    // table and the activation test probe and click it.
    explicit PlainPressable(QWidget* parent = nullptr) : KitPressable(parent) {
        setFixedSize(120, 40);
        setRadius(10);
    }

protected:
    // The palette is read on each paint, so the fill follows a theme change without a cached
    // colour.
    void paintBackground(QPainter& painter, const KitControlState&) override {
        painter.fillRect(rect(), AppPalette::of(this).surface);
    }
    // With no content, a pixel in the middle shows the fill and whatever the base class lays over
    // it, and nothing else.
    void paintContent(QPainter&, const KitControlState&) override {}
};

// The pixel of `image` inside `area` farthest in lightness from `ground`: the ink of a label.
QColor strongestInk(const QImage& image, const QRect& area, const QColor& ground) {
    // The search starts from the ground, so an area without ink returns the ground itself. The
    // distance adds up the differences of the three channels. Soft glyph edges are mixtures of ink
    // and ground and so lie nearer to the ground than a fully covered pixel, which makes the
    // farthest pixel a good reading of the label's true colour.
    QColor strongest = ground;
    const auto distance = [&](const QColor& c) {
        return std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
               std::abs(c.blue() - ground.blue());
    };
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (distance(c) > distance(strongest)) strongest = c;
        }
    }
    return strongest;
}

// The buffer writes straight into bytes, so the encoded file never touches the disk. PNG loses
// nothing, so a picture of one colour decodes to that same colour and can be compared closely.
QByteArray pngOf(QSize size, const QColor& colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What the state table expects a row to show.
enum class Shows {
    overlays,         // hover, pressed and focus overlays
    overlaysNoFocus,  // hover and pressed; focus shows another way (a ring or a border)
    nothing,          // a control that only paints
};

// `make` with the overlays its row shows.
Make showing(Make make, Shows shows) {
    // Wraps a factory without changing it: the control is built first, then its Sample is
    // adjusted. A control that only paints gets an invalid overlay colour, and focusOverlay stays
    // true for the plain overlays case alone. The factory is moved into the closure because the
    // table row keeps it after states_data has returned.
    return [make = std::move(make), shows](Backdrop& w, const AppPalette& p, bool dark) {
        Sample s = make(w, p, dark);
        if (shows == Shows::nothing) s.overlayBase = QColor();
        s.focusOverlay = shows == Shows::overlays;
        return s;
    };
}

const QColor kBlue = QColor::fromRgba(0xFF1877F2);

// A kit colour as `p` gives it.
QColor colourIn(const KitColor& c, const AppPalette& p) { return c.role ? p.*c.role : c.fixed; }

}  // namespace

// The clock and the motion preference are members, so they last through the whole run and are
// shared by the tests. A test that leaves an animation running or the motion switched off would
// affect those after it.
class TestKit : public QObject {
    Q_OBJECT

    test::ManualFrameClock m_clock;
    test::FakeMotionPreference m_motion;

    // Motion is off while the mode changes, so the new colours apply at once and no transition
    // waits for frames that nobody steps. It is on again afterwards in any case; a test that wants
    // it off must say so after this call, as pressRipples does.
    void setDark(bool dark) {
        m_motion.disabled = true;
        AppThemeState::instance().setMode(dark ? AppThemeMode::dark : AppThemeMode::light);
        m_motion.disabled = false;
    }

private Q_SLOTS:
    void cleanup() {
        // Several tests compare with AppPalette::light() without setting a theme and depend on
        // this. It runs after a failed test too, and setDark also switches motion back on if the
        // test stopped before doing so.
        setDark(false);
        QCOMPARE(m_clock.users(), 0);  // every animation has let go of the clock
    }

    // Each factory creates a control in the given window and returns its Sample: the control, a
    // probe point clear of text and corners, the resting colour there, the colour its overlays are
    // made of, and the colour expected while disabled. The factories run later, in states(), so
    // what they need is captured by value and the colours come from the palette passed to them.
    void states_data() {
        addStateColumns();

        // The overlays on a filled button use the page colour, which is also its label colour,
        // since the theme's usual overlay colour is meant for light-on-dark or dark-on-light
        // grounds. While disabled, 38 % of the accent remains over the page.
        const Make filled = [](Backdrop& w, const AppPalette& p, bool) {
            auto* b = new KitButton(KitButton::Variant::filled, QStringLiteral("登录"), &w);
            b->setObjectName(QStringLiteral("kit-filled-button"));
            b->setFixedSize(200, 48);
            w.layout()->addWidget(b);
            return Sample{b, {12, 24}, p.accent, p.background, over(p.background, p.accent, 0.38)};
        };
        // Serves the two variants without a fill, text and link. Their resting and disabled
        // colours are both the bare page, so a difference at the probe point can come just from an
        // overlay.
        const auto clear = [](KitButton::Variant variant, const char* name) {
            return Make([variant, name](Backdrop& w, const AppPalette& p, bool dark) {
                auto* b = new KitButton(variant, QStringLiteral("忘记密码"), &w);
                b->setObjectName(QString::fromLatin1(name));
                w.layout()->addWidget(b);
                return Sample{b, {3, 18}, p.background, themeBase(dark), p.background};
            });
        };
        const Make outlined = [](Backdrop& w, const AppPalette& p, bool dark) {
            auto* b = new KitButton(KitButton::Variant::outlined, QStringLiteral("发送验证码"), &w);
            b->setObjectName(QStringLiteral("kit-outlined-button"));
            b->setFixedHeight(48);
            w.layout()->addWidget(b);
            return Sample{b, {10, 24}, p.background, themeBase(dark), p.background};
        };
        // The 20 px icon in the 36 px button covers 8 to 28, so (18, 4) is above the icon and
        // still inside the round shape.
        const Make icon = [](Backdrop& w, const AppPalette& p, bool dark) {
            auto* b =
                new KitIconButton(QStringLiteral("assets/images/original/close.png"), 20, 36, &w);
            b->setObjectName(QStringLiteral("kit-icon-button"));
            w.layout()->addWidget(b);
            return Sample{b, {18, 4}, p.background, themeBase(dark), p.background};
        };
        // The probe lies left of where text would start, on the field's muted fill. When disabled
        // the fill fades as well, to 38 % over the page.
        const Make field = [](Backdrop& w, const AppPalette& p, bool dark) {
            auto* f = new KitTextField(QString(), false, &w);
            f->setObjectName(QStringLiteral("kit-text-field"));
            w.layout()->addWidget(f);
            return Sample{f,
                          {8, 24},
                          p.surfaceMuted,
                          themeBase(dark),
                          over(p.background, p.surfaceMuted, 0.38)};
        };
        const Make check = [](Backdrop& w, const AppPalette& p, bool dark) {
            auto* c = new KitCheckBox(&w);
            c->setObjectName(QStringLiteral("kit-check-box"));
            w.layout()->addWidget(c);
            return Sample{c, {16, 3}, p.background, themeBase(dark), p.background};
        };
        // The probe is in the halo around the knob, not on the track. The standard switch is 32
        // high with a 20 px track, so the knob's centre is at y 16, the track begins at 6, and 12
        // px up is y 4, where the page shows through at rest.
        const Make toggle = [](Backdrop& w, const AppPalette& p, bool dark) {
            auto* s = new KitSwitch(&w);
            s->setObjectName(QStringLiteral("kit-switch"));
            w.layout()->addWidget(s);
            const QPoint knob = s->knobCentre().toPoint();
            return Sample{s, knob - QPoint(0, 12), p.background, themeBase(dark), p.background};
        };
        const Make segment = [](Backdrop& w, const AppPalette& p, bool dark) {
            auto* c = new KitSegmentedControl({QStringLiteral("浅色"), QStringLiteral("深色")}, &w);
            c->setObjectName(QStringLiteral("kit-segmented"));
            w.layout()->addWidget(c);
            // Without this the segment has no final height yet, and the probe point is computed
            // from it.
            w.layout()->activate();
            // The sample is the second segment, not the container. It is not the chosen one, so it
            // rests on the page colour. states() looks the control up by name, so a segment must
            // carry an object name of its own.
            KitButton* second = c->segment(1);
            return Sample{
                second, {3, second->height() / 2}, p.background, themeBase(dark), p.background};
        };
        const Make card = [](Backdrop& w, const AppPalette& p, bool dark) {
            auto* c = new KitCard(&w);
            c->setObjectName(QStringLiteral("kit-card"));
            // The setup under test is a card that answers to the pointer; the probe then finds the
            // overlays on its surface fill.
            c->setClickable(true);
            c->setFixedSize(200, 100);
            w.layout()->addWidget(c);
            return Sample{c, {30, 50}, p.surface, themeBase(dark), p.surface};
        };

        // Variants that are setups of the kit's controls.
        const auto button = [](KitButton::Variant variant, const char* name,
                               std::function<void(KitButton*)> setup, QPoint at,
                               std::function<QColor(const AppPalette&)> fill,
                               std::function<QColor(const AppPalette&, bool)> base,
                               std::function<QColor(const AppPalette&)> disabled) {
            // The colours are passed as functions of the palette, because the table is built
            // before the row's theme is known. Everything is copied into the closure, including
            // the setup, which outlives this function in the table.
            return Make([=](Backdrop& w, const AppPalette& p, bool dark) {
                auto* b = new KitButton(variant, QStringLiteral("取消"), &w);
                b->setObjectName(QString::fromLatin1(name));
                b->setFixedWidth(200);
                // The dialog and destructive variants pass an empty setup, and calling an empty
                // std::function would throw.
                if (setup) setup(b);
                w.layout()->addWidget(b);
                return Sample{b, at, fill(p), base(p, dark), disabled(p)};
            });
        };
        // The overlay colour for controls whose overlays do not depend on their own label colour,
        // just on the theme.
        const auto themeOverlay = [](const AppPalette&, bool dark) { return themeBase(dark); };
        // The disabled colour is not the surface but 38 % of it over the page, as the whole button
        // fades.
        const Make dialog = button(
            KitButton::Variant::dialog, "kit-dialog-button", {}, {12, 22},
            [](const AppPalette& p) { return p.surface; }, themeOverlay,
            [](const AppPalette& p) { return over(p.background, p.surface, 0.38); });
        // Fill and overlay are the same in both themes here: the destructive colour with white
        // overlays. Only the disabled look depends on the palette, through the page behind it.
        const Make destructive = button(
            KitButton::Variant::destructive, "kit-destructive-button", {}, {12, 22},
            [](const AppPalette&) { return KitButton::destructiveColor(); },
            [](const AppPalette&, bool) { return QColor(Qt::white); },
            [](const AppPalette& p) {
                return over(p.background, KitButton::destructiveColor(), 0.38);
            });
        // A card's main button: 51 high, radius 24, bold 16 px, half opacity while disabled.
        const Make primary = button(
            KitButton::Variant::filled, "kit-primary-button",
            [](KitButton* b) {
                b->setFixedHeight(51);
                b->setRadius(24);
                b->setFont(tokens::font(16, QFont::Bold));
                b->setDisabledOpacity(0.5);
            },
            {26, 25}, [](const AppPalette& p) { return p.accent; },
            [](const AppPalette& p, bool) { return p.background; },
            [](const AppPalette& p) { return over(p.background, p.accent, 0.5); });
        // The update dialog's buttons: 37 high, radius 18, their own fill and label colours.
        const auto update = [&](const char* name, KitColor fill, KitColor label) {
            // The inner lambdas copy the name and both colours, as they run after this function is
            // gone. The surrounding lambda may refer to button, which it calls at once.
            return button(
                KitButton::Variant::filled, name,
                [=](KitButton* b) {
                    b->setFixedHeight(37);
                    b->setRadius(18);
                    b->setFont(tokens::font(13, QFont::Bold));
                    b->setFill(fill);
                    b->setLabel(label);
                },
                {20, 18}, [=](const AppPalette& p) { return colourIn(fill, p); },
                [=](const AppPalette& p, bool) { return colourIn(label, p); },
                [=](const AppPalette& p) { return over(p.background, colourIn(fill, p), 0.38); });
        };
        // The 22 px glyph in the 34 px button covers 6 to 28, so (17, 3) lies above it and inside
        // the circle.
        const Make close = [](Backdrop& w, const AppPalette& p, bool dark) {
            auto* b = KitIconButton::glyph(KitGlyph::close, 22, 34, &w);
            b->setObjectName(QStringLiteral("kit-close-button"));
            b->setRole(&AppPalette::textPrimary);
            b->setHitsShapeOnly(true);
            w.layout()->addWidget(b);
            return Sample{b, {17, 3}, p.background, themeBase(dark), p.background};
        };
        const auto switchForm = [](KitSwitch::Metrics metrics, const char* name) {
            return Make([=](Backdrop& w, const AppPalette& p, bool dark) {
                auto* s = new KitSwitch(metrics, &w);
                s->setObjectName(QString::fromLatin1(name));
                w.layout()->addWidget(s);
                // Off: the far end of the track, clear of the knob.
                const QPoint at(s->width() - 5, s->height() / 2);
                // The resting colour is the off colour of the metrics in the row's palette, and
                // the whole track fades when disabled.
                const QColor off = colourIn(metrics.off, p);
                return Sample{s, at, off, themeBase(dark), over(p.background, off, 0.38)};
            });
        };
        const Make chip = [](Backdrop& w, const AppPalette& p, bool dark) {
            auto* c = new KitChoiceChip(QStringLiteral("记忆"), &w);
            c->setObjectName(QStringLiteral("kit-choice-chip"));
            w.layout()->addWidget(c);
            return Sample{c, {4, 16}, p.background, themeBase(dark), p.background};
        };
        // The entries are set but none is chosen, so the hint shows. The probe is left of it, and
        // the fill is expected unchanged while disabled.
        const Make select = [](Backdrop& w, const AppPalette& p, bool dark) {
            auto* c = new KitSelect(&w);
            c->setObjectName(QStringLiteral("kit-select"));
            c->setEntries({QStringLiteral("docx"), QStringLiteral("md")});
            c->setHint(QStringLiteral("请选择"));
            w.layout()->addWidget(c);
            return Sample{c, {8, 24}, p.surfaceMuted, themeBase(dark), p.surfaceMuted};
        };
        const Make base = [](Backdrop& w, const AppPalette& p, bool dark) {
            auto* c = new PlainPressable(&w);
            c->setObjectName(QStringLiteral("kit-pressable"));
            w.layout()->addWidget(c);
            return Sample{c, {60, 20}, p.surface, themeBase(dark), p.surface};
        };
        // One factory makes two rows that differ in pressability: the plain avatar must show no
        // overlay at all, the picker all of them. The point (20, 4) is in the top of the 40 px
        // circle, above the initial.
        const auto avatar = [](bool pressable) {
            return Make([=](Backdrop& w, const AppPalette& p, bool dark) {
                auto* a = new KitAvatar(40, &w);
                a->setObjectName(
                    QString::fromLatin1(pressable ? "kit-avatar-picker" : "kit-avatar"));
                a->setName(QStringLiteral("李雷"));
                a->setPressable(pressable);
                w.layout()->addWidget(a);
                return Sample{a, {20, 4}, p.surfaceMuted, themeBase(dark), p.surfaceMuted};
            });
        };
        // The 16 px glyph sits in the middle of a 32 px background, covering 8 to 24, so (3, 16)
        // shows the background alone.
        const Make glyph = [](Backdrop& w, const AppPalette& p, bool dark) {
            auto* g = new KitGlyph(KitGlyph::checkCircle, 16, &AppPalette::textPrimary, &w);
            g->setObjectName(QStringLiteral("kit-glyph"));
            g->setBackground(&AppPalette::surfaceMuted, 32);
            w.layout()->addWidget(g);
            return Sample{g, {3, 16}, p.surfaceMuted, themeBase(dark), p.surfaceMuted};
        };

        // shows has a default, so the list below names it just for controls that differ from the
        // usual overlays.
        struct Row {
            const char* name;
            Make make;
            Shows shows = Shows::overlays;
        };
        const QList<Row> controls{
            {"pressable base", base},
            {"filled button", filled},
            {"outlined button", outlined},
            {"text button", clear(KitButton::Variant::text, "kit-text-button")},
            {"link", clear(KitButton::Variant::link, "kit-link")},
            {"dialog button", dialog},
            {"destructive button", destructive},
            {"primary button setup", primary},
            {"update button setup", update("kit-update-now", kBlue, Qt::white)},
            {"update later setup",
             update("kit-update-later", &AppPalette::surfaceMuted, &AppPalette::textPrimary)},
            {"icon button", icon},
            {"close button setup", close},
            // A field shows its focus as its ring, not as an overlay over the text.
            {"text field", field, Shows::overlaysNoFocus},
            {"check box", check},
            {"switch", toggle},
            {"mini switch", switchForm(KitSwitch::Metrics::mini(), "kit-mini-switch")},
            {"row switch", switchForm(KitSwitch::Metrics::row(), "kit-row-switch")},
            {"segment", segment},
            {"choice chip", chip},
            // A select shows its focus as its border.
            {"select", select, Shows::overlaysNoFocus},
            {"card", card},
            {"avatar", avatar(false), Shows::nothing},
            {"avatar picker", avatar(true)},
            {"glyph", glyph, Shows::nothing},
        };
        // Each control goes through showing() first, so that the sample used by states() already
        // knows which overlays to expect.
        for (const Row& row : controls) addStateRows(row.name, showing(row.make, row.shows));
    }
    // The focus look follows the keyboard: a click that gives a chip the focus shows none, Tab
    // shows it, a press of the pointer hides it again and a key brings it back.
    void focusLookFollowsTheKeyboard() {
        QWidget window;
        // Creation order is Tab order here, so Tab from this button reaches the chip. The
        // positions leave the lower right of the window empty for a click that hits no control.
        auto* before = new KitButton(KitButton::Variant::text, QStringLiteral("前"), &window);
        auto* chip = new KitChoiceChip(QStringLiteral("标签"), &window);
        before->move(0, 0);
        chip->move(0, 60);
        window.resize(200, 120);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // controlState().focused is the look being drawn, and it is compared with hasFocus(),
        // which stays true for the chip while the look comes and goes.
        const auto shows = [](KitPressable* w) { return w->controlState().focused; };
        QTest::mouseClick(chip, Qt::LeftButton);
        QVERIFY(chip->hasFocus());
        QVERIFY(!shows(chip));
        // The focus goes back with the mouse as its reason, so that the Tab press alone accounts
        // for the look that follows.
        before->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(chip->hasFocus());
        QVERIFY(shows(chip));
        // The point (150, 110) is bare window, so the press does not move the focus. It still
        // makes the pointer the last input, which hides the look.
        QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(150, 110));
        QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(150, 110));
        QVERIFY(chip->hasFocus());
        QVERIFY(!shows(chip));
        // The letter does nothing to the chip; it shows that a key press without a focus change is
        // enough to bring the look back.
        QTest::keyClick(chip, Qt::Key_A);
        QVERIFY(shows(chip));
    }
    void states() {
        QFETCH(Make, make);
        QFETCH(State, state);
        QFETCH(bool, dark);
        // The theme is set before the control exists, so the factory and the control both start
        // from the palette that the expectations use.
        setDark(dark);
        Backdrop window;
        const Sample s = make(window, paletteOf(dark), dark);
        QVERIFY(!s.control->objectName().isEmpty());
        // Looking the control up by its name and getting the same object shows that the name is
        // set and that the lookup does not land on another widget first.
        QCOMPARE(window.findChild<QWidget*>(s.control->objectName()), s.control);
        checkState(window, s, state, dark);
    }

    // The ink ripple spreads from the press point with the splash alpha and fades after release.
    void pressRipples_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("motionOff");
        QTest::newRow("light") << false << false;
        QTest::newRow("dark") << true << false;
        QTest::newRow("light, animations off") << false << true;
    }
    void pressRipples() {
        QFETCH(bool, dark);
        QFETCH(bool, motionOff);
        setDark(dark);
        // Must follow setDark, which ends with motion switched on.
        m_motion.disabled = motionOff;
        const AppPalette& p = dark ? AppPalette::dark() : AppPalette::light();
        const Alphas& a = dark ? kDark : kLight;
        Backdrop window;
        auto* button =
            new KitButton(KitButton::Variant::outlined, QStringLiteral("发送验证码"), &window);
        button->setFixedSize(240, 48);
        window.layout()->addWidget(button);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Activating the window may give the button the focus, and a focus overlay would shift the
        // measured pixels.
        button->clearFocus();
        const auto colourAt = [&](QPoint at) {
            return window.grab().toImage().pixelColor(button->mapTo(&window, at));
        };
        const QColor base = themeBase(dark);
        // The points are 208 px apart on a 240 px button, so an early ripple can cover the one and
        // not yet the other.
        const QPoint pressAt(20, 24), far(228, 24);
        QTest::mousePress(button, Qt::LeftButton, {}, pressAt);
        // The press overlay alone, without a ripple. It appears at once, before the clock moves.
        const QColor held = over(p.background, base, a.pressed);
        QVERIFY2(near(colourAt(pressAt), held),
                 qPrintable(describe(colourAt(pressAt)) + QStringLiteral(" vs ") + describe(held)));
        m_clock.run(60);
        if (!motionOff) {
            // Early on the ripple covers the press point but not the far end.
            QVERIFY2(near(colourAt(pressAt), over(held, base, a.splash)),
                     qPrintable(describe(colourAt(pressAt))));
            QVERIFY(near(colourAt(far), held));
            m_clock.run(400);
            // The ripple is laid over the press overlay and does not replace it, so the expected
            // colour is built in two steps. After 460 ms it has reached the far end.
            QVERIFY(near(colourAt(far), over(held, base, a.splash)));
        } else {
            // With animations off the press overlay remains as the whole feedback, and nothing
            // registers with the clock.
            QVERIFY(near(colourAt(pressAt), held));
            QCOMPARE(m_clock.users(), 0);
        }
        // The release is outside the button, so no hover overlay is left behind and the pixel can
        // return to the bare page.
        QTest::mouseRelease(button, Qt::LeftButton, {}, {-5, -5});
        m_clock.run(400);
        QVERIFY(near(colourAt(pressAt), p.background));
        QCOMPARE(button->interaction().rippleOpacity(), 0.0);
        m_motion.disabled = false;
    }

    // Keyboard focus draws a ring along the control's edge that hover does not: a keyboard user
    // sees where the focus is while the pointer rests elsewhere.
    void focusUnlikeHover_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void focusUnlikeHover() {
        QFETCH(bool, dark);
        setDark(dark);
        Backdrop window;
        auto* button = new KitButton(KitButton::Variant::text, QStringLiteral("导出"), &window);
        button->setFixedSize(160, 40);
        button->setRadius(8);
        window.layout()->addWidget(button);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        button->clearFocus();
        // One row below the top edge and half-way along it, so the point is on the ring and away
        // from the rounded corners.
        const QPoint edge(button->width() / 2, 1);
        const auto lightness = [&] {
            return window.grab().toImage().pixelColor(button->mapTo(&window, edge)).lightness();
        };
        const int plain = lightness();
        // The enter event is built by hand, so the result does not depend on where the real
        // pointer happens to be.
        QEnterEvent enter(QPointF(80, 20), QPointF(80, 20), button->mapToGlobal(QPointF(80, 20)));
        QApplication::sendEvent(button, &enter);
        const int hovered = lightness();
        QEvent leave(QEvent::Leave);
        // Hover has to end before the focus is measured, or the two overlays would add up.
        QApplication::sendEvent(button, &leave);
        button->setFocus(Qt::TabFocusReason);
        QVERIFY(button->hasFocus());
        // The focus must change the edge by at least four times what hover does, and by at least
        // four steps even when hover changes nothing. A hover change of 3 asks for 12.
        const int focused = lightness();
        // Hover tints the edge by a few steps; the focus ring by many more.
        QVERIFY2(
            std::abs(focused - plain) >= 4 * std::max(1, std::abs(hovered - plain)),
            qPrintable(
                QStringLiteral("plain %1 hover %2 focus %3").arg(plain).arg(hovered).arg(focused)));
    }

    // The field's ring turns borderStrong with the focus; its hint is textMuted.
    void textFieldRingAndHint_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void textFieldRingAndHint() {
        QFETCH(bool, dark);
        setDark(dark);
        const AppPalette& p = dark ? AppPalette::dark() : AppPalette::light();
        Backdrop window;
        auto* field = new KitTextField(QStringLiteral("填写邮箱/手机号"), false, &window);
        window.layout()->addWidget(field);
        auto* other = new KitTextField(QString(), false, &window);
        window.layout()->addWidget(other);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Focus goes to the second field first, because activating the window may have focused the
        // first and its ring would then already be the strong one.
        other->setFocus();
        const auto ringAt = [&] {
            // The top pixel row at x 100 is on the straight part of the edge, where the ring shows
            // in its plain colour.
            return window.grab().toImage().pixelColor(field->mapTo(&window, QPoint(100, 0)));
        };
        QVERIFY2(near(ringAt(), p.border), qPrintable(describe(ringAt())));
        // The same pixel is read again with nothing changed but the focus.
        field->setFocus(Qt::TabFocusReason);
        QVERIFY2(near(ringAt(), p.borderStrong), qPrintable(describe(ringAt())));
        QCOMPARE(field->radius(), 18.0);

        // The strongest pixel of the hint is its own colour.
        other->setFocus();
        const QImage image = field->grab().toImage();
        QColor strongest = p.surfaceMuted;
        // Compares lightness and not channels, which is enough for a grey hint on a muted fill.
        // The rows 14 to 33 and columns 16 to 139 scanned below leave the ring out.
        const auto distance = [&](const QColor& c) {
            return std::abs(c.lightness() - p.surfaceMuted.lightness());
        };
        for (int y = 14; y < 34; ++y) {
            for (int x = 16; x < 140; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (distance(c) > distance(strongest)) strongest = c;
            }
        }
        // The thin strokes of a 1x font seldom cover a pixel completely, so a tolerance of 3 is
        // allowed.
        QVERIFY2(near(strongest, p.textMuted, 3),
                 qPrintable(describe(strongest) + QStringLiteral(" vs ") + describe(p.textMuted)));
        // The text starts 16 px in.
        int firstInk = -1;
        // Columns are scanned from the left, starting past the ring, until one holds a pixel more
        // than 20 lighter or darker than the fill. Fainter pixels are taken for soft edges, and
        // the accepted 16 to 18 allows for the first letter's own side space.
        for (int x = 2; x < 60 && firstInk < 0; ++x) {
            for (int y = 14; y < 34; ++y) {
                if (distance(image.pixelColor(x, y)) > 20) {
                    firstInk = x;
                    break;
                }
            }
        }
        QVERIFY2(firstInk >= 16 && firstInk <= 18, qPrintable(QString::number(firstInk)));
    }

    // Hidden text shows dots one can count: the kit's bullet, and the small bullet of the
    // account dialog's 13 px fields, which is drawn larger than the hint.
    void hiddenTextUsesAReadableBullet_data() {
        // A zero in the first two columns means that the test leaves the kit's own value alone.
        QTest::addColumn<int>("character");  // 0: the kit's own
        QTest::addColumn<int>("textSize");   // 0: the kit's
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("minDot");
        QTest::addColumn<int>("maxGap");
        QTest::newRow("the kit's bullet") << 0 << 0 << 48 << 6 << 4;
        QTest::newRow("the small bullet at 13 px") << 0x2022 << 13 << 40 << 4 << 6;
    }
    void hiddenTextUsesAReadableBullet() {
        QFETCH(int, character);
        QFETCH(int, textSize);
        QFETCH(int, height);
        QFETCH(int, minDot);
        QFETCH(int, maxGap);
        KitTextField field(QString(), true);
        if (textSize) field.setTextSize(textSize);
        if (character) field.setHiddenCharacter(char16_t(character));
        QCOMPARE(field.echoMode(), QLineEdit::Password);
        // Measured while the field is empty, so it is the size used for the hint. A custom bullet
        // enlarges the font just as long as there is text, which the clear() further down
        // confirms.
        const int hintSize = field.font().pixelSize();
        field.setText(QStringLiteral("secret1"));
        field.setFieldHeight(height);
        field.resize(300, height);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        // The character is asked of the style attached to the field, the same way QLineEdit finds
        // out what to draw.
        QCOMPARE(field.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &field),
                 character ? character : int(KitStyle::passwordCharacter));
        if (character) {
            QVERIFY(field.font().pixelSize() > hintSize);
            field.clear();
            QCOMPARE(field.font().pixelSize(), hintSize);
            field.setText(QStringLiteral("secret1"));
        }
        // The bullets are dots of at least minDot px, at most maxGap px apart.
        const QImage image = field.grab().toImage();
        const AppPalette& p = AppPalette::light();
        // The middle line crosses every bullet near its widest part, so the runs found on it are
        // the dots' widths.
        const int y = height / 2;
        QList<std::pair<int, int>> runs;  // inked runs along the middle line
        int start = -1;
        for (int x = 0; x < image.width(); ++x) {
            // Ink must be at least 100 darker than the fill. Soft edge pixels fail that, so a dot
            // is measured slightly narrow and a gap slightly wide, which makes the limits
            // stricter.
            const bool ink = image.pixelColor(x, y).lightness() < p.surfaceMuted.lightness() - 100;
            if (ink && start < 0) start = x;
            if (!ink && start >= 0) {
                // A run holds its first column and the first one after it, so second - first is
                // its width. Ink that reached the last column would not be stored, but the 300 px
                // field is far wider than the text.
                runs << std::pair{start, x};
                start = -1;
            }
        }
        // The text cursor is a thin line; the bullets are the wide runs.
        runs.removeIf([](const std::pair<int, int>& r) { return r.second - r.first < 3; });
        // One dot for each character of "secret1". Bullets that touched would merge into fewer
        // runs and fail here.
        QCOMPARE(runs.size(), 7);
        for (const auto& [a, b] : runs)
            QVERIFY2(b - a >= minDot, qPrintable(QString::number(b - a)));
        for (int i = 1; i < runs.size(); ++i) {
            // The end of a run is exclusive, so the difference is the number of blank columns
            // between two dots.
            const int gap = runs[i].first - runs[i - 1].second;
            QVERIFY2(gap <= maxGap, qPrintable(QString::number(gap)));
        }
    }

    // A busy button shows its spinner, refuses presses and keeps its colours and its label: the
    // 14 px spinner takes the icon's place (a slot before the label without one). Set up so, an
    // 18 px spinner stands in for the whole label instead.
    void busyButton_data() {
        QTest::addColumn<bool>("withIcon");
        QTest::addColumn<bool>("hidesLabel");
        QTest::newRow("label and icon") << true << false;
        QTest::newRow("label only") << false << false;
        QTest::newRow("spinner for the label") << false << true;
    }
    void busyButton() {
        QFETCH(bool, withIcon);
        QFETCH(bool, hidesLabel);
        const AppPalette& p = AppPalette::light();
        Backdrop window;
        auto* button =
            new KitButton(KitButton::Variant::filled, QStringLiteral("确认提交"), &window);
        button->setFixedSize(200, 48);
        if (withIcon) {
            QPixmap square(17, 17);
            square.fill(Qt::black);
            button->setIcon(QIcon(square));
            button->setIconSize(QSize(17, 17));
        }
        // Set before the button is busy; in the first two rows it is false, and the label must
        // stay.
        button->setBusyHidesLabel(hidesLabel);
        window.layout()->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Ink: the label's colour (the page background) on the accent fill.
        const auto inkColumns = [&](const QRect& outside) {
            // Inside the rounded ends and the middle band: the corners show what lies behind.
            const QImage shot = button->grab().toImage();
            // Both stay at -1 if no ink is found, which is how a hidden label is recognised below.
            int first = -1, last = -1;
            for (int x = 16; x < shot.width() - 16; ++x) {
                // The middle half of the height, rows 12 to 35 of the 48, so neither the outline
                // nor the curve of the ends is counted.
                for (int y = shot.height() / 4; y < shot.height() * 3 / 4; ++y) {
                    // The caller's rectangle masks the spinner, which has the label's colour and
                    // would count as ink.
                    if (outside.contains(x, y)) continue;
                    // In the light theme the label is nearly white on a dark accent, so lightness
                    // above 200 separates the two. One such pixel settles the column.
                    if (shot.pixelColor(x, y).lightness() > 200) {
                        if (first < 0) first = x;
                        last = x;
                        break;
                    }
                }
            }
            return std::pair{first, last};
        };
        // An empty rectangle contains no point, so nothing is masked and icon and label are
        // measured together.
        const auto [idleFirst, idleLast] = inkColumns({});
        // If the fill itself counted as ink, the first column would be 16. This guards the
        // measurement.
        QVERIFY(idleFirst > 16);
        int clicks = 0;
        connect(button, &QAbstractButton::clicked, this, [&] { ++clicks; });
        button->setBusy(true);
        // Being busy also disables the button, yet the colours checked below are not the faded
        // ones.
        QVERIFY(!button->isEnabled());
        KitSpinner* spinner = button->spinner();
        QVERIFY(spinner->isVisible());
        QVERIFY(spinner->isTurning());
        QCOMPARE(spinner->color(), p.background);
        // The diameter tells the two setups apart: 14 beside the label, 18 in place of it.
        QCOMPARE(spinner->width(), hidesLabel ? 18 : 14);
        QCOMPARE(button->text(), QStringLiteral("确认提交"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 0);
        const QColor fill =
            window.grab().toImage().pixelColor(button->mapTo(&window, QPoint(12, 24)));
        QVERIFY(near(fill, p.accent));
        // One pixel more on each side, for the soft edge of the spinner's arc.
        const QRect around = spinner->geometry().adjusted(-1, -1, 1, 1);
        QCOMPARE(std::abs(spinner->geometry().center().y() - button->height() / 2) <= 1, true);
        const auto [busyFirst, busyLast] = inkColumns(around);
        if (hidesLabel) {
            // With the spinner masked, no light column is left: the label is not drawn, although
            // text() still returns it.
            QCOMPARE(busyFirst, -1);
            QVERIFY(std::abs(spinner->geometry().center().x() - button->width() / 2) <= 1);
        } else {
            // The label is still there, right of the spinner.
            QVERIFY2(busyFirst > spinner->geometry().right(),
                     qPrintable(
                         QStringLiteral("%1 %2").arg(busyFirst).arg(spinner->geometry().right())));
            // More than 40 px of ink is several characters, so the label is there as a whole and
            // not as a remnant.
            QVERIFY(busyLast - busyFirst > 40);
            if (withIcon) {
                // In the icon's place: the label does not move.
                QCOMPARE(busyLast, idleLast);
                // With an icon, the first idle column is the icon's left edge, and 8 px further is
                // the middle of its 17 px.
                QVERIFY(std::abs(spinner->geometry().center().x() - (idleFirst + 8)) <= 1);
            }
        }
        button->setBusy(false);
        QVERIFY(!spinner->isVisible());
        QVERIFY(!spinner->isTurning());
        // The idle measurement is repeated exactly, so the busy state leaves no shift behind.
        QCOMPARE(inkColumns({}), std::pair(idleFirst, idleLast));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
    }

    // The spinners run on the frame clock: frames turn them, hiding stops them, and with
    // animations switched off they stand still.
    void spinnerRunsOnTheFrameClock_data() {
        QTest::addColumn<int>("diameter");
        QTest::addColumn<qreal>("stroke");
        QTest::addColumn<bool>("motionOff");
        QTest::newRow("submit spinner") << 18 << 2.0 << false;
        QTest::newRow("restore spinner") << 36 << 4.0 << false;
        QTest::newRow("animations off") << 36 << 4.0 << true;
    }
    void spinnerRunsOnTheFrameClock() {
        QFETCH(int, diameter);
        QFETCH(qreal, stroke);
        QFETCH(bool, motionOff);
        m_motion.disabled = motionOff;
        KitSpinner spinner(diameter, stroke);
        QCOMPARE(spinner.size(), QSize(diameter, diameter));
        spinner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&spinner));
        const double start = spinner.phase();
        const QImage before = spinner.grab().toImage();
        // The clock moves 160 ms, and the phase is counted in milliseconds, so a turning spinner
        // must have gained exactly 160.
        m_clock.run(160);
        if (motionOff) {
            QVERIFY(!spinner.isTurning());
            // A spinner that stands still must not keep the clock busy, since each user makes it
            // deliver frames.
            QCOMPARE(m_clock.users(), 0);
            QCOMPARE(spinner.phase(), start);
        } else {
            QVERIFY(spinner.isTurning());
            QCOMPARE(spinner.phase(), start + 160);
            QVERIFY(spinner.grab().toImage() != before);
        }
        spinner.hide();
        // Hiding is enough to release the clock; the spinner need not be destroyed. The frames
        // stepped next must not start it again.
        QCOMPARE(m_clock.users(), 0);
        m_clock.run(50);
        QVERIFY(!spinner.isTurning());
        m_motion.disabled = false;
    }

    void checkBoxSwitchAndSegments() {
        Backdrop window;
        auto* box = new KitCheckBox(&window);
        auto* toggle = new KitSwitch(&window);
        auto* segments = new KitSegmentedControl(
            {QStringLiteral("跟随系统"), QStringLiteral("浅色"), QStringLiteral("深色")}, &window);
        for (QWidget* w : {static_cast<QWidget*>(box), static_cast<QWidget*>(toggle),
                           static_cast<QWidget*>(segments)})
            window.layout()->addWidget(w);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QTest::mouseClick(box, Qt::LeftButton, {}, {2, 2});  // the whole square is the target
        QVERIFY(box->isChecked());
        // The middle of the box, painted in the accent once it is checked.
        const QColor tick = window.grab().toImage().pixelColor(box->mapTo(&window, QPoint(9, 9)));
        QVERIFY(near(tick, AppPalette::light().accent));

        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(toggle->isChecked());
        // No time has passed on the manual clock since the click, so the state has changed while
        // the knob is still on its way.
        QVERIFY(toggle->knobPosition() < 1.0);  // slides
        m_clock.run(200);
        QCOMPARE(toggle->knobPosition(), 1.0);
        // Space is sent to the focused switch; the toggle takes effect with the key and the slide
        // back needs frames again.
        toggle->setFocus(Qt::TabFocusReason);
        QTest::keyClick(toggle, Qt::Key_Space);
        QVERIFY(!toggle->isChecked());
        m_clock.run(200);
        QCOMPARE(toggle->knobPosition(), 0.0);

        QSignalSpy changed(segments, &KitSegmentedControl::currentIndexChanged);
        QTest::mouseClick(segments->segment(2), Qt::LeftButton);
        QCOMPARE(segments->currentIndex(), 2);
        segments->segment(2)->setFocus(Qt::TabFocusReason);
        // The arrow key moves the choice and the focus together, from the third segment to the
        // second.
        QTest::keyClick(segments->segment(2), Qt::Key_Left);
        QCOMPARE(segments->currentIndex(), 1);
        QVERIFY(segments->segment(1)->hasFocus());
        QVERIFY(segments->segment(1)->isChecked() && !segments->segment(2)->isChecked());
        // One change from the click on the third segment and one from the arrow key. Giving the
        // focus to a segment must not emit by itself.
        QCOMPARE(changed.count(), 2);
    }

    // One row at most is highlighted, in the hover colour: the row under the pointer, or the
    // row the keys moved to. The pointer takes the highlight from the keys' row.
    void menuRowsShowTheirStates() {
        // A pointer press came last: the menu opens without a highlight.
        Backdrop ground;
        ground.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ground));
        // Whether a key or the pointer was used last is remembered beyond a single test, so the
        // click sets it here no matter which test ran before.
        QTest::mouseClick(&ground, Qt::LeftButton);
        KitMenu menu;
        // -1 means that no action ran; each item stores its own index.
        int ran = -1;
        menu.addItem(QStringLiteral("重命名"), [&] { ran = 0; });
        menu.addItem(
            QStringLiteral("删除"), [&] { ran = 1; }, QColor(0xE53935));
        menu.popup(QPoint(40, 40));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QVERIFY(QTest::qWaitForWindowActive(&menu));
        const AppPalette& p = AppPalette::light();
        KitButton* first = menu.items()[0];
        KitButton* second = menu.items()[1];
        const auto colourAt = [&](KitButton* row) {
            // The point is near the row's left edge, before its label, so it shows the row's fill
            // or highlight.
            return menu.grab().toImage().pixelColor(row->mapTo(&menu, QPoint(3, 18)));
        };
        const QColor lit = over(p.surface, Qt::black, kLight.hover);
        // Collects the rows whose fill differs from the menu's surface, whatever overlay causes
        // it. Returning a list and not a count catches two rows lit at once, say one for focus and
        // one for hover.
        const auto highlighted = [&] {
            QList<KitButton*> rows;
            for (KitButton* row : menu.items())
                if (!near(colourAt(row), p.surface)) rows << row;
            return rows;
        };
        QCOMPARE(highlighted(), QList<KitButton*>{});
        // Built by hand, as the real pointer is not moved over the menu.
        QEnterEvent enter(QPointF(3, 18), QPointF(3, 18), second->mapToGlobal(QPointF(3, 18)));
        QApplication::sendEvent(second, &enter);
        QCOMPARE(highlighted(), QList<KitButton*>{second});
        QVERIFY(near(colourAt(second), lit));
        // The menu's own notion of the highlighted row has to agree with the pixels.
        QCOMPARE(menu.highlightedItem(), second);
        // The keys go on from the pointer's row and take the one highlight.
        QTest::keyClick(second, Qt::Key_Down);  // wraps around
        // The menu has two rows, so Down from the second comes round to the first. The pointer has
        // not left the second row, yet that row must lose its highlight.
        QVERIFY(first->hasFocus());
        QCOMPARE(highlighted(), QList<KitButton*>{first});
        QVERIFY(near(colourAt(first), lit));
        QTest::keyClick(first, Qt::Key_Down);
        QVERIFY(second->hasFocus());
        QCOMPARE(highlighted(), QList<KitButton*>{second});
        // The pointer comes back to the first row: the highlight follows it alone.
        QEnterEvent back(QPointF(3, 18), QPointF(3, 18), first->mapToGlobal(QPointF(3, 18)));
        // The second row still has the keyboard's place at this moment; the entering pointer takes
        // over from it.
        QApplication::sendEvent(first, &back);
        QCOMPARE(highlighted(), QList<KitButton*>{first});
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(first, &leave);
        // When the pointer leaves, the highlight is gone altogether and does not fall back to the
        // row the keys had reached.
        QCOMPARE(highlighted(), QList<KitButton*>{});
        // Running an item also closes the menu, so its visibility is checked after the action's
        // index.
        second->click();
        QCOMPARE(ran, 1);
        QVERIFY(!menu.isVisible());
    }

    // A menu opened with the pointer starts with no row highlighted; one opened with a key
    // starts on its first row, and Up from nothing goes to the last one.
    void menuFirstOpenHighlight_data() {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("by the pointer") << false;
        QTest::newRow("by a key") << true;
    }
    void menuFirstOpenHighlight() {
        QFETCH(bool, byKey);
        Backdrop window;
        auto* opener = new KitButton(KitButton::Variant::outlined, QStringLiteral("更多"), &window);
        window.layout()->addWidget(opener);
        // Held by the test, so that the menu outlives the click handler that creates it. It is
        // declared after the window and therefore destroyed before it.
        std::unique_ptr<KitMenu> menu;
        // The menu is built and shown inside the click, so the last input at that moment is the
        // key or the pointer press that caused the click. That is what decides on the first
        // highlight.
        connect(opener, &QAbstractButton::clicked, this, [&] {
            menu = std::make_unique<KitMenu>();
            for (const char* label : {"置顶", "重命名", "删除"})
                menu->addItem(QString::fromUtf8(label), {});
            menu->popup(opener->mapToGlobal(QPoint(0, opener->height())));
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        if (byKey) {
            opener->setFocus(Qt::TabFocusReason);
            QTest::keyClick(opener, Qt::Key_Space);
        } else {
            QTest::mouseClick(opener, Qt::LeftButton);
        }
        QVERIFY(menu && menu->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(menu.get()));
        const QList<KitButton*> rows = menu->items();
        const AppPalette& p = AppPalette::light();
        // The rows are counted by pixels as well as asked through highlightedItem(), so a
        // highlight drawn on the wrong row would be noticed.
        int lit = 0;
        for (KitButton* row : rows) {
            const QColor c =
                menu->grab().toImage().pixelColor(row->mapTo(menu.get(), QPoint(3, 18)));
            if (!near(c, p.surface)) ++lit;
        }
        if (byKey) {
            QCOMPARE(menu->highlightedItem(), rows.first());
            QVERIFY(rows.first()->hasFocus());
            QCOMPARE(lit, 1);
        } else {
            QCOMPARE(menu->highlightedItem(), nullptr);
            QCOMPARE(lit, 0);
            // No row may hold the focus either, or the keys would start from a row that is not
            // shown as chosen.
            for (KitButton* row : rows) QVERIFY(!row->hasFocus());
            // The keys still work: Up from no row is the last.
            QTest::keyClick(menu.get(), Qt::Key_Up);
            QCOMPARE(menu->highlightedItem(), rows.last());
            QVERIFY(rows.last()->hasFocus());
        }
        // The popup is closed before the objects it refers to are destroyed at the end of the
        // test.
        menu->hide();
    }

    // A divider: a 1 px line in the divider colour that Up, Down and the pointer pass over.
    void menuDivider_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void menuDivider() {
        QFETCH(bool, dark);
        setDark(dark);
        KitMenu menu;
        int ran = -1;
        menu.addItem(QStringLiteral("下载"), [&] { ran = 0; });
        QWidget* line = menu.addDivider();
        menu.addItem(QStringLiteral("延长"), [&] { ran = 1; });
        // The divider is not an item, so the index 1 used below is the second action and not the
        // line.
        QCOMPARE(menu.items().size(), 2);
        menu.popup(QPoint(40, 40));
        QVERIFY(QTest::qWaitForWindowActive(&menu));
        const AppPalette& p = dark ? AppPalette::dark() : AppPalette::light();
        const QImage shot = menu.grab().toImage();
        // The divider's widget is taller than the line. The middle pixel has the divider colour
        // and its neighbours above and below have the surface, which proves a thickness of one
        // pixel.
        const QPoint mid = line->mapTo(&menu, QPoint(line->width() / 2, line->height() / 2));
        QVERIFY2(near(shot.pixelColor(mid), p.divider), qPrintable(describe(shot.pixelColor(mid))));
        QVERIFY(near(shot.pixelColor(mid + QPoint(0, -1)), p.surface));
        QVERIFY(near(shot.pixelColor(mid + QPoint(0, 1)), p.surface));
        // Keys go from the first row straight to the second and back.
        KitButton* first = menu.items()[0];
        KitButton* second = menu.items()[1];
        // Whether a row is lit on opening follows the last input (key or pointer); from no row
        // Down takes the first.
        if (!first->hasFocus()) QTest::keyClick(&menu, Qt::Key_Down);
        QVERIFY(first->hasFocus());
        QTest::keyClick(first, Qt::Key_Down);
        QVERIFY(second->hasFocus());
        QTest::keyClick(second, Qt::Key_Up);
        QVERIFY(first->hasFocus());
        // A click on the line runs nothing and keeps the menu open.
        QTest::mouseClick(&menu, Qt::LeftButton, {}, mid);
        // The click lands on the divider itself: ran is still -1, so neither neighbour took it.
        QCOMPARE(ran, -1);
        QVERIFY(menu.isVisible());
        QCOMPARE(line->focusPolicy(), Qt::NoFocus);
        menu.dismiss();
    }

    void avatarAndPicture() {
        KitAvatar avatar(40);
        // The leading space must be skipped, or the initial would be blank.
        avatar.setName(QStringLiteral(" 李雷"));
        QCOMPARE(avatar.initial(), QStringLiteral("李"));
        QVERIFY(!avatar.hasPicture());
        avatar.setAsset(QStringLiteral("assets/images/original/user_logo1.png"));
        QVERIFY(avatar.hasPicture());

        // The logo at a 2x ratio comes from its @2x file, not from the 1x one scaled up.
        KitPicture picture(QStringLiteral("assets/images/original/logo.png"), QSize(64, 64));
        // 128 pixels at ratio 2 are 64 logical pixels, the size of the picture. Rendering into
        // this image makes the control paint for a 2x screen without needing one.
        QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2.0);
        image.fill(Qt::transparent);
        picture.render(&image);
        // The two references are the candidate files brought to the same 128 pixels and the same
        // format as the rendering, so that they can be compared pixel by pixel.
        const QImage twice = QImage(QStringLiteral(":/assets/images/original/logo@2x.png"))
                                 .scaled(128, 128, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage once = QImage(QStringLiteral(":/assets/images/original/logo.png"))
                                .scaled(128, 128, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // A missing resource would give a null image, and counting differences against that would
        // mean nothing.
        QVERIFY(!twice.isNull() && !once.isNull());
        // Counts the pixels that differ by more than the tolerance of 3 from a reference.
        const auto differences = [&](const QImage& ref) {
            int n = 0;
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x)
                    if (!near(image.pixelColor(x, y), ref.pixelColor(x, y), 3)) ++n;
            return n;
        };
        // The rendering may be scaled by another route than the references, so an exact match is
        // not asked for, just that it is closer to the 2x file.
        QVERIFY2(
            differences(twice) < differences(once),
            qPrintable(QStringLiteral("%1 %2").arg(differences(twice)).arg(differences(once))));
    }

    // A picture larger than the avatar is drawn into its circle once, not on every paint, and
    // looks as drawn scaled into the circle; a new picture or ground draws it again.
    void avatarScalesItsPictureOnce() {
        // A picture wider than high with two halves and a white square on the seam. A wrong crop,
        // a shift or a stretched scale would each move one of these edges.
        const auto pictureOf = [](QColor left, QColor right) {
            QPixmap picture(300, 200);
            picture.fill(left);
            QPainter painter(&picture);
            painter.fillRect(150, 0, 150, 200, right);
            painter.fillRect(140, 90, 20, 20, Qt::white);
            return picture;
        };
        KitAvatar avatar(40);
        avatar.resize(40, 40);
        const QPixmap first = pictureOf(Qt::red, Qt::blue);
        avatar.setPicture(first);
        const QImage shot = avatar.grab().toImage();
        // A second paint with nothing changed. The face must come from what was kept, so the count
        // stays at one.
        avatar.grab();
        QCOMPARE(avatar.faceDraws(), 1);

        // The same picture drawn scaled into the circle, cropped to its middle square.
        QImage expected(40, 40, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter painter(&expected);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            QPainterPath circle;
            circle.addEllipse(QRectF(0, 0, 40, 40));
            painter.setClipPath(circle);
            // The middle square of the 300 by 200 picture starts at x 50 and is 200 wide; it
            // shrinks to 40, a fifth.
            painter.drawPixmap(QRectF(0, 0, 40, 40), first, QRectF(50, 0, 200, 200));
        }
        int compared = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                // Measured from pixel centres to the middle at (20, 20). Pixels beyond 18 of the
                // radius of 20 are left out, since the soft rim mixes with the ground.
                if (std::hypot(x + 0.5 - 20, y + 0.5 - 20) > 18) continue;
                ++compared;
                QVERIFY2(near(shot.pixelColor(x, y), expected.pixelColor(x, y), 1),
                         qPrintable(QStringLiteral("%1,%2: %3 %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(shot.pixelColor(x, y).name(),
                                             expected.pixelColor(x, y).name())));
            }
        }
        // A circle of radius 18 covers about 1018 pixels, so this fails if the loop compared too
        // few of them.
        QVERIFY(compared > 900);

        avatar.setPicture(pictureOf(Qt::green, Qt::yellow));
        const QImage second = avatar.grab().toImage();
        QCOMPARE(avatar.faceDraws(), 2);
        // The left half of the new picture, which proves that the kept face of the first one is
        // not shown.
        QCOMPARE(second.pixelColor(5, 20).rgb(), QColor(Qt::green).rgb());
        // The ground shows at the circle's soft edge: a new ground draws the face again.
        avatar.setGround(KitColor(QColor(Qt::magenta)));
        // Drawing happens on paint, so the new ground counts just after another grab.
        avatar.grab();
        QCOMPARE(avatar.faceDraws(), 3);
    }

    // The kit's scroll bar: thin, no arrows, a thumb in the palette's colours, in both themes.
    void thinScrollBar_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void thinScrollBar() {
        QFETCH(bool, dark);
        setDark(dark);
        const AppPalette& p = dark ? AppPalette::dark() : AppPalette::light();
        // setStyle() does not take ownership, so the style is declared before the window and lives
        // longer than the bar that uses it.
        KitStyle style;
        Backdrop window;
        auto* bar = new QScrollBar(Qt::Vertical, &window);
        bar->setStyle(&style);
        bar->setRange(0, 1000);
        bar->setPageStep(100);
        bar->setGeometry(100, 10, bar->sizeHint().width(), 180);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(bar->width(), 8);
        // The bar fills its own option in a protected method, so the test copies range, page step
        // and position by hand. They must match the values set on the bar above.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = 0;
        option.maximum = 1000;
        option.pageStep = 100;
        option.sliderPosition = 0;
        QVERIFY(
            style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar)
                .isEmpty());
        QVERIFY(
            style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, bar)
                .isEmpty());
        const QRect thumb =
            style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        QCOMPARE(thumb.top(), 0);
        // By proportion the thumb would be 180 * 100 / 1100, about 16 px. At least 32 shows that a
        // minimum length applies, and under 40 that it is not made much larger.
        QVERIFY(thumb.height() >= 32 && thumb.height() < 40);
        const QColor seen = window.grab().toImage().pixelColor(bar->mapTo(&window, thumb.center()));
        // The thumb is the muted icon colour at 45 % over the page.
        QVERIFY2(near(seen, over(p.background, p.iconMuted, 0.45)), qPrintable(describe(seen)));
        // Beside the thumb, the track is see-through.
        const QColor track =
            window.grab().toImage().pixelColor(bar->mapTo(&window, QPoint(4, 120)));
        QVERIFY(near(track, p.background));
    }

    // A bar given its own extent keeps the kit's painting at that thickness.
    void scrollBarWithItsOwnExtent() {
        // One style object serves both bars and is declared first, so it outlives them. The extent
        // belongs to the bar it was set on, so the other keeps 8.
        KitStyle style;
        Backdrop window;
        auto* bar = new QScrollBar(Qt::Vertical, &window);
        bar->setStyle(&style);
        auto* other = new QScrollBar(Qt::Vertical, &window);
        other->setStyle(&style);
        KitStyle::setScrollBarExtent(bar, 7);
        QCOMPARE(bar->sizeHint().width(), 7);
        QCOMPARE(other->sizeHint().width(), 8);
    }

    // The base clicks once on Enter, Return (also the keypad's) and Space, synchronously, and
    // never while disabled, not pressable, or with a modifier.
    void pressableActivation_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("clicks");
        const int none = Qt::NoModifier;
        QTest::newRow("return") << int(Qt::Key_Return) << none << "enabled" << 1;
        // The keypad's Enter arrives with a modifier of its own, which must be let through, unlike
        // Shift in the row below.
        QTest::newRow("enter on the keypad")
            << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "enabled" << 1;
        QTest::newRow("space") << int(Qt::Key_Space) << none << "enabled" << 1;
        QTest::newRow("shift+return")
            << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "enabled" << 0;
        QTest::newRow("return, disabled") << int(Qt::Key_Return) << none << "disabled" << 0;
        QTest::newRow("space, disabled") << int(Qt::Key_Space) << none << "disabled" << 0;
        QTest::newRow("return, not pressable")
            << int(Qt::Key_Return) << none << "not pressable" << 0;
        QTest::newRow("space, not pressable") << int(Qt::Key_Space) << none << "not pressable" << 0;
    }
    void pressableActivation() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, form);
        QFETCH(int, clicks);
        Backdrop window;
        auto* control = new PlainPressable(&window);
        window.layout()->addWidget(control);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The focus is given while the control is still enabled, as a disabled widget cannot take
        // it. The form is applied afterwards.
        control->setFocus(Qt::TabFocusReason);
        QVERIFY(control->hasFocus());
        if (form == u"disabled") control->setEnabled(false);
        if (form == u"not pressable") control->setPressable(false);
        int seen = 0;
        connect(control, &QAbstractButton::clicked, this, [&] { ++seen; });
        QTest::keyClick(control, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // No event loop runs between the key and this check, so a click that came later would be
        // missed and fail.
        QCOMPARE(seen, clicks);
        // The key must not leave the control held down, also in the rows where nothing is clicked.
        QVERIFY(!control->isDown());
        // The pointer's click follows the same rule.
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(60, 20));
        // The mouse adds a click in the enabled form alone. In the row with Shift the key gives 0
        // and the mouse then makes it 1.
        QCOMPARE(seen, clicks + (form == u"enabled" ? 1 : 0));
        QCOMPARE(control->cursor().shape(),
                 form == u"enabled" ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

    // A theme change reaches a widget through its Themed hook alone: a widget that swallows
    // the hook is not repainted, one that keeps it repaints in the new colours, and a hook that
    // caches a colour sees the palette of the new theme.
    void themeChangeGoesThroughTheHook() {
        // Counts calls of the hook and paints separately. With swallow set, the hook is counted
        // but not passed on to the base class, which is what requests the repaint.
        struct Divider : KitDivider {
            explicit Divider(bool swallow, QWidget* parent)
                : KitDivider(Qt::Horizontal, parent), swallow(swallow) {}
            void themeChanged() override {
                ++hooks;
                if (!swallow) KitDivider::themeChanged();
            }
            void paintEvent(QPaintEvent* event) override {
                ++paints;
                KitDivider::paintEvent(event);
            }
            bool swallow;
            int hooks = 0;
            int paints = 0;
        };
        struct Cached : Themed<QWidget> {
            using Themed::Themed;
            // The colour is read inside the hook, so this holds the new accent only if the palette
            // has been switched before the hook is called.
            void themeChanged() override { accent = AppPalette::of(this).accent; }
            QColor accent;
        };
        Backdrop window;
        auto* kept = new Divider(false, &window);
        auto* swallowed = new Divider(true, &window);
        auto* cached = new Cached(&window);
        window.layout()->addWidget(kept);
        window.layout()->addWidget(swallowed);
        window.layout()->addWidget(cached);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Waits for the first paints of showing the window and drains what is queued, so that the
        // counters start from zero and paints seen later come from the theme change.
        QTRY_VERIFY(kept->paints > 0 && swallowed->paints > 0);
        QCoreApplication::processEvents();
        kept->paints = swallowed->paints = 0;

        setDark(true);
        QVERIFY(kept->hooks > 0);
        // The two dividers must be told equally often; they differ just in what they do with the
        // call.
        QCOMPARE(swallowed->hooks, kept->hooks);
        QTRY_VERIFY(kept->paints > 0);
        // By now the other divider has been repainted. One more turn of the loop would deliver a
        // repaint of the swallowing one too, so its zero is meaningful.
        QCoreApplication::processEvents();
        QCOMPARE(swallowed->paints, 0);
        QCOMPARE(cached->accent, AppPalette::dark().accent);
        const QImage shot = window.grab().toImage();
        // Tolerance 0: the line is a solid fill, so its colour must be exact.
        QVERIFY(near(shot.pixelColor(kept->mapTo(&window, QPoint(10, 0))),
                     AppPalette::dark().divider, 0));
        setDark(false);
        QCOMPARE(cached->accent, AppPalette::light().accent);
    }

    // A theme change repaints a pressable control in the new colours, its overlays included.
    void pressableFollowsTheTheme() {
        Backdrop window;
        auto* button =
            new KitButton(KitButton::Variant::destructive, QStringLiteral("删除"), &window);
        button->setFixedWidth(160);
        window.layout()->addWidget(button);
        auto* toggle = new KitSwitch(KitSwitch::Metrics::row(), &window);
        window.layout()->addWidget(toggle);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A focus ring or overlay on whichever control has the focus would distort the pixels read
        // below.
        if (QWidget* focus = window.focusWidget()) focus->clearFocus();
        toggle->setChecked(true);
        // The row form slides in 90 ms, so after 120 the knob is at rest at the far end.
        m_clock.run(120);
        const auto colourAt = [&](QWidget* w, QPoint at) {
            return window.grab().toImage().pixelColor(w->mapTo(&window, at));
        };
        // The row form is 39 by 24 with a 20 px knob. Switched on, the knob covers x 17 to 37, so
        // x 6 is on the track.
        QVERIFY(near(colourAt(toggle, QPoint(6, 12)), AppPalette::light().textPrimary));
        QEnterEvent enter(QPointF(10, 22), QPointF(10, 22), button->mapToGlobal(QPointF(10, 22)));
        // The button stays hovered across the theme change that follows, and the overlay must take
        // the dark theme's strength without a new enter event.
        QApplication::sendEvent(button, &enter);
        QVERIFY(near(colourAt(button, QPoint(10, 22)),
                     over(KitButton::destructiveColor(), Qt::white, kLight.hover)));
        setDark(true);
        QVERIFY(near(colourAt(toggle, QPoint(6, 12)), AppPalette::dark().textPrimary));
        QVERIFY(near(colourAt(button, QPoint(10, 22)),
                     over(KitButton::destructiveColor(), Qt::white, kDark.hover)));
    }

    // Each button setup: its height, corners, fill, outline and label colour.
    void buttonVariants_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("dark");
        // Each form gives two rows, one for each theme.
        for (const char* form :
             {"dialog", "destructive", "primary", "update now", "update later"}) {
            QTest::addRow("%s light", form) << QString::fromLatin1(form) << false;
            QTest::addRow("%s dark", form) << QString::fromLatin1(form) << true;
        }
    }
    void buttonVariants() {
        QFETCH(QString, form);
        QFETCH(bool, dark);
        setDark(dark);
        const AppPalette& p = dark ? AppPalette::dark() : AppPalette::light();
        Backdrop window;
        KitButton* b = nullptr;
        int height = 0;
        qreal radius = 0;
        QColor fill, border, label;
        // The red is the same in both themes, so it comes from the button class and not from the
        // palette.
        const QColor red = KitButton::destructiveColor();
        if (form == u"dialog") {
            b = new KitButton(KitButton::Variant::dialog, QStringLiteral("取消"), &window);
            // Assigns the five expectations in one step; the order in the tuple has to match the
            // order in the tie.
            std::tie(height, radius, fill, border, label) =
                std::tuple{44, 18.0, p.surface, p.border, p.textMuted};
        } else if (form == u"destructive") {
            b = new KitButton(KitButton::Variant::destructive, QStringLiteral("删除"), &window);
            std::tie(height, radius, fill, border, label) =
                std::tuple{44, 18.0, red, red, QColor(Qt::white)};
        } else if (form == u"primary") {
            b = new KitButton(KitButton::Variant::filled, QStringLiteral("保存"), &window);
            b->setFixedHeight(51);
            b->setRadius(24);
            b->setFont(tokens::font(16, QFont::Bold));
            std::tie(height, radius, fill, border, label) =
                std::tuple{51, 24.0, p.accent, p.accent, p.background};
        } else {
            const bool now = form == u"update now";
            b = new KitButton(KitButton::Variant::filled,
                              now ? QStringLiteral("立即更新") : QStringLiteral("稍后再说"),
                              &window);
            b->setFixedHeight(37);
            b->setRadius(18);
            b->setFont(tokens::font(13, QFont::Bold));
            b->setFill(now ? KitColor(kBlue) : KitColor(&AppPalette::surfaceMuted));
            b->setLabel(now ? KitColor(Qt::white) : KitColor(&AppPalette::textPrimary));
            // Must be set before the tuple below, which reads fill as the expected border colour.
            // These buttons have no outline of their own.
            fill = now ? kBlue : p.surfaceMuted;
            std::tie(height, radius, border, label) =
                std::tuple{37, 18.0, fill, now ? QColor(Qt::white) : p.textPrimary};
        }
        b->setFixedWidth(200);
        window.layout()->addWidget(b);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The first control may be focused when the window opens, and the focus ring would hide
        // the outline that is checked.
        if (QWidget* focus = window.focusWidget()) focus->clearFocus();
        QCOMPARE(b->height(), height);
        QCOMPARE(b->radius(), radius);
        QCOMPARE(b->isDestructive(), form == u"destructive");
        QCOMPARE(b->fillColor(), fill);
        QCOMPARE(b->labelColor(), label);
        const QImage image = b->grab().toImage();
        // At x equal to the radius and half the height the point is past the curve of the corner
        // and still left of the centred label.
        QVERIFY2(near(image.pixelColor(int(radius), height / 2), fill),
                 qPrintable(describe(image.pixelColor(int(radius), height / 2))));
        // The top row half-way along. The tolerance of 8 allows for a line that is softened
        // between two pixel rows.
        QVERIFY(near(image.pixelColor(100, 0), border, 8));
        // The corner is cut by the radius: the window shows through.
        const QColor corner = window.grab().toImage().pixelColor(b->mapTo(&window, QPoint(1, 1)));
        QVERIFY2(near(corner, p.background, 6), qPrintable(describe(corner)));
        // The search area stays 40 px from the sides and 8 px from top and bottom. Otherwise the
        // outline could be farther from the fill than the label and be taken for the ink.
        const QColor ink = strongestInk(image, QRect(40, 8, 120, height - 16), fill);
        QVERIFY2(near(ink, label, 8),
                 qPrintable(describe(ink) + QStringLiteral(" vs ") + describe(label)));
    }

    // A primary setup without its action is disabled at half opacity; a busy dialog button keeps
    // its colours.
    void buttonDisabledLooks() {
        const AppPalette& p = AppPalette::light();
        Backdrop window;
        auto* primary = new KitButton(KitButton::Variant::filled, QStringLiteral("保存"), &window);
        primary->setFixedSize(200, 51);
        primary->setDisabledOpacity(0.5);
        auto* dialog =
            new KitButton(KitButton::Variant::destructive, QStringLiteral("删除"), &window);
        dialog->setFixedWidth(200);
        window.layout()->addWidget(primary);
        window.layout()->addWidget(dialog);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Two ways to be unusable with different looks: setEnabled(false) fades the button,
        // setBusy(true) leaves its fill as it was.
        primary->setEnabled(false);
        dialog->setBusy(true);
        QCOMPARE(primary->cursor().shape(), Qt::ArrowCursor);
        const QImage shot = window.grab().toImage();
        // The point is left of the label, on the fill alone. Half of the accent over the page
        // comes from the opacity of 0.5 set above.
        QVERIFY(near(shot.pixelColor(primary->mapTo(&window, QPoint(12, 25))),
                     over(p.background, p.accent, 0.5)));
        QVERIFY(near(shot.pixelColor(dialog->mapTo(&window, QPoint(12, 22))),
                     KitButton::destructiveColor()));
        QVERIFY(dialog->spinner()->isVisible());
        dialog->setBusy(false);
        primary->setEnabled(true);
        // The cursor follows the enabled state both ways, without a mouse event in between.
        QCOMPARE(primary->cursor().shape(), Qt::PointingHandCursor);
    }

    // A round button set to its shape takes presses inside its circle only.
    void roundButtonHitsItsCircle() {
        Backdrop window;
        auto* close = KitIconButton::glyph(KitGlyph::close, 22, 34, &window);
        close->setHitsShapeOnly(true);
        auto* square = KitIconButton::glyph(KitGlyph::close, 22, 34, &window);
        window.layout()->addWidget(close);
        window.layout()->addWidget(square);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy round(close, &QAbstractButton::clicked);
        QSignalSpy plain(square, &QAbstractButton::clicked);
        for (QAbstractButton* b :
             {static_cast<QAbstractButton*>(close), static_cast<QAbstractButton*>(square)}) {
            // The point (2, 2) is in the 34 px square but 21 px from its centre, while the
            // circle's radius is 17. So the round button takes one of the two clicks and the plain
            // one both.
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(2, 2));
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(17, 17));
        }
        QCOMPARE(round.count(), 1);
        QCOMPARE(plain.count(), 2);
        // Glyph and colour can be changed after construction, and the getters return what was set.
        close->setGlyph(KitGlyph::chevronDown);
        QCOMPARE(close->glyph(), KitGlyph::chevronDown);
        close->setColor(QColor(0xE94B4B));
        QCOMPARE(close->tint(), QColor(0xE94B4B));
    }

    // The switch's forms: size, knob, colours and slide time.
    void switchForms_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QSize>("widget");
        QTest::addColumn<QSize>("track");
        QTest::addColumn<int>("knob");
        QTest::addColumn<int>("slideMs");
        QTest::addColumn<bool>("dark");
        // Six rows: three forms in two themes. Only the standard form has a widget larger than its
        // track; the other two are all track.
        for (bool dark : {false, true}) {
            const char* theme = dark ? "dark" : "light";
            QTest::addRow("standard %s", theme)
                << "standard" << QSize(52, 32) << QSize(36, 20) << 16 << 150 << dark;
            QTest::addRow("mini %s", theme)
                << "mini" << QSize(35, 22) << QSize(35, 22) << 18 << 160 << dark;
            QTest::addRow("row %s", theme)
                << "row" << QSize(39, 24) << QSize(39, 24) << 20 << 90 << dark;
        }
    }
    void switchForms() {
        QFETCH(QString, form);
        QFETCH(QSize, widget);
        QFETCH(QSize, track);
        QFETCH(int, knob);
        QFETCH(int, slideMs);
        QFETCH(bool, dark);
        setDark(dark);
        const AppPalette& p = dark ? AppPalette::dark() : AppPalette::light();
        const KitSwitch::Metrics metrics = form == u"mini"  ? KitSwitch::Metrics::mini()
                                           : form == u"row" ? KitSwitch::Metrics::row()
                                                            : KitSwitch::Metrics::standard();
        // The row form uses the text colour for its track, the other forms the accent.
        const QColor on = form == u"row" ? p.textPrimary : p.accent;
        // The row's white knob would vanish on the dark theme's light track: it takes the page
        // colour there once on.
        const QColor knobColour = form == u"row" && !dark ? QColor(Qt::white) : p.background;
        Backdrop window;
        auto* s = new KitSwitch(metrics, &window);
        window.layout()->addWidget(s);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (QWidget* focus = window.focusWidget()) focus->clearFocus();
        QCOMPARE(s->size(), widget);
        QCOMPARE(metrics.track, track);
        // The track is centred in the widget: for the standard form it starts at (52 - 36) / 2 =
        // 8, for the others at 0.
        const int left = (widget.width() - track.width()) / 2;
        const int mid = widget.height() / 2;

        QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(widget.width() / 2, mid));
        QVERIFY(s->isChecked());
        // At half the slide time the knob is where the form's own easing puts it, not at one half.
        m_clock.advance(slideMs / 2);
        QVERIFY2(std::abs(s->knobPosition() - metrics.easing.valueForProgress(0.5)) < 0.02,
                 qPrintable(QString::number(s->knobPosition())));
        // Stops 2 ms short of the end, and the next step goes 2 ms past it. For 150 ms that is 148
        // and 152, so the slide time is pinned to within a few milliseconds.
        m_clock.advance(slideMs / 2 - 2);
        QVERIFY(s->knobPosition() < 1.0);
        m_clock.advance(4);
        QCOMPARE(s->knobPosition(), 1.0);
        // The pointer leaves and the ripple of the press fades.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(s, &leave);
        // Long enough for the ripple to fade, so the colours read afterwards are the control's
        // own.
        m_clock.run(600);

        const QImage image = s->grab().toImage();
        const auto at = [&](qreal x) { return image.pixelColor(int(x), mid); };
        // On: the track's start in the on colour, the knob at the far end.
        QVERIFY2(near(at(left + 3), on), qPrintable(describe(at(left + 3))));
        // The resting place of the knob is half the track's height from the far end: 8 + 36 - 10 =
        // 34 for the standard form, 24 for the mini and 27 for the row.
        const qreal centre = left + track.width() - track.height() / 2.0;
        QCOMPARE(s->knobCentre(), QPointF(centre, widget.height() / 2.0));
        QVERIFY2(near(at(centre), knobColour), qPrintable(describe(at(centre))));
        // This point is 2.5 px inside the knob's edge and the next one 1.5 px outside it, which
        // together fix its diameter. For the standard form they are at x 28.5 and 24.5.
        QVERIFY(near(at(centre - knob / 2.0 + 2.5), knobColour, 6));
        QVERIFY2(near(at(centre - knob / 2.0 - 1.5), on, 6),
                 qPrintable(describe(at(centre - knob / 2.0 - 1.5))));
        QVERIFY(near(s->trackColor(), on, 0));

        QTest::keyClick(s, Qt::Key_Space);
        QVERIFY(!s->isChecked());
        m_clock.run(600);
        QCOMPARE(s->knobPosition(), 0.0);
        // The far end of the track, free again once the knob is back at the start; it shows the
        // off colour.
        const QColor offEnd = s->grab().toImage().pixelColor(left + track.width() - 3, mid);
        QVERIFY2(near(offEnd, p.border), qPrintable(describe(offEnd)));
    }

    // A switch whose owner decides asks for the change; one that only shows a value lets the
    // press through to its row.
    void switchOwnerDecides() {
        Backdrop window;
        auto* asks = new KitSwitch(KitSwitch::Metrics::row(), &window);
        // A click now just emits changeRequested with the wanted value, and the state waits for
        // setChecked.
        asks->setTogglesOnClick(false);
        // Counts the presses that reach it. It is the parent of the second switch, so an event the
        // switch does not take ends up here.
        struct Row : QWidget {
            using QWidget::QWidget;
            void mousePressEvent(QMouseEvent*) override { ++presses; }
            int presses = 0;
        };
        auto* row = new Row(&window);
        row->setFixedSize(200, 40);
        auto* shows = new KitSwitch(KitSwitch::Metrics::mini(), row);
        shows->setPressable(false);
        shows->move(150, 9);
        window.layout()->addWidget(asks);
        window.layout()->addWidget(row);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QSignalSpy requested(asks, &KitSwitch::changeRequested);
        QTest::mouseClick(asks, Qt::LeftButton);
        QCOMPARE(requested.count(), 1);
        // The signal carries the opposite of the present state: true while the switch is off.
        // Neither the state nor the knob may move by itself.
        QCOMPARE(requested.at(0).at(0).toBool(), true);
        QVERIFY(!asks->isChecked());
        QCOMPARE(asks->knobPosition(), 0.0);
        asks->setChecked(true);  // the owner's answer slides the knob
        m_clock.run(120);
        QCOMPARE(asks->knobPosition(), 1.0);
        QTest::mouseClick(asks, Qt::LeftButton);
        // The switch is on by now, so the request is for off; it stays on because nobody has
        // answered yet.
        QCOMPARE(requested.at(1).at(0).toBool(), false);
        QVERIFY(asks->isChecked());
        // An owner that answers inside the click slides the knob too.
        connect(asks, &KitSwitch::changeRequested, asks, [asks](bool on) { asks->setChecked(on); });
        QTest::mouseClick(asks, Qt::LeftButton);
        // The slot runs within the click, so the state has changed by the time mouseClick returns,
        // and the slide must not be lost.
        QVERIFY(!asks->isChecked());
        m_clock.run(120);
        QCOMPARE(asks->knobPosition(), 0.0);
        QTest::mouseClick(asks, Qt::LeftButton);
        QVERIFY(asks->isChecked());
        m_clock.run(120);
        QCOMPARE(asks->knobPosition(), 1.0);

        QTest::mouseClick(shows, Qt::LeftButton);
        // The click changed nothing here and gave the row its one press. The value can still be
        // set from code, and the knob slides then too.
        QVERIFY(!shows->isChecked());
        QCOMPARE(row->presses, 1);
        QCOMPARE(shows->focusPolicy(), Qt::NoFocus);
        shows->setChecked(true);
        m_clock.run(200);
        QCOMPARE(shows->knobPosition(), 1.0);
    }

    // The avatar's sources in order: held bytes, the network picture, a local picture, then the
    // fallback (glyph, asset or initial); a late answer for an earlier address changes nothing.
    void avatarSources() {
        test::FakeBackend server;
        // Declared before the client, which keeps a pointer to it, and so destroyed after it.
        AccessTokenStore store(std::make_unique<test::MemoryTokenPersistence>());
        ApiClient client(server.config(std::chrono::seconds(5)), &store);
        // The loader is shared by the whole process, while the client is local to this test. It is
        // taken back at the end, before the client goes.
        PictureLoader::shared().setClient(&client);
        server.on(
            "GET", "/red.png",
            test::FakeBackend::text(200, pngOf(QSize(80, 40), Qt::red).toStdString(), "image/png"));
        // This answer is kept back until release("blue"), so the test decides when it arrives.
        server.on("GET", "/blue.png",
                  server.held("blue",
                              test::FakeBackend::text(
                                  200, pngOf(QSize(40, 40), Qt::blue).toStdString(), "image/png")));
        server.on("GET", "/missing.png", test::FakeBackend::json(404, "{}"));
        const AppPalette& p = AppPalette::light();
        const QString origin = server.origin();

        Backdrop window;
        auto* avatar = new KitAvatar(40, &window);
        avatar->setName(QStringLiteral("ann"));
        window.layout()->addWidget(avatar);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The centre shows the picture; the edge point, 3 px from the top, lies above the initial
        // and shows the ground.
        const auto centre = [&] { return avatar->grab().toImage().pixelColor(20, 20); };
        const auto edge = [&] { return avatar->grab().toImage().pixelColor(20, 3); };
        QCOMPARE(avatar->initial(), QStringLiteral("A"));
        QVERIFY(avatar->showsFallback());
        QVERIFY(near(edge(), p.surfaceMuted));

        avatar->setUrl(QStringLiteral(" ") + origin + QStringLiteral("/red.png "));
        // Spaces around the address are dropped.
        QCOMPARE(avatar->url(), origin + QStringLiteral("/red.png"));
        QTRY_VERIFY(avatar->showsRemote());
        QVERIFY(near(centre(), Qt::red));
        QVERIFY(avatar->hasPicture());

        // Held bytes come first; bytes that do not decode leave the network picture.
        avatar->setBytes(pngOf(QSize(30, 60), Qt::green));
        QVERIFY(near(centre(), Qt::green));
        QVERIFY(avatar->showsBytes());
        // Decoding happens once and is kept; another paint at the same size must not decode again.
        QCOMPARE(avatar->decodeCount(), 1);
        avatar->update();
        QVERIFY(near(centre(), Qt::green));
        QCOMPARE(avatar->decodeCount(), 1);  // once per size
        avatar->setBytes(QByteArray("not a picture"));
        QVERIFY(near(centre(), Qt::red));
        QVERIFY(!avatar->showsBytes());
        // No bytes at all, as opposed to bytes that cannot be decoded.
        avatar->setBytes(std::nullopt);

        // A held answer for the blue picture comes after the address moved on: dropped.
        avatar->setUrl(origin + QStringLiteral("/blue.png"));
        QVERIFY(avatar->isLoading());
        QVERIFY(avatar->showsFallback());  // the fallback shows while it loads
        // The request for the blue picture is still open. The new address fails with a 404, which
        // gives the avatar a clear state that a late answer could disturb.
        avatar->setUrl(origin + QStringLiteral("/missing.png"));
        QTRY_VERIFY(avatar->remoteFailed());
        server.release("blue");
        // The cache shows that the late answer really arrived and was decoded. Its key includes
        // the size in device pixels, so the sizes for a ratio of 1 and of 2 are both accepted.
        QTRY_VERIFY(PictureLoader::shared().isCached(origin + QStringLiteral("/blue.png"),
                                                     QSize(40, 40), PictureFit::cover) ||
                    PictureLoader::shared().isCached(origin + QStringLiteral("/blue.png"),
                                                     QSize(80, 80), PictureFit::cover));
        // Delivers whatever the loader may still have queued for the avatar before the state is
        // checked again.
        QCoreApplication::processEvents();
        QVERIFY(avatar->remoteFailed());
        QVERIFY(avatar->showsFallback());

        // The fallbacks: a glyph, else an asset drawn whole at its size, else the initial.
        const QImage initialOnly = avatar->grab().toImage();
        avatar->setFallbackAsset(QStringLiteral("assets/images/original/logo.png"), 40);
        QVERIFY(avatar->grab().toImage() != initialOnly);
        // The asset is still set, so finding the glyph's colour shows that the glyph goes before
        // it.
        avatar->setFallbackGlyph(KitGlyph::user, 24, &AppPalette::textSecondary);
        const QImage glyph = avatar->grab().toImage();
        QVERIFY(near(strongestInk(glyph, QRect(8, 8, 24, 24), p.surfaceMuted), p.textSecondary, 8));
        avatar->setGround(QColor(0xFFFFF7D9));
        QVERIFY(near(edge(), QColor(0xFFFFF7D9)));
        // Checked before the ring is set, so that the match afterwards is due to the ring and not
        // to the ground.
        QVERIFY(!near(avatar->grab().toImage().pixelColor(20, 1), p.border, 6));
        avatar->setRing(&AppPalette::border, 2);
        QVERIFY2(near(avatar->grab().toImage().pixelColor(20, 1), p.border, 6),
                 qPrintable(describe(avatar->grab().toImage().pixelColor(20, 1))));
        PictureLoader::shared().setClient(nullptr);
        // The pictures are dropped so that a later test does not find them in the shared cache.
        PictureLoader::shared().clearCache();
    }

    // A pressable avatar is a round picker: Tab focus, presses inside the circle only.
    void avatarPicker() {
        Backdrop window;
        auto* picker = new KitAvatar(74, &window);
        picker->setPressable(true);
        window.layout()->addWidget(picker);
        auto* plain = new KitAvatar(30, &window);
        window.layout()->addWidget(plain);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Only a pressable avatar can be reached with Tab; the plain one takes no focus.
        QCOMPARE(picker->focusPolicy(), Qt::TabFocus);
        QCOMPARE(plain->focusPolicy(), Qt::NoFocus);
        QSignalSpy clicked(picker, &QAbstractButton::clicked);
        // (3, 3) is about 48 px from the centre of the 74 px avatar, outside its radius of 37.
        QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(clicked.count(), 0);
        QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(37, 37));
        QCOMPARE(clicked.count(), 1);
        QSignalSpy plainClicked(plain, &QAbstractButton::clicked);
        QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(15, 15));
        // A hit in the middle, yet no click: an avatar is not pressable unless set so.
        QCOMPARE(plainClicked.count(), 0);
    }

    // The glyph control: a glyph of the icon font or an asset in one colour, faded while
    // disabled, on an optional background of its own size.
    void glyphControl_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void glyphControl() {
        QFETCH(bool, dark);
        setDark(dark);
        const AppPalette& p = dark ? AppPalette::dark() : AppPalette::light();
        Backdrop window;
        // Three ways to build the control: a glyph of the font, an asset drawn in one colour, and
        // a glyph on a background. The last takes the background's size of 28 and not the glyph's
        // 14.
        auto* glyph = new KitGlyph(KitGlyph::checkCircle, 24, &AppPalette::textPrimary, &window);
        auto* folder = KitGlyph::asset(QStringLiteral("assets/images/original/ic_folder.png"), 20,
                                       &AppPalette::accent, &window);
        auto* badge = new KitGlyph(KitGlyph::eye, 14, &AppPalette::iconMuted, &window);
        badge->setBackground(&AppPalette::surfaceMuted, 28, 6);
        for (QWidget* w : {static_cast<QWidget*>(glyph), static_cast<QWidget*>(folder),
                           static_cast<QWidget*>(badge)})
            window.layout()->addWidget(w);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(glyph->size(), QSize(24, 24));
        QCOMPARE(folder->size(), QSize(20, 20));
        QCOMPARE(badge->size(), QSize(28, 28));
        // The mouse passes through to whatever the glyph lies on, so a glyph on a button does not
        // swallow its clicks.
        QVERIFY(glyph->testAttribute(Qt::WA_TransparentForMouseEvents));
        // Reads the ink from the window's picture, within the widget's own rectangle, so that a
        // faded colour is seen blended with the page.
        const auto ink = [&](QWidget* w, const QColor& ground) {
            return strongestInk(window.grab().toImage(),
                                QRect(w->mapTo(&window, QPoint(0, 0)), w->size()), ground);
        };
        QVERIFY2(near(ink(glyph, p.background), p.textPrimary, 8),
                 qPrintable(describe(ink(glyph, p.background))));
        QVERIFY2(near(ink(folder, p.background), p.accent, 8),
                 qPrintable(describe(ink(folder, p.background))));
        const QImage shot = window.grab().toImage();
        // The 14 px glyph covers 7 to 21 of the badge, so x 3 shows the background.
        QVERIFY(near(shot.pixelColor(badge->mapTo(&window, QPoint(3, 14))), p.surfaceMuted));
        // The rounded corner leaves the window's background.
        QVERIFY(near(shot.pixelColor(badge->mapTo(&window, QPoint(0, 0))), p.background, 12));
        glyph->setEnabled(false);
        // color() returns the role with 38 % opacity, while the painted pixel is that colour laid
        // over the page. Both are checked.
        QCOMPARE(glyph->color(), faded(p.textPrimary, 0.38));
        QVERIFY2(near(ink(glyph, p.background), over(p.background, p.textPrimary, 0.38), 8),
                 qPrintable(describe(ink(glyph, p.background))));
        // A fixed colour replaces the palette role; the control is enabled again so that it shows
        // without fading.
        glyph->setFixedColor(QColor(0xE94B4B));
        glyph->setEnabled(true);
        QVERIFY(near(ink(glyph, p.background), QColor(0xE94B4B), 8));
    }

    void divider_data() {
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<bool>("dark");
        // Four rows: both directions in both themes.
        for (bool dark : {false, true}) {
            QTest::addRow("horizontal %s", dark ? "dark" : "light") << false << dark;
            QTest::addRow("vertical %s", dark ? "dark" : "light") << true << dark;
        }
    }
    // Text given just the width it asks for shows whole: a width rounded down from the exact
    // advance would cut its last character with an ellipsis.
    void textAtItsOwnWidthIsWhole_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("px");
        QTest::newRow("mixed") << QStringLiteral("行业研究 R&D 报告") << 12;
        QTest::newRow("address") << QStringLiteral("https://example.com/data/q3") << 12;
        QTest::newRow("latin") << QStringLiteral("Illuminate mill wiggle") << 13;
        QTest::newRow("cjk") << QStringLiteral("删除这条记忆") << 15;
    }
    void textAtItsOwnWidthIsWhole() {
        QFETCH(QString, text);
        QFETCH(int, px);
        const QFont font = tokens::font(px);
        // textWidth has to round up. If it returned less than the exact advance, eliding at that
        // width would already shorten the text.
        QCOMPARE(KitStyle::elided(font, text, KitStyle::textWidth(font, text)), text);
        ElidedText label(text, px, 1, QFont::Normal, &AppPalette::textPrimary);
        label.resize(label.sizeHint());
        // The same through a widget: one line, laid out at its own size hint, with no ellipsis in
        // it.
        QCOMPARE(label.shownLines(), QStringList{text});
    }

    void divider() {
        QFETCH(bool, vertical);
        QFETCH(bool, dark);
        setDark(dark);
        const AppPalette& p = dark ? AppPalette::dark() : AppPalette::light();
        QWidget window;
        window.resize(200, 100);
        // Both branches are cast because the conditional operator needs one common type for its
        // two results.
        QBoxLayout* layout = vertical ? static_cast<QBoxLayout*>(new QHBoxLayout(&window))
                                      : static_cast<QBoxLayout*>(new QVBoxLayout(&window));
        // Without margins the line must span the window exactly, 200 across or 100 down.
        layout->setContentsMargins(0, 0, 0, 0);
        auto* line = new KitDivider(vertical ? Qt::Vertical : Qt::Horizontal, &window);
        layout->addWidget(line);
        auto* strong = new KitDivider(vertical ? Qt::Vertical : Qt::Horizontal, &window);
        strong->setColor(&AppPalette::border);
        layout->addWidget(strong);
        // Takes up the remaining space, so the dividers keep their own thickness.
        layout->addStretch();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(vertical ? line->width() : line->height(), 1);
        QCOMPARE(vertical ? line->height() : line->width(), vertical ? 100 : 200);
        const QImage image = line->grab().toImage();
        QVERIFY(near(image.pixelColor(0, 0), p.divider, 0));
        QVERIFY(near(strong->grab().toImage().pixelColor(0, 0), p.border, 0));
    }

    // The slider's keys move its value by a step, a page or to an end, clamped to 0 and 1; each
    // move reaches onChanged, and so does a press on the track.
    void sliderKeys_data() {
        QTest::addColumn<double>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<double>("expected");
        // An arrow is a step of 0.05 and a page 0.1.
        QTest::newRow("right") << 0.5 << int(Qt::Key_Right) << 0.55;
        QTest::newRow("up") << 0.5 << int(Qt::Key_Up) << 0.55;
        QTest::newRow("left") << 0.5 << int(Qt::Key_Left) << 0.45;
        QTest::newRow("down") << 0.5 << int(Qt::Key_Down) << 0.45;
        QTest::newRow("page up") << 0.5 << int(Qt::Key_PageUp) << 0.6;
        QTest::newRow("page down") << 0.5 << int(Qt::Key_PageDown) << 0.4;
        QTest::newRow("home") << 0.5 << int(Qt::Key_Home) << 0.0;
        QTest::newRow("end") << 0.5 << int(Qt::Key_End) << 1.0;
        QTest::newRow("left at the start") << 0.0 << int(Qt::Key_Left) << 0.0;
        // 0.98 plus a step would be 1.03, so this row shows the upper clamp, as the row before it
        // shows the lower.
        QTest::newRow("right at the end") << 0.98 << int(Qt::Key_Right) << 1.0;
    }
    void sliderKeys() {
        QFETCH(double, start);
        QFETCH(int, key);
        QFETCH(double, expected);
        KitSlider slider;
        // A track 200 px long.
        slider.resize(212 + 2 * slider.spill(), slider.height());
        QCOMPARE(slider.track().width(), 200.0);
        QCOMPARE(slider.focusPolicy(), Qt::TabFocus);
        QList<double> changes;
        slider.onChanged = [&](double v) { changes << v; };
        slider.setValue(start);
        // Setting the value from code is silent; onChanged is for the user's input.
        QVERIFY(changes.isEmpty());
        QTest::keyClick(&slider, Qt::Key(key));
        // Steps of 0.05 are not exact in binary, hence the small tolerance.
        QVERIFY2(std::abs(slider.value() - expected) < 1e-9,
                 qPrintable(QString::number(slider.value())));
        // One call for the key also where the value cannot move: Left at 0 still reports 0.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.front(), slider.value());
        // A press on the track picks the value under it (the track is inset by the knob).
        const int left = int(slider.track().left());
        // 50 of the 200 px along the track is 0.25, and the press reports once more.
        QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(left + 50, slider.height() / 2));
        QVERIFY(std::abs(slider.value() - 0.25) < 1e-9);
        QCOMPARE(changes.size(), 2);
    }

    // A press or a drag maps the track's left end to 0 and its right end to 1, a pixel a 200th
    // along a track 200 px long; past the ends, in the knob's halo, it holds at 0 or 1.
    void sliderPicksAlongTheTrack_data() {
        QTest::addColumn<int>("along");
        QTest::addColumn<double>("expected");
        QTest::newRow("left end") << 0 << 0.0;
        QTest::newRow("a pixel in") << 1 << 0.005;
        QTest::newRow("a quarter") << 50 << 0.25;
        QTest::newRow("right end") << 200 << 1.0;
        QTest::newRow("before the left end") << -4 << 0.0;
        QTest::newRow("past the right end") << 204 << 1.0;
    }
    void sliderPicksAlongTheTrack() {
        QFETCH(int, along);
        QFETCH(double, expected);
        KitSlider slider;
        slider.resize(212 + 2 * slider.spill(), slider.height());
        slider.setValue(0.5);
        const QRectF track = slider.track();
        QCOMPARE(track.width(), 200.0);
        // The rows with -4 and 204 fall outside the track but inside the widget, in the inset kept
        // for the knob and its halo.
        const QPoint at(int(track.left()) + along, slider.height() / 2);
        QTest::mouseClick(&slider, Qt::LeftButton, {}, at);
        QVERIFY2(std::abs(slider.value() - expected) < 1e-9,
                 qPrintable(QString::number(slider.value())));
        // A drag from the middle that ends there picks the same.
        slider.setValue(0.5);
        const QPoint middle(int(track.center().x()), at.y());
        QTest::mousePress(&slider, Qt::LeftButton, {}, middle);
        // The move is built by hand to say that the left button is held while no button has just
        // changed.
        QMouseEvent move(QEvent::MouseMove, QPointF(at), slider.mapToGlobal(QPointF(at)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&slider, &move);
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, at);
        QVERIFY2(std::abs(slider.value() - expected) < 1e-9,
                 qPrintable(QString::number(slider.value())));
    }

    // The halo around the knob, the focus ring along its rim and the hover overlay inside it,
    // shows whole at every value: what focus or hover adds spans the halo's diameter around the
    // knob and leaves the widget's edge rows and columns untouched.
    void sliderHaloShowsWhole_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("focus");
        QTest::addColumn<bool>("dark");
        // Twelve rows: three values, focus or hover, two themes. The values 0 and 1 matter most,
        // since there the halo comes nearest to the widget's ends.
        for (const double value : {0.0, 0.5, 1.0})
            for (const bool focus : {true, false})
                for (const bool dark : {false, true})
                    QTest::addRow("%g %s %s", value, focus ? "focus" : "hover",
                                  dark ? "dark" : "light")
                        << value << focus << dark;
    }
    void sliderHaloShowsWhole() {
        QFETCH(double, value);
        QFETCH(bool, focus);
        QFETCH(bool, dark);
        setDark(dark);
        Backdrop window;
        auto* slider = new KitSlider(&window);
        slider->setFixedWidth(212);
        slider->setValue(value);
        window.layout()->addWidget(slider);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        slider->clearFocus();
        // The picture to compare with, taken without focus or hover.
        const QImage idle = slider->grab().toImage();
        if (focus) {
            slider->setFocus(Qt::TabFocusReason);
            QVERIFY(slider->hasFocus());
        } else {
            // The pointer enters at the centre of the widget, yet the overlay has to appear at the
            // knob, wherever the value puts it.
            const QPointF at = QRectF(slider->rect()).center();
            QEnterEvent enter(at, at, slider->mapToGlobal(at));
            QApplication::sendEvent(slider, &enter);
            QVERIFY(slider->controlState().hovered);
        }
        const QImage shown = slider->grab().toImage();
        QCOMPARE(shown.size(), idle.size());
        // Grows to the smallest rectangle around all pixels that differ from the idle picture.
        QRect changed;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != idle.pixel(x, y)) changed |= QRect(x, y, 1, 1);
        const QString where = QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                  .arg(changed.x())
                                  .arg(changed.y())
                                  .arg(changed.width())
                                  .arg(changed.height())
                                  .arg(slider->width())
                                  .arg(slider->height());
        // A change touching the outermost row or column would mean that the halo is cut off there.
        // An empty rectangle is not contained either, so a slider that shows nothing at all fails
        // as well.
        QVERIFY2(slider->rect().adjusted(1, 1, -1, -1).contains(changed), qPrintable(where));
        // A halo of radius 10 around the knob, its faint rim aside.
        const QRectF track = slider->track();
        // The knob's centre is at the value's share of the track, and the changed area must be
        // centred on it.
        const QPointF knob(track.left() + track.width() * value, track.center().y());
        // The full halo is 20 px across; 18 allows for a rim too faint to change a pixel.
        QVERIFY2(changed.width() >= 18 && changed.height() >= 18, qPrintable(where));
        QVERIFY2(std::abs(QRectF(changed).center().x() - knob.x()) <= 1 &&
                     std::abs(QRectF(changed).center().y() - knob.y()) <= 1,
                 qPrintable(where));
    }

    // Focus rings the knob; idle, the slider draws as the track alone shows it.
    void sliderFocusRingsTheKnob_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void sliderFocusRingsTheKnob() {
        QFETCH(bool, dark);
        setDark(dark);
        Backdrop window;
        auto* slider = new KitSlider(&window);
        slider->setFixedWidth(212);
        slider->setValue(0.5);
        window.layout()->addWidget(slider);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Activating the window may have focused the slider, and the idle picture must be without
        // the ring.
        slider->clearFocus();
        const QImage idle = slider->grab().toImage();
        slider->setFocus(Qt::TabFocusReason);
        const QImage focused = slider->grab().toImage();
        // Above the knob (centre 106, 11; radius 6), inside its 10 px halo.
        QVERIFY(focused.pixelColor(106, 1) != idle.pixelColor(106, 1));
        // Far from the knob nothing changes.
        QCOMPARE(focused.pixelColor(30, 10), idle.pixelColor(30, 10));
        slider->clearFocus();
        // The whole picture must match, so losing the focus leaves nothing behind and needs no
        // frame of the clock.
        QCOMPARE(slider->grab().toImage(), idle);
    }
};

QTEST_MAIN(TestKit)
#include "tst_kit.moc"
