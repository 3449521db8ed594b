/*
 * Tests the chat chart card as a user meets it: loading when first shown, waiting, failing,
 * retrying, changing its chart id, being destroyed midway and switching between canvas and table.
 * A fake loader answers per chart id and can hold an answer back, and manual time drives the
 * waits, so the order of events is set by the test. Child widgets are found by object name and
 * count only while visible. The later tests use the table and the painter on their own. In the
 * card tests the timer source and the loader are declared before the card, so they outlive it.
 */
#include "core/async/AsyncEvent.h"
#include "features/chat/presentation/ChartPainter.h"
#include "features/chat/presentation/ChartTable.h"
#include "features/chat/presentation/ChatChartView.h"
#include "support/ManualTimerSource.h"
#include "support/ViewProbe.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitSegmentedControl.h"
#include "ui/kit/KitSpinner.h"
#include "ui/widgets/SmoothScrollController.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace vorlane;

// Lets tableRows carry chart data in a test column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(vorlane::ChatChartData)

namespace {

// A complete bar chart in which only the title varies, so tests can tell by the title which answer
// is on display.
QString chartText(const QString& title) {
    return QStringLiteral(
               "{\"title\":{\"text\":\"%1\"},\"xAxis\":{\"data\":[\"a\",\"b\"]},"
               "\"series\":[{\"name\":\"s\",\"type\":\"bar\",\"data\":[1,2]}]}")
        .arg(title);
}

// A loader that records every call, answers per chart id ("" when it has nothing) and can hold
// the answers for an id until the test releases them.
struct FakeLoader {
    QStringList calls;
    QHash<QString, QString> answers;
    QHash<QString, std::shared_ptr<AsyncEvent>> gates;

    // Must be called before the request it should stop; a call already past this point is not
    // held.
    void hold(const QString& id) { gates.insert(id, AsyncEvent::create()); }
    void release(const QString& id) {
        // Taking the gate out also lets later calls for this id through at once. Without a gate
        // for the id, this only runs the event loop briefly.
        if (auto gate = gates.take(id)) gate->set();
        QTest::qWait(5);  // held calls resume on the event loop
    }

    ChatChartView::Loader loader() {
        return [this](QString id) -> QCoro::Task<QString> {
            // Recorded before any waiting, so a held request already counts as sent.
            calls << id;
            if (auto gate = gates.value(id)) co_await gate->wait();
            // The answer is looked up after the gate opens, so a test can still set or change it
            // while the request is held.
            co_return answers.value(id);
        };
    }
};

// Gives null for a widget that is absent, of another type or hidden, so a negated check accepts
// any of these. Visibility depends on the parents too, so the card must be shown first.
template <class W>
W* shown(QWidget& root, const char* name) {
    auto* w = root.findChild<W*>(QString::fromLatin1(name));
    return w && w->isVisible() ? w : nullptr;
}

ChatChartData table(QList<QString> categories, QList<ChatChartSeries> series) {
    return ChatChartData{QString(), std::move(categories), std::move(series)};
}

}  // namespace

class TestChatChartView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadsWhenFirstShown() {
        test::ManualTimerSource timers;
        FakeLoader fake;
        fake.answers[QStringLiteral("c1")] = chartText(QStringLiteral("销量"));
        ChatChartView card(QStringLiteral("c1"), fake.loader());
        QCOMPARE(card.objectName(), QStringLiteral("chat-chart-c1"));
        // Loading is reported before anything has been requested: the serial is still 0 and the
        // loader has no calls.
        QVERIFY(card.isLoading());
        QVERIFY(card.showChart());
        QCOMPARE(card.loadSerial(), quint64(0));
        QVERIFY(fake.calls.isEmpty());

        card.resize(680, 360);
        card.show();
        // With no gate set the answer arrives within show() itself, so the checks need no event
        // loop.
        QCOMPARE(fake.calls, QStringList{QStringLiteral("c1")});
        QVERIFY(!card.isLoading());
        QVERIFY(card.data());
        QCOMPARE(card.data()->title, QStringLiteral("销量"));
        QVERIFY(shown<ChartPainter>(card, "chat-chart-canvas"));
        // Canvas and card must hold the same data object, not just equal contents.
        QCOMPARE(shown<ChartPainter>(card, "chat-chart-canvas")->data(), card.data());
        QVERIFY(shown<KitSegmentedControl>(card, "chat-chart-switch"));
        QCOMPARE(card.findChild<QLabel*>(QStringLiteral("chat-chart-title"))->text(),
                 QStringLiteral("销量"));
        // The body is the card's width less the border and padding, 280 high.
        QWidget* body = card.findChild<QWidget*>(QStringLiteral("chat-chart-body"));
        QCOMPARE(body->size(), QSize(680 - 34, 280));
        QCOMPARE(card.findChild<ChartPainter*>()->size(), body->size());
    }

    void blankTitleAndNoData() {
        test::ManualTimerSource timers;
        FakeLoader fake;
        // Holding the answer keeps the card in its loading state long enough to be examined.
        fake.hold(QStringLiteral("c"));
        fake.answers[QStringLiteral("c")] = chartText(QStringLiteral("  "));
        ChatChartView card(QStringLiteral("c"), fake.loader());
        card.show();
        auto* title = card.findChild<QLabel*>(QStringLiteral("chat-chart-title"));
        // The default title stands both before the data arrives and afterwards, because a title of
        // spaces counts as none.
        QCOMPARE(title->text(), QStringLiteral("数据图表"));
        QVERIFY(shown<KitSpinner>(card, "chat-chart-spinner"));
        QVERIFY(!shown<KitSegmentedControl>(card, "chat-chart-switch"));
        fake.release(QStringLiteral("c"));
        QVERIFY(card.data());
        QCOMPARE(title->text(), QStringLiteral("数据图表"));
        QVERIFY(shown<KitSegmentedControl>(card, "chat-chart-switch"));
    }

    // Ten empty answers 2 s apart: the spinner for 18 s, then "图表暂未生成" and the retry
    // button, which starts ten new attempts.
    void neverArrivesThenRetry() {
        test::ManualTimerSource timers;
        FakeLoader fake;
        // Uses the card's default interval and number of attempts, which the times below depend
        // on.
        ChatChartView card(QStringLiteral("c1"), fake.loader());
        card.show();
        // Nine requests have gone out by now, the last at 16000 ms, and the ninth wait has 1 ms
        // left.
        timers.advance(17999);
        QCOMPARE(fake.calls.size(), 9);
        QVERIFY(card.isLoading());
        QVERIFY(shown<KitSpinner>(card, "chat-chart-spinner"));
        timers.advance(1);
        QCOMPARE(fake.calls.size(), 10);
        QVERIFY(!card.isLoading());
        QVERIFY(card.error());
        QVERIFY(shown<QLabel>(card, "chat-chart-empty"));
        QCOMPARE(shown<QLabel>(card, "chat-chart-empty")->text(), QStringLiteral("图表暂未生成"));
        auto* retry = shown<QAbstractButton>(card, "chat-chart-retry");
        QVERIFY(retry);
        QCOMPARE(retry->toolTip(), QStringLiteral("重新加载图表"));
        QVERIFY(!shown<KitSegmentedControl>(card, "chat-chart-switch"));

        // The chart becomes available before time moves on, so a card that still polled would find
        // it and show it.
        fake.answers[QStringLiteral("c1")] = chartText(QStringLiteral("后来"));
        timers.advance(60000);
        QCOMPARE(fake.calls.size(), 10);  // nothing polls on its own
        retry->click();
        // One more call is enough, because the first of the new attempts already gets the chart.
        QCOMPARE(fake.calls.size(), 11);
        QVERIFY(card.data());
        QVERIFY(!card.error());
        QVERIFY(shown<ChartPainter>(card, "chat-chart-canvas"));
    }

    // Every failure shows the same body; the error's own text is not shown.
    void failuresShowTheEmptyBody_data() {
        QTest::addColumn<QString>("answer");
        // The three rows cover valid JSON of the wrong kind, text that is not JSON, and a chart
        // without values.
        QTest::newRow("not an object") << QStringLiteral("[1,2]");
        QTest::newRow("not JSON") << QStringLiteral("{oops");
        QTest::newRow("no numbers") << QStringLiteral("{\"series\":[{\"data\":[]}]}");
    }
    void failuresShowTheEmptyBody() {
        QFETCH(QString, answer);
        test::ManualTimerSource timers;
        FakeLoader fake;
        fake.answers[QStringLiteral("c")] = answer;
        // Three attempts 1 ms apart need two waits, so advancing by 2 ms ends the poll.
        ChatChartView card(QStringLiteral("c"), fake.loader(), std::chrono::milliseconds(1), 3);
        card.show();
        timers.advance(2);
        QCOMPARE(fake.calls.size(), 3);
        QVERIFY(card.error());
        QVERIFY(!card.data());
        QVERIFY(shown<QLabel>(card, "chat-chart-empty"));
        const QList<QLabel*> labels = card.findChildren<QLabel*>();
        for (QLabel* label : labels) {
            // Hidden labels are passed over, since only what the user can see matters here.
            if (label->isVisible())
                QVERIFY(!label->text().contains(QStringLiteral("图表加载失败")));
        }
    }

    void sameIdKeepsEverything() {
        test::ManualTimerSource timers;
        FakeLoader fake;
        fake.answers[QStringLiteral("c1")] = chartText(QStringLiteral("A"));
        ChatChartView card(QStringLiteral("c1"), fake.loader());
        card.show();
        const auto data = card.data();
        const quint64 serial = card.loadSerial();
        // Attached after the first load, so that the widgets built for it are not counted.
        test::ViewProbe probe(&card);
        card.setChartId(QStringLiteral("c1"));
        // Gives work queued on the event loop a chance to run before the checks, so a delayed
        // rebuild would show up.
        QCoreApplication::processEvents();
        QCOMPARE(fake.calls.size(), 1);
        QCOMPARE(card.data(), data);
        QCOMPARE(card.loadSerial(), serial);
        QCOMPARE(probe.created(), 0);
    }

    // A new chart id while the first load still waits for its answer: only the second chart is
    // shown, whichever answer comes first, and the old poll asks nothing more.
    void replacedChartId_data() {
        QTest::addColumn<bool>("oldFirst");
        QTest::newRow("old answer first") << true;
        QTest::newRow("new answer first") << false;
    }
    void replacedChartId() {
        QFETCH(bool, oldFirst);
        test::ManualTimerSource timers;
        FakeLoader fake;
        const QString one = QStringLiteral("c1"), two = QStringLiteral("c2");
        fake.answers[two] = chartText(QStringLiteral("新"));
        // Both ids are held, so neither request is answered until the test chooses the order. The
        // first id has no answer text and will return an empty one, which would make a live poll
        // ask again.
        fake.hold(one);
        fake.hold(two);
        ChatChartView card(one, fake.loader());
        card.show();
        card.setChartId(two);
        QCOMPARE(card.objectName(), QStringLiteral("chat-chart-c2"));
        QVERIFY(card.isLoading());
        QCOMPARE(fake.calls, (QStringList{one, two}));
        if (oldFirst) {
            fake.release(one);
            // The end of the old request must not clear the loading state that now belongs to the
            // new one.
            QVERIFY(card.isLoading());
            fake.release(two);
        } else {
            fake.release(two);
            fake.release(one);
        }
        // Long enough for an old poll to repeat its request many times; the list of calls below
        // shows that it did not.
        timers.advance(60000);
        QVERIFY(card.data());
        QCOMPARE(card.data()->title, QStringLiteral("新"));
        QVERIFY(!card.error());
        QVERIFY(!card.isLoading());
        QCOMPARE(fake.calls, (QStringList{one, two}));
    }

    // The card goes away while it polls: nothing more is asked and nothing is touched.
    void destroyedWhilePolling_data() {
        QTest::addColumn<bool>("duringRequest");
        QTest::newRow("during a request") << true;
        QTest::newRow("during a wait") << false;
    }
    void destroyedWhilePolling() {
        QFETCH(bool, duringRequest);
        test::ManualTimerSource timers;
        FakeLoader fake;
        const QString id = QStringLiteral("c");
        if (duringRequest) fake.hold(id);
        auto card = std::make_unique<ChatChartView>(id, fake.loader());
        card->show();
        QCOMPARE(fake.calls.size(), 1);
        // A request in flight has no timer yet, whereas an empty answer has already started the
        // wait for the next attempt. This confirms that each row really is in the state it names.
        QCOMPARE(timers.pendingCount(), duringRequest ? 0 : 1);
        card.reset();
        // Set before the release, so the late answer is a usable chart that a surviving poll would
        // try to show.
        fake.answers[id] = chartText(QStringLiteral("晚"));
        // In the waiting case there is no gate, and this only lets the event loop run.
        fake.release(id);
        timers.advance(60000);
        QCOMPARE(fake.calls.size(), 1);
        // Destroying the card must also have removed the pending wait, not merely ignored its end.
        QCOMPARE(timers.pendingCount(), 0);
    }

    void switchBetweenChartAndTable() {
        test::ManualTimerSource timers;
        FakeLoader fake;
        fake.answers[QStringLiteral("c1")] = chartText(QStringLiteral("A"));
        fake.answers[QStringLiteral("c2")] = chartText(QStringLiteral("B"));
        ChatChartView card(QStringLiteral("c1"), fake.loader());
        card.resize(600, 360);
        card.show();
        auto* toggle = card.findChild<KitSegmentedControl*>(QStringLiteral("chat-chart-switch"));
        // Segment 1 is the canvas and is chosen at the start; segment 0 is the table.
        QCOMPARE(toggle->currentIndex(), 1);
        QCOMPARE(toggle->segment(0)->text(), QStringLiteral("数据分析"));
        QCOMPARE(toggle->segment(1)->text(), QStringLiteral("图表可视化"));

        toggle->segment(0)->click();
        QVERIFY(!card.showChart());
        auto* tableView = shown<ChartTable>(card, "chat-chart-table");
        QVERIFY(tableView);
        QCOMPARE(tableView->data(), card.data());
        QVERIFY(!shown<ChartPainter>(card, "chat-chart-canvas"));
        // Switching views uses the data already loaded and sends no request.
        QCOMPARE(fake.calls.size(), 1);

        // The choice survives a reload.
        card.setChartId(QStringLiteral("c2"));
        QCOMPARE(fake.calls.size(), 2);
        QCOMPARE(card.data()->title, QStringLiteral("B"));
        // The new chart opens in the table, because the choice belongs to the card and not to the
        // loaded data.
        QVERIFY(!card.showChart());
        QCOMPARE(toggle->currentIndex(), 0);
        QCOMPARE(shown<ChartTable>(card, "chat-chart-table")->data(), card.data());

        toggle->segment(1)->click();
        QVERIFY(card.showChart());
        QVERIFY(shown<ChartPainter>(card, "chat-chart-canvas"));
        QCOMPARE(fake.calls.size(), 2);
    }

    void tableRows_data() {
        QTest::addColumn<ChatChartData>("data");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QList<QStringList>>("rows");
        const QString s = QStringLiteral("销量");
        QTest::newRow("a short series ends in -")
            << table({QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")},
                     {{s, QStringLiteral("bar"), {3, 2.5}}})
            << QStringList{QStringLiteral("维度"), s}
            << QList<QStringList>{{QStringLiteral("一"), QStringLiteral("3")},
                                  {QStringLiteral("二"), QStringLiteral("2.5")},
                                  {QStringLiteral("三"), QStringLiteral("-")}};
        // Values are rounded to two decimals and trailing zeros are dropped: 2.456 becomes 2.46,
        // and 0.999 becomes 1.
        QTest::newRow("rows numbered without categories")
            << table({}, {{s, QStringLiteral("line"), {1, 2.456, -3, 0.999}}})
            << QStringList{QStringLiteral("维度"), s}
            << QList<QStringList>{{QStringLiteral("1"), QStringLiteral("1")},
                                  {QStringLiteral("2"), QStringLiteral("2.46")},
                                  {QStringLiteral("3"), QStringLiteral("-3")},
                                  {QStringLiteral("4"), QStringLiteral("1")}};
        // The longest column sets the number of rows. The second value has no category, so its row
        // is headed by its position, 2.
        QTest::newRow("empty names are headed 数值; an empty series is all -")
            << table({QStringLiteral("a")}, {{QString(), QStringLiteral("bar"), {1, 2}},
                                             {QString(), QStringLiteral("bar"), {}}})
            << QStringList{QStringLiteral("维度"), QStringLiteral("数值"), QStringLiteral("数值")}
            << QList<QStringList>{{QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("-")},
                                  {QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("-")}};
        // A category without any series still gets a row, holding only its name.
        QTest::newRow("no series")
            << table({QStringLiteral("a")}, {}) << QStringList{QStringLiteral("维度")}
            << QList<QStringList>{{QStringLiteral("a")}};
    }
    void tableRows() {
        QFETCH(ChatChartData, data);
        QFETCH(QStringList, headers);
        QFETCH(QList<QStringList>, rows);
        // Both functions are called on the class, so no widget is built for these rows.
        QCOMPARE(ChartTable::headers(data), headers);
        QCOMPARE(ChartTable::rows(data), rows);
    }

    // A wide, long table scrolls both ways, each axis with its own smooth position.
    void tableScrollsBothWays() {
        ChatChartData d;
        // Forty rows and twelve series make the grid larger than the 400 by 280 widget in both
        // directions.
        for (int i = 0; i < 40; ++i) d.categories << QStringLiteral("类别 %1").arg(i);
        for (int s = 0; s < 12; ++s)
            d.series << ChatChartSeries{QStringLiteral("系列名称 %1").arg(s), QStringLiteral("bar"),
                                        QList<double>(40, 1234.5)};
        ChartTable tableView(std::make_shared<const ChatChartData>(d));
        tableView.resize(400, 280);
        tableView.show();
        QCoreApplication::processEvents();
        SmoothSingleChildScrollView* vertical = tableView.verticalView();
        SmoothSingleChildScrollView* horizontal = tableView.horizontalView();
        QVERIFY(vertical->verticalScrollBar()->maximum() > 0);
        QVERIFY(horizontal->horizontalScrollBar()->maximum() > 0);
        QVERIFY(SmoothScrollPosition::of(vertical, Qt::Vertical));
        QVERIFY(SmoothScrollPosition::of(horizontal, Qt::Horizontal));
        // The horizontal view holds the whole table height (no scrolling of its own there).
        QVERIFY(horizontal->height() >= tableView.grid()->height());
        // A header of 40 and forty rows of 36 give 1480.
        QCOMPARE(tableView.grid()->height(), 40 + 36 * 40);
    }

    // The canvas repaints for another data object or other colours, not for the same ones.
    void painterRepaintsOnlyOnChange() {
        ChartPainter painter;
        painter.resize(400, 280);
        auto data = std::make_shared<const ChatChartData>(
            ChatChartData::parse(chartText(QStringLiteral("A"))));
        painter.setData(data);
        painter.show();
        // The first paints belong to showing the window. They must be over before the probe starts
        // counting, or they would be taken for repaints.
        QVERIFY(QTest::qWaitForWindowExposed(&painter));
        QTest::qWait(20);
        test::ViewProbe probe(&painter);
        // Repaints are carried out later by the event loop, so the count is read only after a
        // short wait. The reset keeps paints from one step out of the next.
        const auto paintsAfter = [&](auto change) {
            probe.reset();
            change();
            QTest::qWait(20);
            return probe.paints();
        };
        QCOMPARE(paintsAfter([&] { painter.setData(data); }), 0);
        QCOMPARE(paintsAfter([&] { painter.setColors(painter.textColor(), painter.gridColor()); }),
                 0);
        // The copy has equal contents but is another object. Data is therefore compared by
        // identity, and a caller that wants no repaint must pass the same pointer.
        QVERIFY(paintsAfter(
                    [&] { painter.setData(std::make_shared<const ChatChartData>(*data)); }) > 0);
        QVERIFY(paintsAfter([&] { painter.setColors(Qt::red, painter.gridColor()); }) > 0);
        // The text colour is already red from the step before, so here the grid colour alone has
        // to cause the repaint.
        QVERIFY(paintsAfter([&] { painter.setColors(Qt::red, Qt::blue); }) > 0);
    }
};

// Widgets need a full application object, unlike a test that only computes values.
QTEST_MAIN(TestChatChartView)
#include "tst_chatchartview.moc"
