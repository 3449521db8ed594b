/*
 * Checks how a collapsible panel with a 38 px heading animates between open and closed and how its
 * height follows its body. Host puts the panel in a window and flips its state from the toggle
 * callback, while the tests click, press keys or call setExpanded and then step the manual clock
 * through the 200 ms transition. Heights are read through panelHeight, which lets pending layout
 * work finish first.
 */
#include "app/shell/sidebar/SidebarGroupPanel.h"
#include "ui/animation/Simulation.h"

#include "support/ManualFrameClock.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

using namespace vorlane;

namespace {

// A body of rows of 44 px.
QWidget* bodyOf(int rows) {
    // No margins and no spacing, so the body is exactly 44 px per row: three rows give 132.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (int i = 0; i < rows; ++i) {
        auto* row = new QWidget(body);
        row->setFixedHeight(44);
        column->addWidget(row);
    }
    return body;
}

// Expected midway values come from the curve itself, so the tests hold whatever its shape is.
double workspace(double t) { return workspaceCurve().valueForProgress(t); }

// The toggle callback keeps a pointer to this object, so a Host has to stay where it was built.
// The layout makes the panel a child of the window, which deletes it.
struct Host {
    explicit Host(int rows = 3) {
        window.resize(300, 600);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        panel = new SidebarGroupPanel(QStringLiteral("assets/images/original/agent_n.png"),
                                      QStringLiteral("VorlaneAI军师"), bodyOf(rows));
        column->addWidget(panel);
        // Takes up the spare height of the 600 px window; the panel would otherwise be stretched
        // and its height would say nothing about its content.
        column->addStretch(1);
        panel->setOnToggle([this] {
            ++toggles;
            panel->setExpanded(!panel->isExpanded());
        });
    }
    // Separate from the constructor so that a test can set the state before the panel is first
    // shown.
    void show() {
        window.show();
        QApplication::processEvents();
    }
    int panelHeight() {
        // The new height travels up one layout per event-loop turn.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        return panel->height();
    }
    QWidget window;
    SidebarGroupPanel* panel;
    int toggles = 0;
};

}  // namespace

class TestSidebarGroupPanel : public QObject {
    Q_OBJECT

    test::ManualFrameClock m_clock;

private Q_SLOTS:
    void collapsingTurnsTheArrowAndClosesTheBody() {
        Host h;
        h.show();
        QCOMPARE(h.panel->header()->height(), 38);
        QCOMPARE(h.panelHeight(), 38 + 3 * 44);
        QCOMPARE(h.panel->header()->arrowTurn(), 0.0);

        // A tap anywhere on the heading toggles.
        QTest::mouseClick(h.panel->header(), Qt::LeftButton, {}, QPoint(40, 19));
        QCOMPARE(h.toggles, 1);
        QVERIFY(!h.panel->isExpanded());
        // The click changed the state but no time has passed, so the height is still 38 + 132 =
        // 170.
        QCOMPARE(h.panelHeight(), 38 + 3 * 44);
        m_clock.advance(100);
        // The arrow goes from 0 to half a turn while the open fraction goes from 1 to 0. If the
        // curve gave 0.8 here, the arrow would stand at 0.4, the fraction at 0.2, and the height
        // at 38 + 26 = 64.
        const double half = workspace(0.5);
        QVERIFY(qAbs(h.panel->header()->arrowTurn() - 0.5 * half) < 1e-9);
        QVERIFY(qAbs(h.panel->openFraction() - (1 - half)) < 1e-9);
        QCOMPARE(h.panelHeight(), 38 + int(std::lround(3 * 44 * (1 - half))));
        m_clock.advance(100);
        QCOMPARE(h.panel->header()->arrowTurn(), 0.5);
        QCOMPARE(h.panelHeight(), 38);
        QVERIFY(!h.panel->body()->isVisible());

        // Opened again with the keyboard, half-way reversed midway.
        h.panel->header()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(h.panel->header(), Qt::Key_Space);
        QCOMPARE(h.toggles, 2);
        m_clock.advance(100);
        QVERIFY(h.panel->body()->isVisible());
        // Only bounds are checked here: strictly between closed (38) and open (170) shows that the
        // opening is animated too.
        QVERIFY(h.panelHeight() > 38 && h.panelHeight() < 38 + 3 * 44);
        m_clock.advance(100);
        QCOMPARE(h.panel->header()->arrowTurn(), 0.0);
        QCOMPARE(h.panelHeight(), 38 + 3 * 44);
    }

    // Covers two cases without a transition: a state set before the first show, and a change while
    // motion is disabled. The clock is never advanced.
    void theFirstStateAndNoMotionApplyAtOnce() {
        Host h;
        h.panel->setExpanded(false);
        h.show();
        QCOMPARE(h.panel->header()->arrowTurn(), 0.5);
        QCOMPARE(h.panelHeight(), 38);
        QVERIFY(!m_clock.running());

        // Created only now, so the first half runs with motion allowed and shows that the jump
        // there comes from the panel not having been shown yet.
        test::FakeMotionPreference motion;
        motion.disabled = true;
        h.panel->setExpanded(true);
        QCOMPARE(h.panel->header()->arrowTurn(), 0.0);
        QCOMPARE(h.panelHeight(), 38 + 3 * 44);
    }

    // Adds a third row to an open panel without telling the panel: the height must go from 126 to
    // 170 through layout alone, with no clock step.
    void anOpenBodyFollowsItsContent() {
        Host h(2);
        h.show();
        QCOMPARE(h.panelHeight(), 38 + 2 * 44);
        auto* row = new QWidget(h.panel->body());
        row->setFixedHeight(44);
        static_cast<QVBoxLayout*>(h.panel->body()->layout())->addWidget(row);
        QApplication::processEvents();
        QCOMPARE(h.panelHeight(), 38 + 3 * 44);
        QCOMPARE(h.panel->body()->height(), 3 * 44);
    }
};

QTEST_MAIN(TestSidebarGroupPanel)
#include "tst_sidebargrouppanel.moc"
