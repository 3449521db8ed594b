#pragma once

#include "ui/theme/AppPalette.h"

#include <QApplication>
#include <QColor>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <functional>

// The state table of the widget kit: a control in a window painted as the program's screens are,
// put in one state and compared, pixel by pixel, with its own colour under the theme's overlay of
// that state.
namespace vorlane::test {

// The overlay alphas of the theme, as the theme gives them.
struct Alphas {
    double hover, pressed, focus, splash;
};
inline constexpr Alphas kLight{0.035, 0.055, 0.06, 0.07};
inline constexpr Alphas kDark{0.07, 0.10, 0.12, 0.12};

// `colour` laid over `under` at `alpha`.
inline QColor over(const QColor& under, const QColor& colour, double alpha) {
    const auto mix = [alpha](int u, int c) { return int(std::lround(u + (c - u) * alpha)); };
    return QColor(mix(under.red(), colour.red()), mix(under.green(), colour.green()),
                  mix(under.blue(), colour.blue()));
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

inline QString describe(const QColor& c) { return c.name(QColor::HexArgb); }

// What the theme's overlays are made of.
inline QColor themeBase(bool dark) { return dark ? QColor(Qt::white) : QColor(Qt::black); }
inline const AppPalette& paletteOf(bool dark) {
    return dark ? AppPalette::dark() : AppPalette::light();
}

// A window painted in the page background, as the program's screens are.
class Backdrop : public QWidget {
public:
    explicit Backdrop(QSize size = {320, 200}) {
        resize(size);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 20, 20, 20);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), AppPalette::of(this).background);
    }
};

enum class State { normal, hover, pressed, focused, disabled };

// One control in its window: where to look and what it should show there.
struct Sample {
    QWidget* control = nullptr;  // receives the events
    QPoint at;                   // a point of the fill, in the control
    QColor under;                // the fill there without any overlay
    QColor overlayBase;          // what the overlays are made of; invalid: none show
    QColor disabled;             // the fill there when disabled
    bool focusOverlay = false;   // the focus shows as an overlay (buttons), not as a ring
    bool pressFocuses = false;   // a press gives the focus (fields)
    QPoint ringAt{-1, -1};       // a point of the border, in the control; none when x < 0
    QColor ring{};               // the border at rest
    QColor focusRing{};          // the border with the focus
};

// Builds one control into the window, for the theme given.
using Make = std::function<Sample(Backdrop&, const AppPalette&, bool dark)>;

// The columns of a state table: make, state, dark.
inline void addStateColumns() {
    QTest::addColumn<Make>("make");
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("dark");
}

// The rows of one control in both themes: "<name> <state> <theme>"; `pressable` false leaves out
// the pressed state (a control that shows none).
inline void addStateRows(const char* name, const Make& make, bool pressable = true) {
    for (bool dark : {false, true}) {
        const char* theme = dark ? "dark" : "light";
        QTest::addRow("%s normal %s", name, theme) << make << State::normal << dark;
        QTest::addRow("%s hover %s", name, theme) << make << State::hover << dark;
        if (pressable)
            QTest::addRow("%s pressed %s", name, theme) << make << State::pressed << dark;
        QTest::addRow("%s focused %s", name, theme) << make << State::focused << dark;
        QTest::addRow("%s disabled %s", name, theme) << make << State::disabled << dark;
    }
}

// Shows the window, puts `s.control` in `state` and compares the colour at `s.at` with its own
// colour (its disabled one when disabled) under the theme's overlay of the state, and the border
// at `s.ringAt`, when given, with the focus or at rest. The theme is `dark`'s already.
inline void checkState(Backdrop& window, const Sample& s, State state, bool dark) {
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The window hands its first control the focus; only the focused row keeps it.
    if (QWidget* focus = window.focusWidget()) focus->clearFocus();

    const auto enter = [&] {
        QEnterEvent event(s.at, s.at, s.control->mapToGlobal(QPointF(s.at)));
        QApplication::sendEvent(s.control, &event);
    };
    switch (state) {
        case State::normal:
            break;
        case State::hover:
            enter();
            break;
        case State::pressed:
            // The clock stands still: the ripple has not grown yet.
            QTest::mousePress(s.control, Qt::LeftButton, {}, s.at);
            break;
        case State::focused:
            s.control->setFocus(Qt::TabFocusReason);
            QVERIFY(s.control->hasFocus());
            break;
        case State::disabled:
            s.control->setEnabled(false);
            // Neither the pointer nor the focus shows on a disabled control.
            enter();
            s.control->setFocus(Qt::TabFocusReason);
            break;
    }
    const Alphas& a = dark ? kDark : kLight;
    QColor expected = state == State::disabled ? s.disabled : s.under;
    if (s.overlayBase.isValid()) {
        if (state == State::hover) expected = over(expected, s.overlayBase, a.hover);
        if (state == State::pressed) {
            // A control that takes the focus on a click (a chip) does not show it: only the
            // keyboard makes focus visible.
            expected = over(expected, s.overlayBase, a.pressed);
        }
        if (state == State::focused && s.focusOverlay)
            expected = over(expected, s.overlayBase, a.focus);
    }
    const QImage image = window.grab().toImage();
    const QColor seen = image.pixelColor(s.control->mapTo(&window, s.at));
    QVERIFY2(near(seen, expected),
             qPrintable(QStringLiteral("fill: seen %1, expected %2 (plain %3)")
                            .arg(describe(seen), describe(expected), describe(s.under))));
    if (s.ringAt.x() >= 0) {
        const bool focusedRing =
            state == State::focused || (state == State::pressed && s.pressFocuses);
        const QColor ring = focusedRing ? s.focusRing : s.ring;
        const QColor seenRing = image.pixelColor(s.control->mapTo(&window, s.ringAt));
        QVERIFY2(near(seenRing, ring), qPrintable(QStringLiteral("ring: seen %1, expected %2")
                                                      .arg(describe(seenRing), describe(ring))));
    }
    if (state == State::pressed) QTest::mouseRelease(s.control, Qt::LeftButton, {}, {-5, -5});
}

}  // namespace vorlane::test

Q_DECLARE_METATYPE(vorlane::test::Make)
Q_DECLARE_METATYPE(vorlane::test::State)
