/*
 * Takes a dialog route from showDialogRoute to the number its awaited task yields, on a frame
 * clock stepped by hand, so that opacity, scale and the moment of completion are checked at exact
 * times. Each route test puts plainCard into a window, finds the route through DialogRoute::of and
 * ends it with the card's button, closeDialogRoute, a dismissal or the deletion of the window.
 * awaitTask then reads the result. The clock has to exist before the route is shown, because the
 * opening starts at once. The last two tests need no route: they check the character limit of a
 * line edit and the helpers that count characters.
 */
#include "ui/widgets/DialogRoute.h"
#include "ui/widgets/ModalBarrier.h"

#include "support/ManualFrameClock.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QEasingCurve>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace vorlane;

namespace {

// The standard easing, written out here so that a wrong curve in the route shows.
double standard(double t) {
    // The start point (0, 0) is implied, and the one segment ends at (1, 1), so it covers the
    // whole curve.
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.2, 0.0), QPointF(0.0, 1.0), QPointF(1.0, 1.0));
    return c.valueForProgress(t);
}

class WhiteWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};

// The card comes back without a parent and is handed to showDialogRoute. Its fixed size and child
// geometry let tests work out points on it. The click closes with 7, the result the first test
// waits for, and the card is the connection's context, so the captured pointer cannot outlive it.
QWidget* plainCard() {
    auto* card = new QWidget;
    card->setFixedSize(200, 100);
    auto* ok = new QPushButton(QStringLiteral("ok"), card);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setGeometry(10, 10, 80, 30);
    QObject::connect(ok, &QPushButton::clicked, card, [card] { closeDialogRoute(card, 7); });
    return card;
}

struct Window {
    // The outcome of the wait is stored in active, so a test can fail on it from its own body.
    Window() {
        window.resize(600, 400);
        window.show();
        window.activateWindow();
        active = QTest::qWaitForWindowActive(&window);
    }
    // The click goes to the native window, not to a chosen widget, so Qt finds the receiver under
    // the point. That is how the same helper reaches the barrier or the card.
    void tapAt(QPoint pos) { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, pos); }
    WhiteWindow window;
    bool active = false;
};

}  // namespace

class TestDialogRoute : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fadesAndScalesInAndOutOnTheStandardEasing() {
        test::ManualFrameClock clock;
        Window w;
        QVERIFY(w.active);
        QWidget* card = plainCard();
        auto task = showDialogRoute(&w.window, card);
        DialogRoute* route = DialogRoute::of(card);
        QVERIFY(route);
        QVERIFY(route->barrier()->isVisible());
        QCOMPARE(route->barrier()->accessibleName(), QStringLiteral("关闭弹窗"));
        QCOMPARE(route->barrier()->options().color, QColor::fromRgba(0x8C000000));
        QCOMPARE(route->opacity(), 0.0);
        QCOMPARE(route->scale(), 0.98);

        clock.advance(80);
        // The opening takes 160 ms, so 80 ms is half. progress() is the plain share of time, while
        // opacity() and scale() are read through the easing.
        QCOMPARE(route->progress(), 0.5);
        QVERIFY(qAbs(route->opacity() - standard(0.5)) < 1e-9);
        QVERIFY(route->opacity() > 0.5);  // the standard easing is ahead of linear half-way
        QVERIFY(qAbs(route->scale() - (0.98 + 0.02 * standard(0.5))) < 1e-9);
        clock.advance(80);
        QCOMPARE(route->opacity(), 1.0);
        QCOMPARE(route->scale(), 1.0);

        // The barrier is painted at full colour once open: white under 0x8C000000.
        const QColor corner = w.window.grab().toImage().pixelColor(3, 3);
        // 0x8C is 140, so black leaves 255 - 140 = 115 of the white. The tolerance of 2 covers
        // rounding.
        QVERIFY2(qAbs(corner.red() - 115) <= 2, qPrintable(corner.name()));

        // Closing runs the same way back before the result arrives.
        auto* ok = card->findChild<QPushButton*>(QStringLiteral("ok"));
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(route->isClosing());
        QVERIFY(route->barrier()->isVisible());
        clock.advance(80);
        // Closing runs progress back from 1 to 0.5 and reads the same curve there, so the opacity
        // equals that of the opening at half-way.
        QVERIFY(qAbs(route->opacity() - standard(0.5)) < 1e-9);
        QVERIFY(route->barrier()->isVisible());
        // A second close while closing changes nothing.
        closeDialogRoute(card, 3);
        clock.advance(80);
        // The 7 of the first close stands; the 3 passed while closing is dropped.
        QCOMPARE(test::awaitTask(std::move(task)), 7);
    }

    void motionOffOpensAndClosesAtOnce() {
        test::ManualFrameClock clock;
        test::FakeMotionPreference motion;
        motion.disabled = true;
        Window w;
        QWidget* card = plainCard();
        auto task = showDialogRoute(&w.window, card);
        DialogRoute* route = DialogRoute::of(card);
        QCOMPARE(route->opacity(), 1.0);
        QCOMPARE(route->scale(), 1.0);
        // With motion off no animation registers with the clock. No frame is stepped in this test,
        // so both ends of the route must be reached inside the calls themselves.
        QVERIFY(!clock.running());
        closeDialogRoute(card, 2);
        QVERIFY(!route->barrier()->isVisible());
        QCOMPARE(test::awaitTask(std::move(task)), 2);
    }

    void dismissals_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("tap outside") << "tap";
        QTest::newRow("Escape on a field of the card") << "escape";
        QTest::newRow("Escape with the focus on the barrier") << "escape-barrier";
    }
    void dismissals() {
        QFETCH(QString, how);
        test::ManualFrameClock clock;
        Window w;
        QWidget* card = plainCard();
        auto* field = new QLineEdit(card);
        field->setGeometry(10, 50, 150, 30);
        DialogRouteStyle style;
        // Without focus on the first control the barrier itself holds the focus, which the third
        // row needs.
        style.focusFirstControl = how != u"escape-barrier";
        auto task = showDialogRoute(&w.window, card, style);
        DialogRoute* route = DialogRoute::of(card);
        clock.advance(80);
        // A tap on the card itself dismisses nothing.
        w.tapAt(card->geometry().topLeft() + QPoint(185, 92));
        QVERIFY(!route->isClosing());
        if (how == u"tap") {
            w.tapAt(QPoint(5, 5));
        } else {
            // The tap left the focus where it was: in the card, or on the barrier.
            QWidget* focus = QApplication::focusWidget();
            if (how == u"escape") {
                QVERIFY(focus && card->isAncestorOf(focus));
                field->setFocus(Qt::TabFocusReason);
                focus = field;
            } else {
                QCOMPARE(focus, static_cast<QWidget*>(route->barrier()));
            }
            QTest::keyClick(focus, Qt::Key_Escape);
        }
        QVERIFY(route->isClosing());
        // Closing from half-way takes the half that was run.
        clock.advance(40);
        // The opening ran for 80 ms, so closing lasts 80 ms too: at 40 the barrier is still up,
        // and the next 40 finish it.
        QVERIFY(route->barrier()->isVisible());
        clock.advance(40);
        QCOMPARE(test::awaitTask(std::move(task)), ModalBarrier::dismissed);
    }

    void aWindowThatGoesAwayGivesADismissal() {
        test::ManualFrameClock clock;
        auto* window = new QWidget;
        window->resize(400, 300);
        window->show();
        // The QPointer turns null when the window's deletion takes the card with it.
        QPointer<QWidget> card = plainCard();
        auto task = showDialogRoute(window, card);
        clock.advance(80);
        // The window dies half-way through the opening, and the pending task must still complete,
        // with the dismissal value.
        delete window;
        QVERIFY(!card);
        QCOMPARE(test::awaitTask(std::move(task)), ModalBarrier::dismissed);
        // Nothing is left running on the clock.
        QVERIFY(!clock.running());
    }

    void characterLimits_data() {
        // The emoji is one character but two UTF-16 units, so 39 letters and an emoji are 41 units
        // yet 40 characters. A limit on the string's length would cut it.
        const QString emoji = QStringLiteral("😀");
        const QString a39(39, u'a');
        const QString a40(40, u'a');
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<QString>("expected");
        QTest::newRow("under the limit") << "abc"
                                         << "d"
                                         << "abcd";
        QTest::newRow("an emoji as the 40th") << a39 << emoji << a39 + emoji;
        QTest::newRow("typing at full length is refused") << a40 << "b" << a40;
        QTest::newRow("an emoji at full length is refused") << a40 << emoji << a40;
        QTest::newRow("a paste is cut, never inside a pair")
            << a39 << emoji + emoji + "c" << a39 + emoji;
        // 38 letters and the b make 39, the first emoji is the 40th, and the second one is dropped
        // whole.
        QTest::newRow("a paste cut before the pair")
            << QString(38, u'a') << "b" + emoji + emoji << QString(38, u'a') + "b" + emoji;
        QTest::newRow("a long initial text is cut on a character") << a39 + emoji + "zz"
                                                                   << "" << a39 + emoji;
        // The hand and its skin tone are two code points in four units, yet one grapheme.
        QTest::newRow("a combined emoji counts once")
            << a39 << QStringLiteral("👍🏽") << a39 + QStringLiteral("👍🏽");
    }
    void characterLimits() {
        QFETCH(QString, initial);
        QFETCH(QString, inserted);
        QFETCH(QString, expected);
        QLineEdit field;
        field.setText(initial);
        // The limit is set after the text, so it must also cut what the field already holds.
        limitCharacters(&field, 40);
        // The cursor goes to the end without selecting, so insert() appends instead of replacing.
        field.end(false);
        if (!inserted.isEmpty()) field.insert(inserted);
        QCOMPARE(field.text(), expected);
        QVERIFY(characterCount(field.text()) <= 40);
        // No lone surrogate anywhere.
        const QString t = field.text();
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (t[i].isHighSurrogate()) QVERIFY(i + 1 < t.size() && t[i + 1].isLowSurrogate());
        }
    }

    void firstCharactersCountsGraphemes() {
        // The string has five UTF-16 units but four characters; asking for three must keep both
        // halves of the emoji.
        QCOMPARE(firstCharacters(QStringLiteral("ab😀c"), 3), QStringLiteral("ab😀"));
        QCOMPARE(firstCharacters(QStringLiteral("ab😀c"), 2), QStringLiteral("ab"));
        QCOMPARE(firstCharacters(QStringLiteral("abc"), 0), QString());
        QCOMPARE(characterCount(QStringLiteral("中文😀")), 3);
    }
};

QTEST_MAIN(TestDialogRoute)
#include "tst_dialogroute.moc"
