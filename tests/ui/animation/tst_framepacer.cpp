// A paced window on a hand-stepped clock: it paints at most once per frame, and what changed in
// between is painted together at the next frame.
#include "support/ManualFrameClock.h"
#include "ui/animation/FramePacer.h"

#include <QPaintEvent>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace vorlane;
using vorlane::test::ManualFrameClock;

namespace {

class Counted : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;
    QRegion painted;

protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        painted += event->region();
    }
};

}  // namespace

class TestFramePacer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Changes in one frame: the first paints at once, the rest wait for the next frame and are
    // painted there in one go.
    void oncePerFrame_data() {
        QTest::addColumn<int>("changes");
        QTest::addColumn<int>("paintsBeforeFrame");
        QTest::addColumn<int>("paintsAfterFrame");
        QTest::newRow("one") << 1 << 1 << 1;
        QTest::newRow("two") << 2 << 1 << 2;
        QTest::newRow("twenty") << 20 << 1 << 3;
    }
    void oncePerFrame() {
        QFETCH(int, changes);
        QFETCH(int, paintsBeforeFrame);
        QFETCH(int, paintsAfterFrame);
        ManualFrameClock clock;
        QWidget window;
        window.resize(200, 100);
        auto* a = new Counted(&window);
        a->setGeometry(0, 0, 100, 100);
        auto* b = new Counted(&window);
        b->setGeometry(100, 0, 100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        clock.advance(100);
        QCoreApplication::processEvents();
        FramePacer* pacer = FramePacer::install(&window);
        QCOMPARE(FramePacer::install(&window), pacer);
        a->paints = 0;
        b->paints = 0;
        b->painted = QRegion();
        for (int i = 0; i < changes; ++i) {
            (i % 2 ? b : a)->update();
            QCoreApplication::processEvents();
        }
        QCOMPARE(a->paints + (changes > 1 ? 0 : b->paints), paintsBeforeFrame);
        QCOMPARE(b->paints, 0);
        QCOMPARE(pacer->isWaiting(), changes > 1);
        QCOMPARE(clock.running(), changes > 1);
        clock.advance(16);
        QCoreApplication::processEvents();
        QCOMPARE(a->paints + b->paints, paintsAfterFrame);
        QVERIFY(!pacer->isWaiting());
        QVERIFY(!clock.running());
        QCOMPARE(b->painted, changes > 1 ? QRegion(b->rect()) : QRegion());
    }

    // A window idle for longer than a frame paints a change at once.
    void idleWindowPaintsAtOnce() {
        ManualFrameClock clock;
        QWidget window;
        window.resize(100, 100);
        auto* a = new Counted(&window);
        a->setGeometry(window.rect());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        FramePacer::install(&window);
        for (int i = 0; i < 3; ++i) {
            a->paints = 0;
            clock.advance(40);
            a->update();
            QCoreApplication::processEvents();
            QCOMPARE(a->paints, 1);
        }
    }

    // Frames of a running animation each paint once, with a change in between joining the next.
    void framesOfAnAnimationPaintOnceEach() {
        ManualFrameClock clock;
        QWidget window;
        window.resize(100, 100);
        auto* a = new Counted(&window);
        a->setGeometry(window.rect());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        FramePacer::install(&window);
        clock.acquire();
        QObject::connect(&clock, &FrameClock::frame, a, qOverload<>(&QWidget::update));
        clock.advance(16);
        QCoreApplication::processEvents();
        a->paints = 0;
        for (int frame = 0; frame < 10; ++frame) {
            a->update();  // a chunk between two frames
            QCoreApplication::processEvents();
            clock.advance(16);
            QCoreApplication::processEvents();
        }
        QCOMPARE(a->paints, 10);
        clock.release();
    }

    // A paint held for the next frame when its clock goes away (destroyed, or another one
    // installed): the window paints all the same, and goes on painting on the clock in use now.
    void heldPaintOutlivesItsClock_data() {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("clock destroyed") << true;
        QTest::newRow("clock replaced") << false;
    }
    void heldPaintOutlivesItsClock() {
        QFETCH(bool, destroyed);
        auto clock = std::make_unique<ManualFrameClock>();
        QWidget window;
        window.resize(100, 100);
        auto* a = new Counted(&window);
        a->setGeometry(window.rect());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        clock->advance(100);
        QCoreApplication::processEvents();
        FramePacer* pacer = FramePacer::install(&window);
        a->update();
        QCoreApplication::processEvents();
        a->paints = 0;
        a->update();  // in the same frame: held
        QCoreApplication::processEvents();
        QVERIFY(pacer->isWaiting());
        QCOMPARE(a->paints, 0);
        std::unique_ptr<ManualFrameClock> other;
        if (destroyed) {
            clock.reset();
        } else {
            other = std::make_unique<ManualFrameClock>();  // installs itself
        }
        QTRY_COMPARE(a->paints, 1);
        QVERIFY(!pacer->isWaiting());
        // Later changes paint too.
        if (other) {
            other->advance(40);
        } else {
            QTest::qWait(40);
        }
        a->update();
        QTRY_COMPARE(a->paints, 2);
        other.reset();
        clock.reset();
    }
};

QTEST_MAIN(TestFramePacer)
#include "tst_framepacer.moc"
