/*
 * Tests asset pictures, the hover and press scaling of InteractiveScale, and wheel gliding in
 * scroll areas, with animation time moved by hand. Synthetic events go straight to a widget
 * through the send helpers, the shared clock is then advanced, and the scale, offset or grabbed
 * pixels are checked. init() resets motion and theme before a test, and cleanup() demands that no
 * animation still uses the clock. A test that leaves an animation unfinished therefore relies on
 * its widgets being destroyed when it returns.
 */
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/widgets/AssetIcon.h"
#include "ui/widgets/AssetPixmap.h"
#include "ui/widgets/EmployeeHeroGraphic.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/SmoothScrollController.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"

#include "support/KeyboardWalk.h"
#include "support/ManualFrameClock.h"
#include "support/ViewProbe.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

using namespace vorlane;

namespace {

// Sampled pixels tell which file was drawn: this one has a differently shaped @2x variant, while
// `plain` has none and is opaque at its centre.
const QString shape = QStringLiteral("assets/test/shape.png");
const QString plain = QStringLiteral("assets/test/plain.png");

// Delivers the event synchronously without moving the real cursor, so hover state can be checked
// on the next line and does not depend on where the pointer is.
void sendEnter(QWidget* w) {
    QEnterEvent enter(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), w->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(w, &enter);
}

void sendLeave(QWidget* w) {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(w, &leave);
}

// `buttons` is the state after the event: the left button for a press or a held move, none for a
// release. A move has no causing button, as Qt defines it. `pos` may lie outside the widget, which
// is how a slide off it is played, since the event goes to `w` whatever the position.
void sendMouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

// A painted element, as the program's own controls are.
class RedBlock : public QWidget {
protected:
    // One solid colour up to the edges lets a single sampled pixel tell whether the block covers
    // that point. The temporary painter ends with the statement, before the paint event returns.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::red); }
};

// A tall page in a 200 px high viewport.
QWidget* tallPage(int height = 2000) {
    // Made without a parent, for the scroll view it is passed to. With the default height and a
    // view 200 px high the scroll range is 2000 - 200 = 1800, the figure the end-of-range tests
    // use.
    auto* page = new QWidget;
    page->setFixedSize(150, height);
    return page;
}

}  // namespace

// The clock and the motion preference are members, so they are in place before a test builds its
// first widget and are shared by all the tests here.
class TestSharedWidgets : public QObject {
    Q_OBJECT

    test::ManualFrameClock m_clock;
    // While `disabled` is true, widgets take their end values at once and leave the clock idle. A
    // test may leave it set, since init() clears it.
    test::FakeMotionPreference m_motion;

    // Switches the theme with motion off, so the new colours are final on return and no frames
    // have to be played. The earlier setting is put back afterwards, which keeps a test that
    // turned motion off in that state.
    void setDark(bool dark) {
        const bool before = m_motion.disabled;
        m_motion.disabled = true;
        AppThemeState::instance().setMode(dark ? AppThemeMode::dark : AppThemeMode::light);
        m_motion.disabled = before;
    }

private Q_SLOTS:
    // Runs before each test and each data row. The theme lives in a singleton, so without this a
    // test that ended in dark mode would change the colours the next one sees.
    void init() {
        m_motion.disabled = false;
        setDark(false);
    }
    // Runs after the test function has returned, when its local widgets are already destroyed. A
    // count above zero means that something kept its hold on the clock beyond the life of its
    // widget.
    void cleanup() {
        // Every animation has let go of the clock.
        QCOMPARE(m_clock.users(), 0);
    }

    // ----- asset pictures

    void resourcePaths_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QString>("path");
        // The 1.5 row pins the choice between the whole ratios: a fractional ratio takes the
        // larger picture instead of stretching the 1x one.
        QTest::newRow("1x") << 1.0 << ":/assets/images/original/left.png";
        QTest::newRow("1.5x") << 1.5 << ":/assets/images/original/left@2x.png";
        QTest::newRow("2x") << 2.0 << ":/assets/images/original/left@2x.png";
    }
    void resourcePaths() {
        QFETCH(qreal, ratio);
        QFETCH(QString, path);
        QCOMPARE(assetResourcePath("assets/images/original/left.png", ratio), path);
    }

    void tintReplacesColoursKeepsTransparency() {
        // fromRgba() keeps the alpha byte, here FF. The comparison below includes alpha, so the
        // tint has to be opaque to equal an opaque pixel.
        const QColor blue = QColor::fromRgba(0xFF1877F2);
        const QImage image = AssetIcon::render(shape, QSizeF(16, 16), blue, 1.0);
        QCOMPARE(image.size(), QSize(16, 16));
        // The picture's left half is opaque in several colours, its right half clear.
        for (int y : {1, 8, 14}) {
            // In a 16 px wide image the halves meet between columns 7 and 8. Columns 3 and 12 stay
            // well away from that border, where smoothing could mix the two.
            QCOMPARE(image.pixelColor(3, y), blue);
            QCOMPARE(image.pixelColor(12, y).alpha(), 0);
        }
    }

    void sharperPictureAboveRatioOne() {
        const QColor tint(Qt::red);
        // The @2x variant is opaque at the top instead of the left.
        const QImage sharp = AssetIcon::render(shape, QSizeF(16, 16), tint, 2.0);
        // Size is asked for in logical pixels and the image holds device pixels: 16 x 2.0 = 32.
        // The samples below use device pixels, so (28, 4) is top right and (4, 28) bottom left.
        // The 1x picture stretched to this size would give the opposite result at both points.
        QCOMPARE(sharp.size(), QSize(32, 32));
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
        QCOMPARE(sharp.pixelColor(28, 4), tint);
        QCOMPARE(sharp.pixelColor(4, 28).alpha(), 0);
        // Without a variant the plain picture serves.
        const QImage fallback = AssetIcon::render(plain, QSizeF(10, 10), tint, 2.0);
        // 10 logical pixels at ratio 2.0 make a 20 px image, so (10, 10) is its middle.
        QCOMPARE(fallback.pixelColor(10, 10), tint);
        // A missing asset draws nothing.
        const QImage missing = AssetIcon::render("assets/test/none.png", QSizeF(10, 10), tint, 1.0);
        // A clear image of the requested size is expected, not a null one: reading a pixel outside
        // an image yields an invalid colour whose alpha is not 0.
        QCOMPARE(missing.pixelColor(5, 5).alpha(), 0);
    }

    void iconWithoutColourFollowsTheTheme() {
        AssetIcon icon(plain, 12);
        // The control case: an icon given its own colour has to keep it through the same theme
        // switch.
        AssetIcon fixed(plain, 12, QColor(Qt::red));
        QCOMPARE(icon.size(), QSize(12, 12));
        // grab() paints the widget on the spot, so the icon need not be shown and no paint event
        // has to be awaited after the switch either.
        QCOMPARE(icon.grab().toImage().pixelColor(6, 6),
                 QColor::fromRgba(0xFF202124));  // dark on light
        setDark(true);
        QCOMPARE(icon.tint(), AppPalette::dark().accent);
        QCOMPARE(icon.grab().toImage().pixelColor(6, 6),
                 QColor::fromRgba(0xFFF0F0F1));  // light on dark
        QCOMPARE(fixed.grab().toImage().pixelColor(6, 6), QColor(Qt::red));
    }

    void heroScalesInWhenFirstShown() {
        EmployeeHeroGraphic hero("assets/images/original/image_bg.png",
                                 "assets/images/original/g_image.png", QColor::fromRgba(0xFF1877F2),
                                 57, true);
        QCOMPARE(hero.size(), QSize(430, 255));
        // The box is centred across the width: (430 - 220) / 2 = 105.
        QCOMPARE(hero.boxRect(), QRect(105, 0, 220, 220));
        QCOMPARE(hero.scale(), 0.97);
        hero.show();
        QVERIFY(m_clock.running());
        m_clock.advance(80);
        // The curve runs fast at first: past the linear half-way point at half the time.
        QVERIFY(hero.scale() > 0.985);
        QVERIFY(hero.scale() < 1.0);
        m_clock.advance(80);
        QCOMPARE(hero.scale(), 1.0);
        // The entrance belongs to the first show. Showing the widget again must not start the
        // clock or drop the scale back to 0.97.
        hero.hide();
        hero.show();
        QVERIFY(!m_clock.running());
        QCOMPARE(hero.scale(), 1.0);

        // Set before the widget is built and shown, so the entrance is skipped and the full size
        // is there without a frame.
        m_motion.disabled = true;
        EmployeeHeroGraphic still("assets/images/original/music_bg.png",
                                  "assets/images/original/g_music.png",
                                  QColor::fromRgba(0xFF1689F4));
        still.show();
        QCOMPARE(still.scale(), 1.0);
        QVERIFY(!m_clock.running());
    }

    // ----- InteractiveScale

    // At rest, a part of the child that changes repaints alone; scaled, the element is drawn
    // again as a whole.
    void restingScaleRepaintsOnlyWhatChanged_data() {
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("othersPaint");
        QTest::newRow("at rest") << false << false;
        QTest::newRow("hovered") << true << true;
    }
    void restingScaleRepaintsOnlyWhatChanged() {
        QFETCH(bool, hovered);
        QFETCH(bool, othersPaint);
        QWidget window;
        window.resize(200, 100);
        auto* face = new QWidget;
        face->setFixedSize(60, 40);
        // The two labels split the face without overlapping: `still` takes x 0 to 29 and `turning`
        // x 30 to 59. Updating one gives the other no reason of its own to paint.
        auto* still = new QLabel(QStringLiteral("发送"), face);
        still->setGeometry(0, 0, 30, 40);
        auto* turning = new QLabel(QStringLiteral("转"), face);
        turning->setGeometry(30, 0, 30, 40);
        auto* scale = new InteractiveScale(
            face, [] {}, std::nullopt, 1.008, 0.975, &window);
        scale->setGeometry(20, 20, 60, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (hovered) {
            sendEnter(scale);
            // Stops partway through the spring. The clock then stands still, so the scale stays
            // off 1.0 and no animation frame adds paints to those counted below.
            m_clock.advance(50);
        }
        // Flushes the paints caused by showing and hovering before the probes are attached.
        // Otherwise they would count towards `still` and the resting case would fail.
        QCoreApplication::processEvents();
        test::ViewProbe stillPaints(still);
        test::ViewProbe turningPaints(turning);
        // Each update is flushed before the next, because Qt merges updates that are pending
        // together into one paint.
        for (int i = 0; i < 5; ++i) {
            turning->update();
            QCoreApplication::processEvents();
        }
        // Guards the check after it: if nothing had painted at all, the resting row would pass
        // without proving anything.
        QVERIFY(turningPaints.paints() > 0);
        QCOMPARE(stillPaints.paints() > 0, othersPaint);
    }

    // The scaling effect draws only while the element is scaled: at rest its child paints as if
    // no effect were there (on a real X server every paint through an effect draws the whole
    // source again).
    void scaleEffectDrawsOnlyWhileScaled() {
        InteractiveScale scale(new QLabel("发送"), [] {});
        scale.resize(80, 30);
        QVERIFY(scale.graphicsEffect());
        QVERIFY(!scale.graphicsEffect()->isEnabled());
        sendEnter(&scale);
        m_clock.advance(16);
        QVERIFY(scale.scale() != 1.0);
        QVERIFY(scale.graphicsEffect()->isEnabled());
        m_clock.run(1000);
        QCOMPARE(scale.scale(), 1.008);
        // The spring has settled here, yet the effect stays on. What counts is a scale other than
        // 1.0, not whether an animation is running.
        QVERIFY(scale.graphicsEffect()->isEnabled());
        sendLeave(&scale);
        m_clock.run(1000);
        QCOMPARE(scale.scale(), 1.0);
        QVERIFY(!scale.graphicsEffect()->isEnabled());
    }

    void hoverSettlesWithSpringOvershoot() {
        int taps = 0;
        InteractiveScale scale(new QLabel("发送"), [&] { ++taps; });
        scale.resize(80, 30);
        sendEnter(&scale);
        QVERIFY(scale.hovered());
        // Entering only starts the spring; the scale first moves when the clock does.
        QCOMPARE(scale.scale(), 1.0);
        double peak = 1.0;
        double previous = 1.0;
        bool rose = false;
        // 60 frames of 16 ms give the spring 960 ms to settle, after which it must have left the
        // clock.
        for (int i = 0; i < 60; ++i) {
            m_clock.advance(16);
            peak = std::max(peak, scale.scale());
            rose = rose || scale.scale() > previous;
            previous = scale.scale();
        }
        QVERIFY(rose);
        QVERIFY(peak > 1.008);          // under-damped: it overshoots...
        // The rise is 0.008, so the peak may pass the target by less than half of that and has to
        // stay below 1.012.
        QVERIFY(peak < 1.008 + 0.004);  // ...slightly
        QCOMPARE(scale.scale(), 1.008);
        QVERIFY(!m_clock.running());
        QCOMPARE(taps, 0);
    }

    void pressJumpsReleaseSettles() {
        int taps = 0;
        InteractiveScale scale(new QLabel("发送"), [&] { ++taps; });
        scale.resize(80, 30);
        sendEnter(&scale);
        m_clock.advance(50);
        sendMouse(&scale, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
        QVERIFY(scale.pressed());
        // The press arrives 50 ms into the hover spring. It drops that spring and sets the pressed
        // scale directly, which is why the clock is already idle on the next line.
        QCOMPARE(scale.scale(), 0.975);  // no animation
        QVERIFY(!m_clock.running());
        // Released 2 px from the press, a movement small enough to remain a tap.
        sendMouse(&scale, QEvent::MouseButtonRelease, {12, 10}, Qt::NoButton);
        QCOMPARE(taps, 1);
        QVERIFY(!scale.pressed());
        m_clock.advance(16);
        QVERIFY(scale.scale() > 0.975);
        m_clock.run(1000);
        // The release goes back to the hover scale, not to 1.0, because the pointer never left.
        // Rest is reached once the leave event comes.
        QCOMPARE(scale.scale(), 1.008);  // still hovered
        sendLeave(&scale);
        m_clock.run(1000);
        QCOMPARE(scale.scale(), 1.0);
    }

    void pressAndSlideOffReturnsToRest() {
        int taps = 0;
        InteractiveScale scale(new QLabel("发送"), [&] { ++taps; });
        scale.resize(80, 30);
        sendEnter(&scale);
        sendMouse(&scale, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
        // x = 200 lies outside the 80 px wide element. The move itself has to end both hover and
        // press, as no leave event is sent, and the later release must find no press to turn into
        // a tap.
        sendMouse(&scale, QEvent::MouseMove, {200, 10}, Qt::LeftButton);
        QVERIFY(!scale.hovered());
        QVERIFY(!scale.pressed());
        m_clock.run(1000);
        QCOMPARE(scale.scale(), 1.0);
        sendMouse(&scale, QEvent::MouseButtonRelease, {200, 10}, Qt::NoButton);
        QCOMPARE(taps, 0);
        QCOMPARE(scale.scale(), 1.0);
    }

    void slideBeyondSlopCancelsTheTap() {
        int taps = 0;
        InteractiveScale scale(new QLabel("一个很宽的按钮"), [&] { ++taps; });
        scale.resize(200, 30);
        sendEnter(&scale);
        sendMouse(&scale, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
        // The pointer travels 140 px but stays inside the 200 px width. The tap is lost while the
        // hover remains, so the element settles at 1.008 instead of 1.0.
        sendMouse(&scale, QEvent::MouseMove, {150, 10}, Qt::LeftButton);
        QVERIFY(!scale.pressed());
        QVERIFY(scale.hovered());
        sendMouse(&scale, QEvent::MouseButtonRelease, {150, 10}, Qt::NoButton);
        QCOMPARE(taps, 0);
        m_clock.run(1000);
        QCOMPARE(scale.scale(), 1.008);
    }

    void animationsOffSetsScalesAtOnce() {
        m_motion.disabled = true;
        // The last two numbers are the hover and the press scale. With a hover scale of 1.0,
        // entering leaves the size as it is; `other` uses the defaults and shows the jump.
        InteractiveScale scale(
            new QLabel("x"), [] {}, std::nullopt, 1.0, 0.992);
        sendEnter(&scale);
        QCOMPARE(scale.scale(), 1.0);
        InteractiveScale other(new QLabel("y"), [] {});
        sendEnter(&other);
        QCOMPARE(other.scale(), 1.008);
        sendLeave(&other);
        QCOMPARE(other.scale(), 1.0);
        QVERIFY(!m_clock.running());
    }

    void withoutActionIsDisabled() {
        InteractiveScale scale(new QLabel("x"), nullptr, QStringLiteral("更多"));
        QCOMPARE(scale.toolTip(), QStringLiteral("更多"));
        QCOMPARE(scale.cursor().shape(), Qt::ArrowCursor);
        sendEnter(&scale);
        sendMouse(&scale, QEvent::MouseButtonPress, {2, 2}, Qt::LeftButton);
        QVERIFY(!scale.hovered());
        QVERIFY(!scale.pressed());
        QCOMPARE(scale.scale(), 1.0);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&scale);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::Button);
        QVERIFY(a->state().disabled);
        // The tool tip text serves as the accessible name; the child label's "x" is not used.
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("更多"));
        m_clock.run(500);
    }

    void accessibleButtonRunsTheAction() {
        int taps = 0;
        InteractiveScale scale(new QLabel("x"), [&] { ++taps; });
        QCOMPARE(scale.cursor().shape(), Qt::PointingHandCursor);
        // The interface belongs to Qt's accessibility cache, so the test does not delete it.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&scale);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::Button);
        QVERIFY(!a->state().disabled);
        QVERIFY(a->actionInterface());
        // The action runs inside this call, with no mouse event, hover or frame needed before the
        // count is checked.
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(taps, 1);
    }

    void removingTheActionWhileHoveredReturnsToRest() {
        InteractiveScale scale(new QLabel("x"), [] {});
        sendEnter(&scale);
        sendMouse(&scale, QEvent::MouseButtonPress, {2, 2}, Qt::LeftButton);
        // Taken away in the middle of a press: both states have to clear at once, without waiting
        // for a release or leave event. The scale then animates back from its pressed value.
        scale.setOnTap(nullptr);
        QVERIFY(!scale.hovered());
        QVERIFY(!scale.pressed());
        QCOMPARE(scale.cursor().shape(), Qt::ArrowCursor);
        m_clock.run(1000);
        QCOMPARE(scale.scale(), 1.0);
        QVERIFY(QAccessible::queryAccessibleInterface(&scale)->state().disabled);
    }

    void scaledChildIsDrawnScaled() {
        auto* block = new RedBlock;
        QWidget frame;
        frame.resize(200, 200);
        frame.setAutoFillBackground(true);
        QPalette white = frame.palette();
        white.setColor(QPalette::Window, Qt::white);
        frame.setPalette(white);
        auto* scale = new InteractiveScale(
            block, [] {}, std::nullopt, 1.2, 0.5, &frame);
        scale->setGeometry(50, 50, 100, 100);
        frame.show();
        sendMouse(scale, QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton);
        // The 100 px element at (50, 50) has its centre at (100, 100). At 0.5 it covers 75 to 125
        // on both axes, so (80, 80) is still red and (60, 60) shows the white frame.
        QCOMPARE(scale->scale(), 0.5);
        QImage image = frame.grab().toImage();
        QCOMPARE(image.pixelColor(100, 100), QColor(Qt::red));  // the centre stays
        QCOMPARE(image.pixelColor(60, 60), QColor(Qt::white));  // the edge shrank away
        QCOMPARE(image.pixelColor(80, 80), QColor(Qt::red));
        sendMouse(scale, QEvent::MouseButtonRelease, {50, 50}, Qt::NoButton);
        // Turned off before the enter event so that the hover scale is reached at once and the
        // grab needs no frames.
        m_motion.disabled = true;
        sendEnter(scale);
        // At 1.2 the element is drawn 120 px wide, from 40 to 160. Column 45 lies outside its
        // geometry, which starts at 50, but inside the drawing; column 35 lies outside both.
        QCOMPARE(scale->scale(), 1.2);
        image = frame.grab().toImage();
        QCOMPARE(image.pixelColor(45, 100), QColor(Qt::red));  // drawn beyond its own bounds
        QCOMPARE(image.pixelColor(35, 100), QColor(Qt::white));
    }

    // Tab reaches the element; Enter, Return and Space run its action once, as a tap does, and
    // Space presses it on the way down.
    void keysRunTheAction_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("pressesFirst");
        QTest::newRow("Enter") << int(Qt::Key_Enter) << false;
        QTest::newRow("Return") << int(Qt::Key_Return) << false;
        QTest::newRow("Space") << int(Qt::Key_Space) << true;
    }
    void keysRunTheAction() {
        QFETCH(int, key);
        QFETCH(bool, pressesFirst);
        // With motion off the scale can be compared directly after each key event.
        m_motion.disabled = true;
        int taps = 0;
        QWidget window;
        window.resize(200, 100);
        auto* before = new QLineEdit(&window);
        before->setGeometry(0, 0, 100, 30);
        auto* scale = new InteractiveScale(
            new QLabel(QStringLiteral("发送")), [&] { ++taps; }, std::nullopt, 1.008, 0.975,
            &window);
        scale->setObjectName(QStringLiteral("send"));
        scale->setGeometry(20, 40, 80, 30);
        test::KeyboardWalk walk(&window);
        walk.walk(before);
        // The line edit has no object name and is listed by its class name. The order shows that
        // Tab goes from it to the element.
        QCOMPARE(walk.names(), (QStringList{QStringLiteral("QLineEdit"), QStringLiteral("send")}));
        scale->setFocus(Qt::TabFocusReason);
        QVERIFY(scale->hasFocus());
        QTest::keyPress(scale, Qt::Key(key));
        QCOMPARE(scale->pressed(), pressesFirst);
        if (pressesFirst) QCOMPARE(scale->scale(), 0.975);
        QTest::keyRelease(scale, Qt::Key(key));
        // Counted after the release, so an action run on both halves of the stroke would show as
        // 2. Which half runs it is left open here.
        QCOMPARE(taps, 1);
        QVERIFY(!scale->pressed());
        QCOMPARE(scale->scale(), 1.0);
    }

    // Without an action Tab passes it by and the keys do nothing.
    void withoutActionTakesNoFocus() {
        int taps = 0;
        QWidget window;
        auto* scale = new InteractiveScale(
            new QLabel(QStringLiteral("x")), [&] { ++taps; }, std::nullopt, 1.008, 0.975, &window);
        // Tab focus alone: a mouse click does not move the focus to the element.
        QCOMPARE(scale->focusPolicy(), Qt::TabFocus);
        scale->setOnTap(nullptr);
        QCOMPARE(scale->focusPolicy(), Qt::NoFocus);
        test::KeyboardWalk walk(&window);
        QCOMPARE(walk.firstControl(), nullptr);
        // Giving the action back makes the element reachable again, so the focus policy follows
        // setOnTap() in both directions.
        scale->setOnTap([&] { ++taps; });
        QCOMPARE(walk.firstControl(), scale);
    }

    // The focus draws over the child, which covers the element (as every use's face does), in
    // both themes; unfocused, the element draws exactly as before it had the focus.
    void focusShowsOverTheChild_data() {
        QTest::addColumn<bool>("dark");
        // A radius of -1 asks for a circle and 0 for square corners.
        QTest::addColumn<qreal>("radius");
        QTest::newRow("light, rectangle") << false << qreal(0);
        QTest::newRow("dark, rectangle") << true << qreal(0);
        QTest::newRow("light, circle") << false << qreal(-1);
        QTest::newRow("dark, circle") << true << qreal(-1);
    }
    void focusShowsOverTheChild() {
        QFETCH(bool, dark);
        QFETCH(qreal, radius);
        setDark(dark);
        QWidget window;
        window.resize(120, 120);
        auto* scale = new InteractiveScale(
            new RedBlock, [] {}, std::nullopt, 1.008, 0.975, &window);
        scale->setRadius(radius);
        scale->setGeometry(10, 10, 60, 60);
        window.show();
        window.activateWindow();
        // A widget has focus only in an active window, so the hasFocus() check below depends on
        // this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Activating the window may already have focused its one focusable element; the reference
        // picture has to be taken without focus.
        scale->clearFocus();
        const QImage idle = scale->grab().toImage();
        scale->setFocus(Qt::TabFocusReason);
        QVERIFY(scale->hasFocus());
        const QImage focused = scale->grab().toImage();
        // The ring is just inside the edge; the middle keeps the child's red under the overlay.
        const QPoint edge(30, 1);
        QVERIFY2(focused.pixelColor(edge) != idle.pixelColor(edge),
                 qPrintable(focused.pixelColor(edge).name()));
        QCOMPARE(idle.pixelColor(edge), QColor(Qt::red));
        const QColor middle = focused.pixelColor(30, 30);
        // The overlay has to be visible yet faint: the pixel may no longer be pure red, but its
        // red part stays above 200.
        QVERIFY(middle.red() > 200 && middle != QColor(Qt::red));
        QVERIFY(test::KeyboardWalk::showsFocus(scale));
        scale->clearFocus();
        QCOMPARE(scale->grab().toImage(), idle);
    }

    // ----- smooth scrolling

    void wheelStepsAddUpAndGlideToTheTarget() {
        SmoothSingleChildScrollView view(tallPage());
        view.resize(150, 200);
        view.show();
        SmoothScrollPosition* position = view.position();
        QVERIFY(position);
        QCOMPARE(position->maxScrollExtent(), 1800.0);
        QVERIFY(position->pointerScroll(100));
        m_clock.advance(16);
        const double afterFirst = position->pixels();
        QVERIFY(afterFirst > 0 && afterFirst < 100);
        QVERIFY(position->pointerScroll(100));
        // The replaced glide's end did not jump to its own target.
        QCOMPARE(position->pixels(), afterFirst);
        m_clock.advance(16);
        QVERIFY(position->pointerScroll(100));
        // Each step adds to the pending target, not to the offset reached so far: 100 + 100 + 100
        // = 300. Counting from the offset would end short, since the glide had covered only part
        // of the way.
        QCOMPARE(position->pendingTarget(), std::optional<double>(300));
        QCOMPARE(position->wheelGeneration(), 3);
        double previous = position->pixels();
        // The bound of 120 frames, 1.92 s, keeps a glide that never ends from hanging the test;
        // the check after the loop reports it instead.
        for (int i = 0; i < 120 && position->isGliding(); ++i) {
            m_clock.advance(16);
            QVERIFY(position->pixels() >= previous);  // no overshoot, no way back
            QVERIFY(position->pixels() <= 300);
            previous = position->pixels();
        }
        QVERIFY(!position->isGliding());
        QCOMPARE(position->pixels(), 300.0);
        QCOMPARE(position->pendingTarget(), std::nullopt);
        QCOMPARE(view.verticalScrollBar()->value(), 300);
    }

    // The content moving under a glide (the offset moved with it) shifts the glide's course by
    // as much: no frame goes back over what was shifted, and it ends at the shifted target.
    void glideFollowsAShiftedContent() {
        SmoothSingleChildScrollView view(tallPage());
        view.resize(150, 200);
        view.show();
        SmoothScrollPosition* position = view.position();
        QVERIFY(position->pointerScroll(300));
        m_clock.advance(16);
        m_clock.advance(16);
        const double before = position->pixels();
        QVERIFY(before > 0 && before < 300);
        // The content shift is played in two steps: the bar moves by 500, then shiftBy() tells the
        // glide. Moving the bar this way leaves the glide running, and its target becomes 300 +
        // 500 = 800.
        view.verticalScrollBar()->setValue(int(before) + 500);
        position->shiftBy(500);
        QCOMPARE(position->pendingTarget(), std::optional<double>(800));
        double previous = position->pixels();
        for (int i = 0; i < 120 && position->isGliding(); ++i) {
            m_clock.advance(16);
            QVERIFY2(position->pixels() >= previous,
                     qPrintable(QString::number(position->pixels())));
            previous = position->pixels();
        }
        QCOMPARE(position->pixels(), 800.0);
        // Without a glide there is nothing to shift.
        position->shiftBy(40);
        // shiftBy() moves the course of a glide, not the offset: at rest it creates no target and
        // the offset stays at 800.
        QCOMPARE(position->pendingTarget(), std::nullopt);
        QCOMPARE(position->pixels(), 800.0);
    }

    void glideKeepsItsSpeedWhenReaimed() {
        SmoothSingleChildScrollView view(tallPage());
        view.resize(150, 200);
        view.show();
        SmoothScrollPosition* position = view.position();
        position->pointerScroll(400);
        m_clock.run(48);
        const double before = position->pixels();
        position->pointerScroll(400);
        m_clock.advance(16);
        // Taken before the second view exists, because the next clock advance drives both views.
        const double movedAfterReaim = position->pixels() - before;
        // A glide restarted from rest would cover far less in its first frame.
        SmoothSingleChildScrollView fresh(tallPage());
        fresh.resize(150, 200);
        fresh.show();
        // The same remaining distance as the re-aimed glide, 800 - before, but starting from rest.
        // Any difference in the first frame thus comes from the speed carried over.
        fresh.position()->pointerScroll(800 - before);
        m_clock.advance(16);
        QVERIFY(movedAfterReaim > fresh.position()->pixels());
        m_clock.run(2000);
        QCOMPARE(position->pixels(), 800.0);
    }

    void stepAtTheEndStartsNothing_data() {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("delta");
        QTest::newRow("past the end") << 1800.0 << 100.0;
        QTest::newRow("before the start") << 0.0 << -100.0;
        QTest::newRow("no delta") << 500.0 << 0.0;
    }
    void stepAtTheEndStartsNothing() {
        QFETCH(double, start);
        QFETCH(double, delta);
        SmoothSingleChildScrollView view(tallPage());
        view.resize(150, 200);
        view.show();
        SmoothScrollPosition* position = view.position();
        view.verticalScrollBar()->setValue(int(start));
        QVERIFY(!position->pointerScroll(delta));
        QVERIFY(!position->isGliding());
        QCOMPARE(position->pendingTarget(), std::nullopt);
        // A refused step does not count as a wheel step, so the generation stays 0.
        QCOMPARE(position->wheelGeneration(), 0);
        QCOMPARE(position->pixels(), start);
    }

    void stepClampedToTheEndClearsThePendingTarget() {
        SmoothSingleChildScrollView view(tallPage());
        view.resize(150, 200);
        view.show();
        SmoothScrollPosition* position = view.position();
        position->pointerScroll(5000);
        // The target is clamped when the step is taken, 5000 becoming 1800, so the glide runs up
        // to the end and not beyond it.
        QCOMPARE(position->pendingTarget(), std::optional<double>(1800));
        m_clock.run(2000);
        QCOMPARE(position->pixels(), 1800.0);
        QVERIFY(!position->pointerScroll(100));
        QCOMPARE(position->pendingTarget(), std::nullopt);
    }

    void dragStopsTheGlide() {
        SmoothSingleChildScrollView view(tallPage());
        view.resize(150, 200);
        view.show();
        SmoothScrollPosition* position = view.position();
        position->pointerScroll(300);
        m_clock.run(48);
        const double stopped = position->pixels();
        QVERIFY(stopped > 0 && stopped < 300);
        position->applyUserDrag(10);
        QCOMPARE(position->pixels(), stopped + 10);
        QVERIFY(!position->isGliding());
        QCOMPARE(position->pendingTarget(), std::nullopt);
        // The wheel step made it 1 and the drag makes it 2: a drag that interrupts a glide also
        // raises the generation.
        QCOMPARE(position->wheelGeneration(), 2);
        m_clock.run(1000);
        QCOMPARE(position->pixels(), stopped + 10);
        // The next step starts from where the drag left the offset.
        position->pointerScroll(100);
        // The drag left the offset at stopped + 10 and cleared the old target of 300, so a step of
        // 100 aims at stopped + 110.
        QCOMPARE(position->pendingTarget(), std::optional<double>(stopped + 110));
        m_clock.run(2000);
    }

    void grabbingTheScrollBarStopsTheGlide() {
        SmoothSingleChildScrollView view(tallPage());
        view.resize(150, 200);
        view.show();
        SmoothScrollPosition* position = view.position();
        position->pointerScroll(300);
        m_clock.run(32);
        // Pressing the slider ends the glide without moving it, so the content does not run on
        // under a held bar.
        view.verticalScrollBar()->setSliderDown(true);
        QVERIFY(!position->isGliding());
        const double held = position->pixels();
        m_clock.run(1000);
        QCOMPARE(position->pixels(), held);
        view.verticalScrollBar()->setSliderDown(false);
    }

    void wheelEventsGoThroughTheController() {
        SmoothSingleChildScrollView view(tallPage());
        view.resize(150, 200);
        view.show();
        SmoothScrollPosition* position = view.position();
        // Sends to the viewport, where a scroll area receives its wheel events, and reports
        // whether the event was accepted. A negative delta scrolls towards the end, so -120, one
        // notch, raises the offset.
        const auto wheel = [&](QPoint pixelDelta, QPoint angleDelta) {
            QWheelEvent event(QPointF(20, 20), view.viewport()->mapToGlobal(QPointF(20, 20)),
                              pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(view.viewport(), &event);
            return event.isAccepted();
        };
        // One notch down: wheel lines times the bar's step.
        QVERIFY(wheel({}, {0, -120}));
        // Computed from the current settings instead of a fixed number, so the test holds for
        // whatever number of wheel lines the system uses.
        const double notch =
            QApplication::wheelScrollLines() * view.verticalScrollBar()->singleStep();
        QCOMPARE(position->pendingTarget(), std::optional<double>(notch));
        QCOMPARE(position->pixels(), 0.0);  // it glides, it does not jump
        // A touchpad's pixels count as they are.
        wheel({0, -7}, {0, -56});
        // When both deltas are present the pixel delta wins: the target grows by 7, and the angle
        // of 56 adds nothing.
        QCOMPARE(position->pendingTarget(), std::optional<double>(notch + 7));
        // A sideways step has no delta along a vertical axis.
        wheel({}, {-120, 0});
        QCOMPARE(position->pendingTarget(), std::optional<double>(notch + 7));
        m_clock.run(2000);
        QCOMPARE(position->pixels(), notch + 7);
    }

    void horizontalViewScrollsSideways() {
        auto* row = new QWidget;
        row->setFixedSize(1000, 40);
        SmoothSingleChildScrollView view(row, Qt::Horizontal, QMargins(12, 0, 12, 0));
        view.resize(200, 60);
        view.show();
        SmoothScrollPosition* position = view.position();
        QCOMPARE(position->orientation(), Qt::Horizontal);
        // The margins are part of the scrolled width: 1000 + 12 + 12 = 1024, less the 200 px
        // viewport. The row itself starts after the left margin, at x = 12.
        QCOMPARE(position->maxScrollExtent(), 1024.0 - 200.0);
        QCOMPARE(row->pos().x(), 12);
        position->pointerScroll(150);
        m_clock.run(2000);
        QCOMPARE(view.horizontalScrollBar()->value(), 150);
    }

    void controllerOwnership() {
        SmoothScrollController shared;
        QPointer<SmoothScrollController> own;
        {
            SmoothSingleChildScrollView view(tallPage());
            QVERIFY(view.ownsController());
            own = view.controller();
            QVERIFY(own);
            view.setController(&shared);
            // The pointer clears without an event loop turn, so the view deletes its own
            // controller inside setController() and not later.
            QVERIFY(!own);  // the own controller is dropped
            QVERIFY(!view.ownsController());
            QCOMPARE(view.controller(), &shared);
            QCOMPARE(shared.position(), view.position());
            QCOMPARE(shared.position()->area(), &view);
            view.setController(nullptr);
            QVERIFY(view.ownsController());
            QVERIFY(!shared.hasClients());
            // Attached again so that the view is destroyed while it uses the shared controller.
            // `shared` is declared outside the block and therefore outlives it.
            view.setController(&shared);
        }
        // The caller's controller outlives the view and lets go of its area.
        QVERIFY(!shared.hasClients());
    }

    void attachesToAnyScrollArea() {
        SmoothScrollController controller(0);
        QListWidget list;
        for (int i = 0; i < 200; ++i) list.addItem(QStringLiteral("第 %1 行").arg(i));
        list.resize(200, 200);
        list.show();
        SmoothScrollPosition* position = controller.attach(&list);
        // Attaching switches the list from scrolling by item to scrolling by pixel. In item mode
        // the bar counts rows, and an offset of 120 would mean 120 rows.
        QCOMPARE(list.verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
        QVERIFY(position->maxScrollExtent() > 200);
        position->pointerScroll(120);
        m_clock.run(2000);
        QCOMPARE(controller.offset(), 120.0);
        // Unlike a wheel step, the jump is complete on return and needs no frame.
        controller.jumpTo(10);
        QCOMPARE(controller.offset(), 10.0);
    }
};

// Creates the application object before the test object, as widgets need one. The moc output is
// included below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestSharedWidgets)
#include "tst_sharedwidgets.moc"
