// Animation values on a hand-stepped clock: endless runs take frames only while their widget can
// be seen and go on from where they stopped; short transitions finish regardless.
#include "support/ManualFrameClock.h"
#include "ui/animation/AnimatedValue.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

using namespace vorlane;
using vorlane::test::ManualFrameClock;

namespace {

// Counts time in milliseconds without end.
class Clockwork final : public Simulation {
public:
    double x(double t) const override { return t * 1000.0; }
    double dx(double) const override { return 1000.0; }
    bool isDone(double) const override { return false; }
    double end() const override { return 0; }
    bool endless() const override { return true; }
};

// A window holding a panel holding the animated widget; the value belongs to the widget.
struct Scene {
    Scene() {
        window.resize(300, 200);
        auto* layout = new QVBoxLayout(&window);
        panel = new QWidget;
        layout->addWidget(panel);
        auto* inner = new QVBoxLayout(panel);
        widget = new QWidget;
        widget->setMinimumSize(40, 40);
        inner->addWidget(widget);
        value = new AnimatedValue(0, widget);
    }
    void show() {
        window.showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
    QWidget* panel;
    QWidget* widget;
    AnimatedValue* value;
};

using Action = void (*)(Scene&);

}  // namespace

Q_DECLARE_METATYPE(Action)

class TestAnimatedValue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void endlessRunPausesWhileNotShown_data() {
        QTest::addColumn<Action>("conceal");
        QTest::addColumn<Action>("reveal");
        QTest::newRow("window hidden")
            << Action([](Scene& s) { s.window.hide(); }) << Action([](Scene& s) { s.show(); });
        QTest::newRow("window minimised") << Action([](Scene& s) { s.window.showMinimized(); })
                                          << Action([](Scene& s) { s.show(); });
        QTest::newRow("an ancestor hidden") << Action([](Scene& s) { s.panel->hide(); })
                                            << Action([](Scene& s) { s.panel->show(); });
        QTest::newRow("the widget hidden") << Action([](Scene& s) { s.widget->hide(); })
                                           << Action([](Scene& s) { s.widget->show(); });
    }
    void endlessRunPausesWhileNotShown() {
        QFETCH(Action, conceal);
        QFETCH(Action, reveal);
        ManualFrameClock clock;
        Scene s;
        s.show();
        int changes = 0;
        connect(s.value, &AnimatedValue::valueChanged, s.value, [&] { ++changes; });
        s.value->animateWith(std::make_unique<Clockwork>());
        QVERIFY(clock.running());
        clock.run(160);
        QCOMPARE(s.value->value(), 160.0);

        conceal(s);
        QVERIFY(!AnimatedValue::isShown(s.widget));
        QVERIFY(!clock.running());
        QCOMPARE(clock.users(), 0);
        QVERIFY(s.value->isAnimating());
        QVERIFY(s.value->isPaused());
        const int before = changes;
        clock.run(5000);
        QCOMPARE(changes, before);
        QCOMPARE(s.value->value(), 160.0);

        // Shown again: it goes on from where it stood, the hidden time left out.
        reveal(s);
        QVERIFY(AnimatedValue::isShown(s.widget));
        QVERIFY(clock.running());
        QCOMPARE(clock.users(), 1);
        QVERIFY(!s.value->isPaused());
        clock.advance(16);
        QCOMPARE(s.value->value(), 176.0);

        // Hidden and shown twice over: the pauses add up.
        conceal(s);
        clock.run(1000);
        reveal(s);
        clock.advance(16);
        QCOMPARE(s.value->value(), 192.0);

        s.value->stop();
        QCOMPARE(clock.users(), 0);
        QVERIFY(!clock.running());
    }

    // A run started before the widget ever shows waits for it; a value outside any widget runs.
    void endlessRunWaitsForItsWidget() {
        ManualFrameClock clock;
        Scene s;
        s.value->animateWith(std::make_unique<Clockwork>());
        QVERIFY(s.value->isPaused());
        QVERIFY(!clock.running());
        clock.run(500);
        QCOMPARE(s.value->value(), 0.0);
        s.show();
        QVERIFY(clock.running());
        clock.advance(32);
        QCOMPARE(s.value->value(), 32.0);

        AnimatedValue loose;
        loose.animateWith(std::make_unique<Clockwork>());
        QVERIFY(!loose.isPaused());
        QCOMPARE(clock.users(), 2);
        s.value->stop();
        loose.stop();
        QCOMPARE(clock.users(), 0);
    }

    // A short transition finishes even while its window is hidden or minimised, unless the value
    // is set to run only while shown; then it waits and finishes once shown.
    void transitionsFinishUnlessSetToWait_data() {
        QTest::addColumn<bool>("onlyWhileShown");
        QTest::addColumn<bool>("minimise");
        QTest::newRow("finishes, hidden") << false << false;
        QTest::newRow("finishes, minimised") << false << true;
        QTest::newRow("waits, hidden") << true << false;
        QTest::newRow("waits, minimised") << true << true;
    }
    void transitionsFinishUnlessSetToWait() {
        QFETCH(bool, onlyWhileShown);
        QFETCH(bool, minimise);
        ManualFrameClock clock;
        Scene s;
        s.show();
        s.value->setRunsOnlyWhileShown(onlyWhileShown);
        int done = 0;
        s.value->animateTo(1, 200, QEasingCurve::Linear, [&] { ++done; });
        clock.run(96);
        const double reached = s.value->value();
        QVERIFY(reached > 0.4 && reached < 0.6);
        if (minimise)
            s.window.showMinimized();
        else
            s.window.hide();
        clock.run(400);
        if (!onlyWhileShown) {
            QCOMPARE(done, 1);
            QCOMPARE(s.value->value(), 1.0);
            QCOMPARE(clock.users(), 0);
            return;
        }
        QCOMPARE(done, 0);
        QCOMPARE(s.value->value(), reached);
        QCOMPARE(clock.users(), 0);
        s.show();
        clock.run(96);
        QCOMPARE(done, 0);
        clock.run(16);
        QCOMPARE(done, 1);
        QCOMPARE(s.value->value(), 1.0);
        QCOMPARE(clock.users(), 0);
    }

    // A widget moved to another window is followed there: that window's state counts, the old
    // one's no longer does.
    void followsTheWidgetToAnotherWindow() {
        ManualFrameClock clock;
        Scene s;
        s.show();
        s.value->animateWith(std::make_unique<Clockwork>());
        QWidget other;
        other.resize(200, 200);
        s.widget->setParent(&other);
        QVERIFY(s.value->isPaused());  // a moved widget is hidden until shown
        s.widget->show();
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QVERIFY(!s.value->isPaused());
        s.window.showMinimized();
        QVERIFY(!s.value->isPaused());
        other.showMinimized();
        QVERIFY(s.value->isPaused());
        QCOMPARE(clock.users(), 0);
        other.showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QVERIFY(!s.value->isPaused());
        QCOMPARE(clock.users(), 1);
    }

    // Frames come as often as the most eager running value asks; paused values ask nothing.
    void frameIntervalFollowsTheHolders() {
        ManualFrameClock clock;
        Scene s;
        s.show();
        AnimatedValue eager;
        s.value->setFrameInterval(40);
        s.value->animateWith(std::make_unique<Clockwork>());
        QCOMPARE(clock.intervalMs(), 40);
        eager.animateTo(1, 100);
        QCOMPARE(clock.intervalMs(), FrameClock::defaultIntervalMs);
        clock.run(112);
        QVERIFY(!eager.isAnimating());
        QCOMPARE(clock.intervalMs(), 40);
        s.value->setFrameInterval(100);
        QCOMPARE(clock.intervalMs(), 100);
        QCOMPARE(clock.users(), 1);

        eager.animateTo(0, 100);
        s.window.hide();
        QCOMPARE(clock.intervalMs(), FrameClock::defaultIntervalMs);
        QCOMPARE(clock.users(), 1);
        eager.stop();
        s.show();
        QCOMPARE(clock.intervalMs(), 100);
        s.value->stop();
        QCOMPARE(clock.users(), 0);
    }

    // Stopping or destroying a paused run ends it: its callback runs on stop, the clock is free.
    void pausedRunEnds() {
        ManualFrameClock clock;
        Scene s;
        s.show();
        int done = 0;
        s.value->animateWith(std::make_unique<Clockwork>(), [&] { ++done; });
        s.window.hide();
        s.value->stop();
        QCOMPARE(done, 1);
        QVERIFY(!s.value->isAnimating());
        s.show();
        QCOMPARE(clock.users(), 0);

        s.value->animateWith(std::make_unique<Clockwork>());
        s.window.showMinimized();
        delete s.value;
        s.show();
        QCOMPARE(clock.users(), 0);
        QVERIFY(!clock.running());
    }
};

QTEST_MAIN(TestAnimatedValue)
#include "tst_animatedvalue.moc"
