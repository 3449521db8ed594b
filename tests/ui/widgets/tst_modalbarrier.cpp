/*
 * Checks a barrier that covers a window, carries a card and ends with one int result, given both
 * by the finished signal and by the task that exec returns. Scene builds the window and the card,
 * make joins them through a barrier, and the cases then click, press keys or call done and compare
 * the results. Focus checks need an active window, so the cases built on Scene stop at once if it
 * did not become active. A closed barrier deletes itself later from the event loop, which is why a
 * QPointer is used to watch for its end.
 */
#include "ui/widgets/ModalBarrier.h"

#include "support/TestUtil.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace vorlane;

namespace {

// A window with a button behind and a card with a field and two buttons.
struct Scene {
    Scene() {
        window.resize(800, 600);
        behind = new QPushButton(QStringLiteral("behind"), &window);
        // Fills the window, so a click that gets through the barrier at whatever point adds to
        // behindClicks.
        behind->setGeometry(window.rect());
        QObject::connect(behind, &QPushButton::clicked, [this] { ++behindClicks; });
        window.show();
        window.activateWindow();
        // Kept in a field because QVERIFY leaves just the function it stands in; in this
        // constructor it could not stop the test case.
        active = QTest::qWaitForWindowActive(&window);
        // Gives the window a focus widget for the barrier to restore when it closes.
        behind->setFocus();

        card = new QWidget;
        card->setFixedSize(300, 200);
        auto* layout = new QVBoxLayout(card);
        field = new QLineEdit(card);
        ok = new QPushButton(QStringLiteral("ok"), card);
        cancel = new QPushButton(QStringLiteral("cancel"), card);
        layout->addWidget(field);
        layout->addWidget(ok);
        layout->addWidget(cancel);
    }
    // Hands the card to the barrier, which deletes it along with itself, so call this once per
    // Scene. The ok button ends with 1 and cancel with 0. The barrier is the context of both
    // connections, so they end when it does.
    ModalBarrier* make(ModalBarrier::Options options = {}) {
        barrier = new ModalBarrier(behind, card, options);
        QObject::connect(ok, &QPushButton::clicked, barrier, [b = barrier] { b->done(1); });
        QObject::connect(cancel, &QPushButton::clicked, barrier, [b = barrier] { b->done(0); });
        return barrier;
    }
    // Takes window coordinates and lets Qt find the widget there, so the barrier has to stop the
    // click as it would a real one.
    void clickWindowAt(QPoint pos) {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, pos);
    }

    QWidget window;
    QPushButton* behind = nullptr;
    int behindClicks = 0;
    bool active = false;
    // The card and the widgets in it are gone once the barrier has closed and deleted itself; do
    // not use these pointers after that.
    QWidget* card = nullptr;
    QLineEdit* field = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    ModalBarrier* barrier = nullptr;
};

}  // namespace

class TestModalBarrier : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void coversTheWindowAndCentresTheCard() {
        Scene s;
        QVERIFY(s.active);
        auto* barrier = s.make();
        QVERIFY(barrier->isHidden());
        barrier->open();
        QCOMPARE(barrier->geometry(), s.window.rect());
        // Halving odd and even sizes can shift the centre by a pixel each way, hence the
        // tolerance.
        QVERIFY((s.card->geometry().center() - s.window.rect().center()).manhattanLength() <= 2);
        QCOMPARE(barrier->options().color, QColor::fromRgba(0x8C000000));
        // The focus moved into the card.
        QCOMPARE(QApplication::focusWidget(), s.field);

        s.window.resize(1000, 700);
        QCOMPARE(barrier->geometry(), QRect(0, 0, 1000, 700));
        QVERIFY((s.card->geometry().center() - QPoint(500, 350)).manhattanLength() <= 2);

        // Painted with the barrier colour outside the card.
        const QImage image = s.window.grab().toImage();
        QCOMPARE(image.pixelColor(5, 5).alpha(), 255);
        // The button grabbed on its own gives the colour without the barrier. The point (5, 5) is
        // far outside the card, which starts at x 350 in the 1000 px wide window.
        const QColor behindColour = s.behind->grab().toImage().pixelColor(5, 5);
        QVERIFY(image.pixelColor(5, 5).lightness() < behindColour.lightness());
    }

    // Each "how" must match one of the conditions in the test below, or nothing closes the barrier
    // and the task has no result to give.
    void resultComesFromTheCard_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("ok") << "ok" << 1;
        QTest::newRow("cancel") << "cancel" << 0;
        QTest::newRow("tap outside") << "outside" << int(ModalBarrier::dismissed);
        QTest::newRow("escape") << "escape" << int(ModalBarrier::dismissed);
        QTest::newRow("escape in the field") << "escape field" << int(ModalBarrier::dismissed);
    }
    void resultComesFromTheCard() {
        QFETCH(QString, how);
        QFETCH(int, result);
        Scene s;
        QVERIFY(s.active);
        QPointer<ModalBarrier> barrier = s.make();
        // Unlike the 0 and 1 of the buttons, so a signal that did not come is not taken for one of
        // them.
        int signalled = -100;
        QObject::connect(barrier, &ModalBarrier::finished, [&](int r) { signalled = r; });
        // Opens the barrier and returns while it is still open; the input has to come after this
        // and before the wait.
        auto task = barrier->exec();

        if (how == u"ok") s.clickWindowAt(s.ok->mapTo(&s.window, s.ok->rect().center()));
        if (how == u"cancel")
            s.clickWindowAt(s.cancel->mapTo(&s.window, s.cancel->rect().center()));
        if (how == u"outside") s.clickWindowAt(QPoint(10, 10));
        if (how == u"escape") QTest::keyClick(barrier, Qt::Key_Escape);
        // The focus is normally in the field, so Escape must reach the barrier from a child widget
        // as well.
        if (how == u"escape field") QTest::keyClick(s.field, Qt::Key_Escape);

        QCOMPARE(test::awaitTask(std::move(task)), result);
        QCOMPARE(signalled, result);
        QCOMPARE(s.behindClicks, 0);
        QTRY_VERIFY(barrier.isNull());  // deletes itself, card included
        QCOMPARE(QApplication::focusWidget(), s.behind);
    }

    void blocksWhatLiesBehind() {
        Scene s;
        QVERIFY(s.active);
        ModalBarrier::Options options;
        // With both ways out switched off, just the card's buttons can close it.
        options.dismissOnTapOutside = false;
        options.dismissOnEscape = false;
        QPointer<ModalBarrier> barrier = s.make(options);
        barrier->open();

        // Clicks outside and on the card's empty parts neither reach the window nor close it.
        s.clickWindowAt(QPoint(10, 10));
        // The point (2, 2) of the card lies in the margin of its layout, where no child widget
        // takes the click.
        s.clickWindowAt(s.card->mapTo(&s.window, QPoint(2, 2)));
        QTest::keyClick(s.field, Qt::Key_Escape);
        QTest::keyClick(s.field, Qt::Key_Space);
        QVERIFY(barrier->isOpen());
        QCOMPARE(s.behindClicks, 0);

        // Tab stays among the card's widgets.
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(barrier->isAncestorOf(QApplication::focusWidget()));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(barrier->isAncestorOf(QApplication::focusWidget()));

        // A click on the card's button still works.
        s.clickWindowAt(s.ok->mapTo(&s.window, s.ok->rect().center()));
        // The barrier may already be deleted here or just closed; either is right.
        QVERIFY(!barrier || !barrier->isOpen());
        QTRY_VERIFY(barrier.isNull());
        QCOMPARE(s.behindClicks, 0);
    }

    void closesOnce() {
        Scene s;
        QVERIFY(s.active);
        QPointer<ModalBarrier> barrier = s.make();
        QList<int> results;
        QObject::connect(barrier, &ModalBarrier::finished, [&](int r) { results << r; });
        auto task = barrier->exec();
        barrier->done(7);
        // Comes after the close, so it must change neither the task's result nor the list of
        // signals.
        barrier->done(8);
        QCOMPARE(test::awaitTask(std::move(task)), 7);
        QCOMPARE(results, QList<int>({7}));
    }

    void windowGoingAwayDismisses() {
        auto window = std::make_unique<QWidget>();
        window->show();
        auto* barrier = new ModalBarrier(window.get(), new QWidget);
        auto task = barrier->exec();
        // Destroys the window while the task is still waiting. The task must end with a result
        // rather than hang, and the barrier pointer is not used after this.
        window.reset();
        QCOMPARE(test::awaitTask(std::move(task)), int(ModalBarrier::dismissed));
    }

    // A dialog belongs to the marked screen it was opened from, and a dialog opened from a
    // dialog to that one's screen: both go, at once, when the screen goes; a dialog opened
    // outside every screen stays.
    void screenGoingAwayDismisses_data() {
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("fromWindow");  // the second dialog opened from the window itself
        QTest::addColumn<bool>("dismissed");
        QTest::newRow("screen deleted") << "delete" << false << true;
        QTest::newRow("screen's dialogs dismissed") << "dismiss" << false << true;
        QTest::newRow("another screen's dialogs dismissed") << "other" << false << false;
        QTest::newRow("screen deleted, a dialog of the window stays") << "delete" << true << false;
    }
    void screenGoingAwayDismisses() {
        QFETCH(QString, end);
        QFETCH(bool, fromWindow);
        QFETCH(bool, dismissed);
        QWidget window;
        window.resize(400, 300);
        auto* screen = new QWidget(&window);
        auto* other = new QWidget(&window);
        ModalBarrier::markScreen(screen);
        ModalBarrier::markScreen(other);
        auto* inner = new QWidget(screen);
        window.show();
        auto* first = new ModalBarrier(inner, new QWidget);
        QCOMPARE(first->host(), screen);
        // The second dialog is opened from inside the first one's card, so its screen can be found
        // just by way of the first dialog.
        auto* firstCard = new QWidget(first->card());
        QPointer<ModalBarrier> second =
            new ModalBarrier(fromWindow ? &window : firstCard, new QWidget);
        QCOMPARE(second->host(), fromWindow ? nullptr : screen);
        auto firstTask = first->exec();
        auto secondTask = second->exec();
        if (end == u"delete") {
            delete screen;
        } else {
            ModalBarrier::dismissAllOver(end == u"other" ? other : screen);
        }
        // Checked before the event loop runs, so the dismissal has to be immediate. The barrier
        // itself must still exist at this point; its deletion is awaited at the end.
        QCOMPARE(second->isVisible(), !dismissed);
        // The first dialog belongs to the screen, so it goes in each row but the one that ends
        // another screen, even where the second stays.
        if (end != u"other")
            QCOMPARE(test::awaitTask(std::move(firstTask)), int(ModalBarrier::dismissed));
        if (!dismissed) {
            // A dialog that stayed must still work, so it is closed with a value of its own and
            // that value has to arrive.
            second->done(3);
            QCOMPARE(test::awaitTask(std::move(secondTask)), 3);
            if (end == u"other") first->done(0);
            return;
        }
        QCOMPARE(test::awaitTask(std::move(secondTask)), int(ModalBarrier::dismissed));
        QTRY_VERIFY(!second);
    }
};

QTEST_MAIN(TestModalBarrier)
#include "tst_modalbarrier.moc"
