/*
 * Drives KitMenu through its public interface and checks that the values in its Options show up in
 * size, icon colour and open and close timing. The size and tint tests show a real window and wait
 * for it to be exposed before they measure. The motion tests put a manual frame clock in place
 * first and step it by hand, so presence can be compared at exact moments. Each test builds its
 * own menu on the stack, so no menu state passes between them.
 */
#include "ui/kit/KitButton.h"
#include "ui/kit/KitMenu.h"
#include "ui/theme/AppPalette.h"

#include "support/ManualFrameClock.h"

#include <QEasingCurve>
#include <QSignalSpy>
#include <QTest>

using namespace vorlane;

namespace {

// Eases linear progress t with the curve expected of the menu. It starts fast: standard(0.5) is
// roughly 0.88, so a linear fade would fail the halfway checks.
double standard(double t) {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.2, 0.0), QPointF(0.0, 1.0), QPointF(1.0, 1.0));
    return c.valueForProgress(t);
}

// Sets unequal open and close times, so a menu that used one duration for both directions would
// fail the timing test.
KitMenu::Options rowMenu() {
    KitMenu::Options o;
    o.width = 112;
    o.itemHeight = 40;
    o.radius = 14;
    o.openMs = 160;
    o.closeMs = 90;
    return o;
}

}  // namespace

class TestKitMenuOptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void widthAndItemHeight_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("itemHeight");
        QTest::addColumn<QString>("longest");
        QTest::newRow("a row menu") << 112 << 40 << "取消置顶";
        QTest::newRow("a folder menu") << 150 << 48 << "新建子项目";
        // A fixed width holds even when a label would want more.
        QTest::newRow("narrower than its label") << 90 << 40 << "一个相当长的菜单项标签文字";
    }
    void widthAndItemHeight() {
        QFETCH(int, width);
        QFETCH(int, itemHeight);
        QFETCH(QString, longest);
        KitMenu::Options o;
        o.width = width;
        o.itemHeight = itemHeight;
        KitMenu menu(o);
        KitButton* first = menu.addItem(
            KitMenu::Icon::fromAsset(QStringLiteral("assets/images/original/modify_history.png")),
            longest, {});
        first->setObjectName(QStringLiteral("menu-first"));
        menu.addItem(QStringLiteral("删除"), {}, QColor(0xFFE94B4B));
        menu.popup(QPoint(40, 40));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QCOMPARE(menu.width(), width);
        QCOMPARE(menu.findChild<KitButton*>(QStringLiteral("menu-first")), first);
        for (KitButton* row : menu.items()) QCOMPARE(row->height(), itemHeight);
        // Two rows plus padding above and below, with nothing between the rows: for 40 px items
        // that is 80 + 2 * padding.
        QCOMPARE(menu.height(), 2 * itemHeight + 2 * o.padding);
        menu.hide();
    }

    void iconsAreTinted() {
        KitMenu::Options o;
        o.width = 140;
        o.itemHeight = 40;
        KitMenu menu(o);
        const QColor red = QColor::fromRgba(0xFFE94B4B);
        KitButton* row = menu.addItem(
            KitMenu::Icon::fromAsset(QStringLiteral("assets/images/original/del_history.png"), red),
            QStringLiteral("删除"), {}, red);
        menu.popup(QPoint(40, 40));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        const QImage image = row->grab().toImage();
        // Somewhere in the 18 px icon box at the start there is the tint.
        int tinted = 0;
        // An 18 px box centred in a 40 px row starts at (40 - 18) / 2 = 11, hence y from 11 to 28.
        // The x range 12 to 29 is equally wide.
        for (int y = 11; y < 29; ++y) {
            for (int x = 12; x < 30; ++x) {
                const QColor c = image.pixelColor(x, y);
                // The tint is (233, 75, 75), so solid pixels pass, while edge pixels blended with
                // a light background may not. That is why more than 10 matches out of 324 are
                // enough.
                if (c.red() > 200 && c.green() < 120 && c.blue() < 120) ++tinted;
            }
        }
        QVERIFY2(tinted > 10, qPrintable(QString::number(tinted)));
        menu.hide();
    }

    void opensIn160AndClosesIn90Milliseconds() {
        // Declared before the menu, so it exists when the menu is built and is destroyed after it.
        test::ManualFrameClock clock;
        KitMenu menu(rowMenu());
        int ran = 0;
        menu.addItem(QStringLiteral("重命名"), [&] { ++ran; });
        QSignalSpy closed(&menu, &KitMenu::closed);
        menu.popup(QPoint(40, 40));
        QVERIFY(menu.isVisible());
        // Showing the menu doesn't advance the fade; presence stays at 0 until the clock is
        // stepped.
        QCOMPARE(menu.presence(), 0.0);
        clock.advance(80);
        QVERIFY(qAbs(menu.presence() - standard(0.5)) < 1e-9);
        clock.advance(80);
        QCOMPARE(menu.presence(), 1.0);
        // The clock must go idle once the menu is fully open, or frames would keep being requested
        // for a still menu.
        QVERIFY(!clock.running());

        // A chosen item runs at once; the menu fades out over 90 ms.
        menu.items().first()->click();
        QCOMPARE(ran, 1);
        QVERIFY(menu.isClosing());
        QVERIFY(menu.isVisible());
        QCOMPARE(closed.count(), 0);
        // A second click while closing does not run the item again.
        menu.items().first()->click();
        QCOMPARE(ran, 1);
        clock.advance(45);
        // Halfway out, presence is again about 0.88, not 0.12: closing runs the opening curve
        // backwards instead of using 1 - standard(t).
        QVERIFY(qAbs(menu.presence() - standard(0.5)) < 1e-9);
        QVERIFY(menu.isVisible());
        clock.advance(45);
        QVERIFY(!menu.isVisible());
        QCOMPARE(closed.count(), 1);

        // Opened again, Escape and a close from outside take the same way out.
        menu.popup(QPoint(40, 40));
        clock.advance(160);
        // QWidget::close() normally hides at once, so the menu has to hold the window open until
        // its fade is done.
        menu.close();
        QVERIFY(menu.isVisible() && menu.isClosing());
        clock.advance(90);
        QVERIFY(!menu.isVisible());
        QCOMPARE(closed.count(), 2);
    }

    void withoutMotionAndByDefaultAtOnce() {
        test::ManualFrameClock clock;
        test::FakeMotionPreference motion;
        motion.disabled = true;
        KitMenu animated(rowMenu());
        animated.addItem(QStringLiteral("置顶"), {});
        animated.popup(QPoint(40, 40));
        // No clock step comes before this check, so the 160 ms in the options must be skipped
        // altogether.
        QCOMPARE(animated.presence(), 1.0);
        animated.dismiss();
        QVERIFY(!animated.isVisible());

        // With motion allowed again, the instant opening and closing below can only come from the
        // default Options.
        motion.disabled = false;
        KitMenu plain;
        plain.addItem(QStringLiteral("复制"), {});
        plain.popup(QPoint(40, 40));
        QCOMPARE(plain.presence(), 1.0);
        QVERIFY(!clock.running());
        plain.items().first()->click();
        QVERIFY(!plain.isVisible());
    }
};

QTEST_MAIN(TestKitMenuOptions)
#include "tst_kitmenuoptions.moc"
