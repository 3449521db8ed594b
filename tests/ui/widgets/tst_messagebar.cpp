/*
 * Drives a message bar through its static show and hide calls and reads the outcome from the
 * widget itself: its place in the window, its label, its waiting texts and whether it is hidden.
 * Each case builds its own Window on the stack, so no bar or queue carries over to the next case.
 * Layout is checked straight after the call that changes it, while the passing of time is checked
 * by polling macros that keep the event loop running.
 */
#include "ui/widgets/MessageBar.h"

#include "ui/theme/AppPalette.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace vorlane;
using namespace std::chrono_literals;

namespace {

struct Window {
    Window() {
        widget.resize(600, 400);
        inner = new QPushButton(QStringLiteral("inner"), &widget);
        widget.show();
    }
    MessageBar* bar() const { return MessageBar::of(inner); }
    // No bar and a hidden bar both give an empty string, so a case can poll across the gap between
    // two texts. A visible bar must have a QLabel child of this object name, as the result is used
    // without a null check.
    QString shownText() const {
        MessageBar* b = bar();
        if (!b || b->isHidden()) return QString();
        return b->findChild<QLabel*>(QStringLiteral("message-bar-text"))->text();
    }
    QWidget widget;
    QPushButton* inner = nullptr;
};

}  // namespace

class TestMessageBar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oneBarPerWindowAtTheBottomCentre() {
        Window w;
        // Looking a bar up does not create one; the first show does.
        QCOMPARE(w.bar(), nullptr);
        MessageBar::show(w.inner, QStringLiteral("已保存"));
        MessageBar* bar = w.bar();
        QVERIFY(bar);
        QCOMPARE(bar->parentWidget(), &w.widget);
        QCOMPARE(bar->objectName(), QStringLiteral("message-bar"));
        QCOMPARE(w.shownText(), QStringLiteral("已保存"));
        QCOMPARE(bar->duration(), 4000ms);

        // Above the window's other children, centred near the bottom edge.
        const auto paintedOnTop = [&] {
            // A point 4 px in from the bar's left edge at mid height lies in its padding, clear of
            // the text, so it has the plain accent colour unless another widget is painted over
            // it.
            const QPoint inPadding(bar->geometry().left() + 4, bar->geometry().center().y());
            return w.widget.grab().toImage().pixelColor(inPadding) == AppPalette::of().accent;
        };
        // Stretched over the whole window, the button would hide the bar if it were stacked
        // higher.
        w.inner->setGeometry(w.widget.rect());
        QVERIFY(paintedOnTop());
        QVERIFY(qAbs(bar->geometry().center().x() - w.widget.width() / 2) <= 1);
        QVERIFY(bar->geometry().bottom() < w.widget.height());
        // In a window 400 px high the bar's bottom must lie between 361 and 399.
        QVERIFY(bar->geometry().bottom() > w.widget.height() - 40);

        // It follows a resize of the window.
        w.widget.resize(900, 700);
        QVERIFY(qAbs(bar->geometry().center().x() - 450) <= 1);
        QVERIFY(bar->geometry().bottom() > 700 - 40);

        // A second message reuses the same bar.
        MessageBar::show(&w.widget, QStringLiteral("again"));
        QCOMPARE(w.widget.findChildren<MessageBar*>().size(), 1);

        // A widget added afterwards does not cover it.
        auto* later = new QPushButton(&w.widget);
        later->setGeometry(w.widget.rect());
        later->show();
        // Polled, so that a bar which is raised again only once events are handled passes too.
        QTRY_VERIFY(paintedOnTop());
    }

    // What must stay in sight pushes the bar up, also when it shows, moves or hides afterwards.
    void keepsClearOfWhatShowsLater() {
        Window w;
        auto* composer = new QWidget(&w.widget);
        composer->setProperty(MessageBar::keepClearProperty, true);
        // Covers y 300 to 399, down to the bottom edge, so the bar's usual place is taken.
        composer->setGeometry(100, 300, 400, 100);
        composer->show();
        auto* line = new QWidget(&w.widget);
        line->setProperty(MessageBar::keepClearProperty, true);
        // Covers y 270 to 293, right above the composer, where the bar goes while this widget is
        // hidden.
        line->setGeometry(100, 270, 400, 24);
        line->hide();
        MessageBar::show(w.inner, QStringLiteral("有任务正在生成中，请稍后再试"));
        MessageBar* bar = w.bar();
        QVERIFY(bar->geometry().bottom() < composer->y());
        // The overlap shows that a hidden widget takes no space, even with the property set.
        QVERIFY(bar->geometry().intersects(line->geometry()));
        line->show();
        QVERIFY(bar->geometry().bottom() < line->y());
        // Now y 240 to 263: the bar has to move up again on a move alone, without a show or hide.
        line->move(100, 240);
        QVERIFY(bar->geometry().bottom() < line->y());
        line->hide();
        QVERIFY(bar->geometry().bottom() < composer->y());
        // Back between the two: below y 240 again, yet above the composer at 300.
        QVERIFY(bar->geometry().bottom() > line->y());
    }

    void longTextWrapsInsideTheWindow() {
        Window w;
        w.widget.resize(300, 400);
        // Five characters repeated 20 times give 100, far too many for one line in 300 px.
        MessageBar::show(w.inner, QStringLiteral("很长的消息").repeated(20));
        MessageBar* bar = w.bar();
        QVERIFY(bar->geometry().left() >= 0);
        QVERIFY(bar->geometry().right() < 300);
        QVERIFY(bar->height() > 60);  // several lines
    }

    void hidesAfterItsDuration() {
        Window w;
        MessageBar::show(w.inner, QStringLiteral("short"), 50ms);
        QCOMPARE(w.shownText(), QStringLiteral("short"));
        QTRY_VERIFY_WITH_TIMEOUT(w.bar()->isHidden(), 1000);
        // The text is cleared on hiding, not just put out of sight.
        QCOMPARE(w.bar()->text(), QString());
    }

    void replaceAndQueue() {
        Window w;
        MessageBar::show(w.inner, QStringLiteral("first"), 150ms);
        // Queued texts wait, in order, behind the one showing.
        MessageBar::show(w.inner, QStringLiteral("second"), 60ms, MessageBar::Mode::queue);
        MessageBar::show(w.inner, QStringLiteral("third"), 60ms, MessageBar::Mode::queue);
        QCOMPARE(w.shownText(), QStringLiteral("first"));
        QCOMPARE(w.bar()->pending(), QStringList({"second", "third"}));

        // Replacing removes the bar showing at once; the waiting texts still follow.
        MessageBar::show(w.inner, QStringLiteral("now"), 60ms, MessageBar::Mode::replace);
        QCOMPARE(w.shownText(), QStringLiteral("now"));
        QCOMPARE(w.bar()->duration(), 60ms);
        // Each queued text must stay up long enough for the polling to see it; with a much shorter
        // duration it could come and go between two polls.
        QTRY_COMPARE_WITH_TIMEOUT(w.shownText(), QStringLiteral("second"), 1000);
        QTRY_COMPARE_WITH_TIMEOUT(w.shownText(), QStringLiteral("third"), 1000);
        QTRY_VERIFY_WITH_TIMEOUT(w.bar()->isHidden(), 1000);
    }

    void queueOnAnEmptyBarShowsAtOnce() {
        Window w;
        MessageBar::show(w.inner, QStringLiteral("a"), 30ms);
        // Waits for a bar that exists but is hidden, which is another state than having no bar
        // yet.
        QTRY_VERIFY_WITH_TIMEOUT(w.bar()->isHidden(), 1000);
        MessageBar::show(w.inner, QStringLiteral("b"), 3000ms, MessageBar::Mode::queue);
        QCOMPARE(w.shownText(), QStringLiteral("b"));
        QCOMPARE(w.bar()->duration(), 3000ms);
    }

    void hideDropsEverything() {
        Window w;
        MessageBar::show(w.inner, QStringLiteral("a"));
        MessageBar::show(w.inner, QStringLiteral("b"), 4000ms, MessageBar::Mode::queue);
        MessageBar::hide(w.inner);
        QVERIFY(w.bar()->isHidden());
        QVERIFY(w.bar()->pending().isEmpty());
        // Gives the event loop time to bring up "b", should the hide have left it queued.
        QTest::qWait(30);
        QVERIFY(w.bar()->isHidden());
    }

    void textIsPlainAndClicksPassThrough() {
        Window w;
        w.inner->setGeometry(w.widget.rect());
        int clicks = 0;
        connect(w.inner, &QPushButton::clicked, [&] { ++clicks; });
        MessageBar::show(w.inner, QStringLiteral("<b>x</b>"));
        auto* label = w.bar()->findChild<QLabel*>(QStringLiteral("message-bar-text"));
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // The click goes to the native window, so Qt itself picks the widget under the point. Sent
        // to the button directly, it would count even if the bar caught real clicks.
        QTest::mouseClick(w.widget.windowHandle(), Qt::LeftButton, {},
                          w.bar()->geometry().center());
        QCOMPARE(clicks, 1);
    }

    void separateWindowsHaveSeparateBars() {
        Window a;
        Window b;
        MessageBar::show(a.inner, QStringLiteral("a"));
        QCOMPARE(b.bar(), nullptr);
        MessageBar::show(b.inner, QStringLiteral("b"));
        QCOMPARE(a.shownText(), QStringLiteral("a"));
        QCOMPARE(b.shownText(), QStringLiteral("b"));
        MessageBar::show(nullptr, QStringLiteral("nowhere"));  // ignored
    }
};

QTEST_MAIN(TestMessageBar)
#include "tst_messagebar.moc"
