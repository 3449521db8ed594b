#include "support/ManualFrameClock.h"
#include "ui/widgets/DragScrolling.h"
#include "ui/widgets/SmoothScrollController.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace vorlane;

namespace {

// A short scroll area over tall content: a label at the top, a button lower down.
struct Page {
    QScrollArea area;
    QWidget* content = new QWidget;
    QLabel* label = new QLabel(QStringLiteral("标题"));
    QPushButton* button = new QPushButton(QStringLiteral("按钮"));

    Page() {
        auto* layout = new QVBoxLayout(content);
        layout->addWidget(label);
        layout->addSpacing(200);
        layout->addWidget(button);
        layout->addStretch();
        content->setMinimumHeight(2000);
        area.setWidget(content);
        area.setWidgetResizable(true);
        area.resize(300, 300);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
    }
    int offset() const { return area.verticalScrollBar()->value(); }
};

// Presses on `on` at `from` and moves the pointer by `by` in four steps, as a hand would: in
// window coordinates, since the widget itself moves while its area scrolls.
void drag(QWidget* on, QPoint from, QPoint by) {
    QWidget* window = on->window();
    const QPoint start = on->mapTo(window, from);
    QTest::mousePress(on, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 4; ++i) QTest::mouseMove(window, start + by * i / 4);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start + by);
}

}  // namespace

class TestDragScrolling : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { DragScrolling::install(); }

    void dragOnTheBackgroundScrolls_data() {
        QTest::addColumn<bool>("onLabel");
        QTest::newRow("empty background") << false;
        QTest::newRow("a label") << true;
    }
    void dragOnTheBackgroundScrolls() {
        QFETCH(bool, onLabel);
        Page p;
        QWidget* target = onLabel ? static_cast<QWidget*>(p.label) : p.content;
        const QPoint start = onLabel ? p.label->rect().center() : QPoint(150, 150);
        drag(target, start, QPoint(0, -120));
        QCOMPARE(p.offset(), 120);
        drag(target, start, QPoint(0, 40));
        QCOMPARE(p.offset(), 80);
    }

    void smallMovesAndButtonsKeepTheirClicks() {
        Page p;
        QSignalSpy clicked(p.button, &QPushButton::clicked);
        QTest::mouseClick(p.button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        // Pressing a button and moving does not scroll: the button took the press.
        drag(p.button, p.button->rect().center(), QPoint(0, -100));
        QCOMPARE(p.offset(), 0);
        // A move under the drag distance is still a click on the background, not a drag.
        drag(p.content, QPoint(150, 150), QPoint(0, -2));
        QCOMPARE(p.offset(), 0);
    }

    void textEditorsKeepTheirDrag() {
        QPlainTextEdit edit;
        edit.setPlainText(QString(QStringLiteral("一行文字\n")).repeated(200));
        edit.resize(300, 200);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        drag(edit.viewport(), QPoint(50, 150), QPoint(0, -130));
        QCOMPARE(edit.verticalScrollBar()->value(), 0);
    }

    void dragStopsAGlide() {
        test::ManualFrameClock clock;
        Page p;
        SmoothScrollController controller;
        SmoothScrollPosition* position = controller.attach(&p.area);
        QVERIFY(position->pointerScroll(600));
        clock.run(50);
        QVERIFY(position->isGliding());
        const int before = p.offset();
        drag(p.content, QPoint(150, 150), QPoint(0, -20));
        QVERIFY(!position->isGliding());
        QCOMPARE(p.offset(), before + 20);
        clock.run(1000);
        QCOMPARE(p.offset(), before + 20);
    }
};

QTEST_MAIN(TestDragScrolling)
#include "tst_dragscrolling.moc"
