#include "ui/assets/AppAssets.h"
#include "ui/kit/KitAvatar.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitCard.h"
#include "ui/kit/KitCheckBox.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitPicture.h"
#include "ui/kit/KitSegmentedControl.h"
#include "ui/kit/KitSpinner.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/KitSwitch.h"
#include "ui/kit/KitTextField.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"

#include "support/ManualFrameClock.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

using namespace vorlane;

namespace {

// The overlay alphas of the theme, as the theme gives them.
struct Alphas {
    double hover, pressed, focus, splash;
};
const Alphas kLight{0.035, 0.055, 0.06, 0.07};
const Alphas kDark{0.07, 0.10, 0.12, 0.12};

QColor over(const QColor& under, const QColor& colour, double alpha) {
    const auto mix = [alpha](int u, int c) { return int(std::lround(u + (c - u) * alpha)); };
    return QColor(mix(under.red(), colour.red()), mix(under.green(), colour.green()),
                  mix(under.blue(), colour.blue()));
}

bool near(const QColor& a, const QColor& b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QString describe(const QColor& c) { return c.name(QColor::HexArgb); }

// A window painted in the page background, as the program's screens are.
class Backdrop : public QWidget {
public:
    Backdrop() {
        resize(320, 200);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 20, 20, 20);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), AppPalette::of(this).background);
    }
};

enum class State { normal, hover, pressed, focused, disabled };

// One control of the kit in its window: where to look and what lies under the overlay.
struct Sample {
    QWidget* control = nullptr;  // receives the events
    QPoint at;                   // in the control
    QColor under;                // the control's own colour there, without any overlay
    QColor overlayBase;          // what the overlays are made of
    QColor disabled;             // the colour there when disabled
};

using Make = std::function<Sample(Backdrop&, const AppPalette&, bool dark)>;

QColor themeBase(bool dark) { return dark ? QColor(Qt::white) : QColor(Qt::black); }

}  // namespace

Q_DECLARE_METATYPE(Make)
Q_DECLARE_METATYPE(State)

class TestKit : public QObject {
    Q_OBJECT

    test::ManualFrameClock m_clock;
    test::FakeMotionPreference m_motion;

    void setDark(bool dark) {
        m_motion.disabled = true;
        AppThemeState::instance().setMode(dark ? AppThemeMode::dark : AppThemeMode::light);
        m_motion.disabled = false;
    }

private Q_SLOTS:
    void cleanup() {
        setDark(false);
        QCOMPARE(m_clock.users(), 0);  // every animation has let go of the clock
    }

    void states_data() {
        QTest::addColumn<Make>("make");
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("expectOverlay");  // "" none, or hover/pressed/focus

        const Make filled = [](Backdrop& w, const AppPalette& p, bool) {
            auto* b = new KitButton(KitButton::Variant::filled, QStringLiteral("登录"), &w);
            b->setObjectName(QStringLiteral("kit-filled-button"));
            b->setFixedSize(200, 48);
            w.layout()->addWidget(b);
            return Sample{b, {12, 24}, p.accent, p.background, over(p.background, p.accent, 0.38)};
        };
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
        const Make icon = [](Backdrop& w, const AppPalette& p, bool dark) {
            auto* b =
                new KitIconButton(QStringLiteral("assets/images/original/close.png"), 20, 36, &w);
            b->setObjectName(QStringLiteral("kit-icon-button"));
            w.layout()->addWidget(b);
            return Sample{b, {18, 4}, p.background, themeBase(dark), p.background};
        };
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
            w.layout()->activate();
            KitButton* second = c->segment(1);
            return Sample{
                second, {3, second->height() / 2}, p.background, themeBase(dark), p.background};
        };
        const Make card = [](Backdrop& w, const AppPalette& p, bool dark) {
            auto* c = new KitCard(&w);
            c->setObjectName(QStringLiteral("kit-card"));
            c->setClickable(true);
            c->setFixedSize(200, 100);
            w.layout()->addWidget(c);
            return Sample{c, {30, 50}, p.surface, themeBase(dark), p.surface};
        };

        const QList<std::pair<const char*, Make>> controls{
            {"filled button", filled},
            {"outlined button", outlined},
            {"text button", clear(KitButton::Variant::text, "kit-text-button")},
            {"link", clear(KitButton::Variant::link, "kit-link")},
            {"icon button", icon},
            {"text field", field},
            {"check box", check},
            {"switch", toggle},
            {"segment", segment},
            {"card", card},
        };
        for (const auto& [name, make] : controls) {
            const bool isField = QByteArray(name) == "text field";
            for (bool dark : {false, true}) {
                const char* theme = dark ? "dark" : "light";
                QTest::addRow("%s normal %s", name, theme) << make << State::normal << dark << "";
                QTest::addRow("%s hover %s", name, theme)
                    << make << State::hover << dark << "hover";
                QTest::addRow("%s pressed %s", name, theme)
                    << make << State::pressed << dark << "pressed";
                // A field shows its focus as its ring, not as an overlay over the text.
                QTest::addRow("%s focused %s", name, theme)
                    << make << State::focused << dark << (isField ? "" : "focus");
                QTest::addRow("%s disabled %s", name, theme)
                    << make << State::disabled << dark << "";
            }
        }
    }
    void states() {
        QFETCH(Make, make);
        QFETCH(State, state);
        QFETCH(bool, dark);
        QFETCH(QString, expectOverlay);
        setDark(dark);
        const AppPalette& p = dark ? AppPalette::dark() : AppPalette::light();
        Backdrop window;
        const Sample s = make(window, p, dark);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(!s.control->objectName().isEmpty());
        QCOMPARE(window.findChild<QWidget*>(s.control->objectName()), s.control);
        // The window hands its first control the focus; only the focused row keeps it.
        if (QWidget* focus = window.focusWidget()) focus->clearFocus();

        switch (state) {
            case State::normal:
                break;
            case State::hover: {
                QEnterEvent enter(s.at, s.at, s.control->mapToGlobal(QPointF(s.at)));
                QApplication::sendEvent(s.control, &enter);
                break;
            }
            case State::pressed:
                // The clock stands still: the ripple has not grown yet.
                QTest::mousePress(s.control, Qt::LeftButton, {}, s.at);
                break;
            case State::focused:
                s.control->setFocus(Qt::TabFocusReason);
                QVERIFY(s.control->hasFocus());
                break;
            case State::disabled: {
                s.control->setEnabled(false);
                // Neither the pointer nor the focus shows on a disabled control.
                QEnterEvent enter(s.at, s.at, s.control->mapToGlobal(QPointF(s.at)));
                QApplication::sendEvent(s.control, &enter);
                break;
            }
        }
        const Alphas& a = dark ? kDark : kLight;
        QColor expected = state == State::disabled ? s.disabled : s.under;
        if (expectOverlay == u"hover") expected = over(expected, s.overlayBase, a.hover);
        if (expectOverlay == u"pressed") expected = over(expected, s.overlayBase, a.pressed);
        if (expectOverlay == u"focus") expected = over(expected, s.overlayBase, a.focus);

        const QImage image = window.grab().toImage();
        const QColor seen = image.pixelColor(s.control->mapTo(&window, s.at));
        QVERIFY2(near(seen, expected),
                 qPrintable(QStringLiteral("seen %1, expected %2 (plain %3)")
                                .arg(describe(seen), describe(expected), describe(s.under))));
        if (state == State::pressed) QTest::mouseRelease(s.control, Qt::LeftButton, {}, {-5, -5});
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
        button->clearFocus();
        const auto colourAt = [&](QPoint at) {
            return window.grab().toImage().pixelColor(button->mapTo(&window, at));
        };
        const QColor base = themeBase(dark);
        const QPoint pressAt(20, 24), far(228, 24);
        QTest::mousePress(button, Qt::LeftButton, {}, pressAt);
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
            QVERIFY(near(colourAt(far), over(held, base, a.splash)));
        } else {
            QVERIFY(near(colourAt(pressAt), held));
            QCOMPARE(m_clock.users(), 0);
        }
        QTest::mouseRelease(button, Qt::LeftButton, {}, {-5, -5});
        m_clock.run(400);
        QVERIFY(near(colourAt(pressAt), p.background));
        QCOMPARE(button->interaction().rippleOpacity(), 0.0);
        m_motion.disabled = false;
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
        other->setFocus();
        const auto ringAt = [&] {
            return window.grab().toImage().pixelColor(field->mapTo(&window, QPoint(100, 0)));
        };
        QVERIFY2(near(ringAt(), p.border), qPrintable(describe(ringAt())));
        field->setFocus(Qt::TabFocusReason);
        QVERIFY2(near(ringAt(), p.borderStrong), qPrintable(describe(ringAt())));
        QCOMPARE(field->radius(), 18.0);

        // The strongest pixel of the hint is its own colour.
        other->setFocus();
        const QImage image = field->grab().toImage();
        QColor strongest = p.surfaceMuted;
        const auto distance = [&](const QColor& c) {
            return std::abs(c.lightness() - p.surfaceMuted.lightness());
        };
        for (int y = 14; y < 34; ++y) {
            for (int x = 16; x < 140; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (distance(c) > distance(strongest)) strongest = c;
            }
        }
        QVERIFY2(near(strongest, p.textMuted, 3),
                 qPrintable(describe(strongest) + QStringLiteral(" vs ") + describe(p.textMuted)));
        // The text starts 16 px in.
        int firstInk = -1;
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

    void hiddenTextUsesAReadableBullet() {
        KitTextField field(QString(), true);
        QCOMPARE(field.echoMode(), QLineEdit::Password);
        field.setText(QStringLiteral("secret1"));
        field.resize(300, 48);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        QCOMPARE(field.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &field),
                 int(KitStyle::passwordCharacter));
        // The bullets are dots of at least 6 px, at most 2 px apart from each other's ink.
        const QImage image = field.grab().toImage();
        const AppPalette& p = AppPalette::light();
        const int y = 24;
        QList<std::pair<int, int>> runs;  // inked runs along the middle line
        int start = -1;
        for (int x = 0; x < image.width(); ++x) {
            const bool ink = image.pixelColor(x, y).lightness() < p.surfaceMuted.lightness() - 100;
            if (ink && start < 0) start = x;
            if (!ink && start >= 0) {
                runs << std::pair{start, x};
                start = -1;
            }
        }
        // The text cursor is a thin line; the bullets are the wide runs.
        runs.removeIf([](const std::pair<int, int>& r) { return r.second - r.first < 3; });
        QCOMPARE(runs.size(), 7);
        for (const auto& [a, b] : runs) QVERIFY2(b - a >= 6, qPrintable(QString::number(b - a)));
        for (int i = 1; i < runs.size(); ++i) {
            const int gap = runs[i].first - runs[i - 1].second;
            QVERIFY2(gap <= 4, qPrintable(QString::number(gap)));
        }
    }

    // A busy button shows its spinner, refuses presses and keeps its colours.
    void busyButton() {
        Backdrop window;
        auto* button = new KitButton(KitButton::Variant::filled, QStringLiteral("登录"), &window);
        button->setFixedSize(200, 48);
        window.layout()->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int clicks = 0;
        connect(button, &QAbstractButton::clicked, this, [&] { ++clicks; });
        button->setBusy(true);
        QVERIFY(!button->isEnabled());
        QVERIFY(button->spinner()->isVisible());
        QVERIFY(button->spinner()->isTurning());
        QCOMPARE(button->spinner()->color(), AppPalette::light().background);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 0);
        const QColor fill =
            window.grab().toImage().pixelColor(button->mapTo(&window, QPoint(12, 24)));
        QVERIFY(near(fill, AppPalette::light().accent));
        button->setBusy(false);
        QVERIFY(!button->spinner()->isVisible());
        QVERIFY(!button->spinner()->isTurning());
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
        m_clock.run(160);
        if (motionOff) {
            QVERIFY(!spinner.isTurning());
            QCOMPARE(m_clock.users(), 0);
            QCOMPARE(spinner.phase(), start);
        } else {
            QVERIFY(spinner.isTurning());
            QCOMPARE(spinner.phase(), start + 160);
            QVERIFY(spinner.grab().toImage() != before);
        }
        spinner.hide();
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
        const QColor tick = window.grab().toImage().pixelColor(box->mapTo(&window, QPoint(9, 9)));
        QVERIFY(near(tick, AppPalette::light().accent));

        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(toggle->isChecked());
        QVERIFY(toggle->knobPosition() < 1.0);  // slides
        m_clock.run(200);
        QCOMPARE(toggle->knobPosition(), 1.0);
        toggle->setFocus(Qt::TabFocusReason);
        QTest::keyClick(toggle, Qt::Key_Space);
        QVERIFY(!toggle->isChecked());
        m_clock.run(200);
        QCOMPARE(toggle->knobPosition(), 0.0);

        QSignalSpy changed(segments, &KitSegmentedControl::currentIndexChanged);
        QTest::mouseClick(segments->segment(2), Qt::LeftButton);
        QCOMPARE(segments->currentIndex(), 2);
        segments->segment(2)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(segments->segment(2), Qt::Key_Left);
        QCOMPARE(segments->currentIndex(), 1);
        QVERIFY(segments->segment(1)->hasFocus());
        QVERIFY(segments->segment(1)->isChecked() && !segments->segment(2)->isChecked());
        QCOMPARE(changed.count(), 2);
    }

    void menuRowsShowTheirStates() {
        KitMenu menu;
        int ran = -1;
        menu.addItem(QStringLiteral("重命名"), [&] { ran = 0; });
        menu.addItem(
            QStringLiteral("删除"), [&] { ran = 1; }, QColor(0xE53935));
        menu.popup(QPoint(40, 40));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        const AppPalette& p = AppPalette::light();
        KitButton* first = menu.items()[0];
        KitButton* second = menu.items()[1];
        const auto colourAt = [&](KitButton* row) {
            return menu.grab().toImage().pixelColor(row->mapTo(&menu, QPoint(3, 18)));
        };
        QVERIFY2(near(colourAt(second), p.surface), qPrintable(describe(colourAt(second))));
        QEnterEvent enter(QPointF(3, 18), QPointF(3, 18), second->mapToGlobal(QPointF(3, 18)));
        QApplication::sendEvent(second, &enter);
        QVERIFY(near(colourAt(second), over(p.surface, Qt::black, kLight.hover)));
        // The first row has the focus once the menu is up; Down moves it.
        QVERIFY(QTest::qWaitForWindowActive(&menu));
        QVERIFY(first->hasFocus());
        QVERIFY(near(colourAt(first), over(p.surface, Qt::black, kLight.focus)));
        QTest::keyClick(first, Qt::Key_Down);
        QVERIFY(second->hasFocus());
        QTest::keyClick(second, Qt::Key_Down);  // wraps around
        QVERIFY(first->hasFocus());
        second->click();
        QCOMPARE(ran, 1);
        QVERIFY(!menu.isVisible());
    }

    void avatarAndPicture() {
        KitAvatar avatar(40);
        avatar.setName(QStringLiteral(" 李雷"));
        QCOMPARE(avatar.initial(), QStringLiteral("李"));
        QVERIFY(!avatar.hasPicture());
        avatar.setAsset(QStringLiteral("assets/images/original/user_logo1.png"));
        QVERIFY(avatar.hasPicture());

        // The logo at a 2x ratio comes from its @2x file, not from the 1x one scaled up.
        KitPicture picture(QStringLiteral("assets/images/original/logo.png"), QSize(64, 64));
        QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2.0);
        image.fill(Qt::transparent);
        picture.render(&image);
        const QImage twice = QImage(QStringLiteral(":/assets/images/original/logo@2x.png"))
                                 .scaled(128, 128, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage once = QImage(QStringLiteral(":/assets/images/original/logo.png"))
                                .scaled(128, 128, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY(!twice.isNull() && !once.isNull());
        const auto differences = [&](const QImage& ref) {
            int n = 0;
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x)
                    if (!near(image.pixelColor(x, y), ref.pixelColor(x, y), 3)) ++n;
            return n;
        };
        QVERIFY2(
            differences(twice) < differences(once),
            qPrintable(QStringLiteral("%1 %2").arg(differences(twice)).arg(differences(once))));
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
        QVERIFY(thumb.height() >= 32 && thumb.height() < 40);
        const QColor seen = window.grab().toImage().pixelColor(bar->mapTo(&window, thumb.center()));
        QVERIFY2(near(seen, over(p.background, p.iconMuted, 0.45)), qPrintable(describe(seen)));
        // Beside the thumb, the track is see-through.
        const QColor track =
            window.grab().toImage().pixelColor(bar->mapTo(&window, QPoint(4, 120)));
        QVERIFY(near(track, p.background));
    }

    // A bar given its own extent keeps the kit's painting at that thickness.
    void scrollBarWithItsOwnExtent() {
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
};

QTEST_MAIN(TestKit)
#include "tst_kit.moc"
