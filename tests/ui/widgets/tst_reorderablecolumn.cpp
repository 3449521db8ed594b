#include "ui/widgets/ReorderableColumn.h"

#include "support/ViewProbe.h"
#include "ui/widgets/KeyedColumn.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <optional>

using namespace vorlane;

namespace {

constexpr int kRowHeight = 44;

// A row that is a button (a tap on it counts) with a small handle at its start.
class Row : public QPushButton {
public:
    explicit Row(int n) {
        setObjectName(QStringLiteral("row-%1").arg(n));
        setFixedHeight(kRowHeight);
        handle = new QWidget(this);
        handle->setObjectName(QStringLiteral("handle-%1").arg(n));
        handle->setGeometry(4, 12, 20, 20);
        connect(this, &QPushButton::clicked, this, [this] { ++taps; });
    }
    QWidget* handle;
    int taps = 0;
};

// Records the presses that reach it, as a scroll area's viewport would.
class Ground : public QWidget {
protected:
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        event->accept();
    }

public:
    int presses = 0;
};

void send(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

struct Scene {
    explicit Scene(int count = 4) {
        ground.resize(300, 400);
        column = new ReorderableColumn(&ground);
        column->move(0, 10);
        QList<QWidget*> list;
        for (int i = 0; i < count; ++i) {
            auto* row = new Row(i);
            rows << row;
            list << row;
        }
        column->setRows(list);
        for (int i = 0; i < count; ++i) column->setHandle(rows[i], rows[i]->handle, i);
        column->setOnReorder([this](int from, int to) { reorders << qMakePair(from, to); });
        column->resize(300, column->sizeHint().height());
        ground.show();
        exposed = QTest::qWaitForWindowExposed(&ground);
    }
    // A press on `from`'s handle, moves down by dy (in steps, as a pointer does), a release.
    void drag(int from, int dy) {
        QWidget* handle = rows[from]->handle;
        const QPoint start(10, 10);
        send(handle, QEvent::MouseButtonPress, start, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step)
            send(handle, QEvent::MouseMove, start + QPoint(0, dy * step / 4), Qt::LeftButton);
        send(handle, QEvent::MouseButtonRelease, start + QPoint(0, dy), Qt::NoButton);
    }

    Ground ground;
    ReorderableColumn* column;
    QList<Row*> rows;
    QList<QPair<int, int>> reorders;
    bool exposed = false;
};

// One row of a keyed column: its id, its drag index (none: fixed) and its label.
struct Line {
    QString id;
    std::optional<int> dragIndex;
    QString label;
    bool operator==(const Line&) const = default;
};

// Rows that drag at their place in the list, one of them fixed where `fixed` says.
QList<Line> lines(const QStringList& ids, const QString& fixed = {}) {
    QList<Line> out;
    for (int i = 0; i < ids.size(); ++i)
        out.append(
            {ids.at(i), ids.at(i) == fixed ? std::nullopt : std::optional<int>(i), ids.at(i)});
    return out;
}

// A keyed column: a Row per id whose handle index is the one its last update gave it.
struct KeyedScene {
    KeyedScene() {
        ground.resize(300, 400);
        column->setOnReorder([this](int from, int to) { reorders << qMakePair(from, to); });
    }
    void set(const QList<Line>& items) {
        rows.setItems(items);
        column->resize(300, column->sizeHint().height());
        QApplication::processEvents();
    }
    Row* row(const char* id) const { return rows.row(QString::fromUtf8(id)); }
    void drag(const char* id, int dy) {
        QWidget* handle = row(id)->handle;
        const QPoint start(10, 10);
        send(handle, QEvent::MouseButtonPress, start, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step)
            send(handle, QEvent::MouseMove, start + QPoint(0, dy * step / 4), Qt::LeftButton);
        send(handle, QEvent::MouseButtonRelease, start + QPoint(0, dy), Qt::NoButton);
    }

    Ground ground;
    ReorderableColumn* column = new ReorderableColumn(&ground);
    int created = 0;
    QStringList updated;
    QList<QPair<int, int>> reorders;
    KeyedColumn<Line, Row> rows{
        column,
        {[](const Line& line) { return line.id; },
         [this](const Line&) { return new Row(created++); },
         [this](Row* row, const Line& line) {
             updated << line.id;
             row->setText(line.label);
             row->setProperty("dragIndex", line.dragIndex.value_or(-1));
         },
         [](Row* row) {
             const int index = row->property("dragIndex").toInt();
             return KeyedColumn<Line, Row>::Handle{index >= 0 ? row->handle : nullptr, index};
         },
         {}}};
};

}  // namespace

class TestReorderableColumn : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dropIndexes_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("dy");
        QTest::addColumn<int>("expectedFrom");  // -1: nothing reported
        QTest::addColumn<int>("expectedTo");
        QTest::newRow("row 0 below row 2") << 0 << 100 << 0 << 3;
        QTest::newRow("row 0 below everything") << 0 << 300 << 0 << 4;
        QTest::newRow("row 3 to the top") << 3 << -150 << 3 << 0;
        QTest::newRow("row 2 up by one") << 2 << -50 << 2 << 1;
        QTest::newRow("row 1 down by one") << 1 << 50 << 1 << 3;
        QTest::newRow("row 1 down by a little stays") << 1 << 15 << -1 << -1;
        QTest::newRow("row 3 further down stays") << 3 << 200 << -1 << -1;
    }
    void dropIndexes() {
        QFETCH(int, from);
        QFETCH(int, dy);
        QFETCH(int, expectedFrom);
        QFETCH(int, expectedTo);
        Scene s;
        QVERIFY(s.exposed);
        s.drag(from, dy);
        if (expectedFrom < 0) {
            QVERIFY(s.reorders.isEmpty());
        } else {
            QCOMPARE(s.reorders.size(), 1);
            QCOMPARE(s.reorders.first(), qMakePair(expectedFrom, expectedTo));
        }
        QVERIFY(!s.column->isDragging());
        // Nothing moved on screen, and the drag was not a tap on the row.
        for (int i = 0; i < s.rows.size(); ++i) QCOMPARE(s.rows[i]->y(), i * kRowHeight);
        QCOMPARE(s.rows[from]->taps, 0);
    }

    void whileDraggingTheDropPlaceFollowsThePointer() {
        Scene s;
        QWidget* handle = s.rows[0]->handle;
        send(handle, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
        // Within the drag distance nothing starts.
        send(handle, QEvent::MouseMove, QPoint(10, 12), Qt::LeftButton);
        QVERIFY(!s.column->isDragging());
        send(handle, QEvent::MouseMove, QPoint(10, 60), Qt::LeftButton);
        QVERIFY(s.column->isDragging());
        QCOMPARE(s.column->dropIndex(), 2);
        // The other rows make way: a gap as high as the row opens where it would land.
        QCOMPARE(s.rows[1]->y(), 0);
        QCOMPARE(s.rows[2]->y(), 2 * kRowHeight);
        QCOMPARE(s.rows[3]->y(), 3 * kRowHeight);
        send(handle, QEvent::MouseMove, QPoint(10, 150), Qt::LeftButton);
        QCOMPARE(s.column->dropIndex(), 4);
        QCOMPARE(s.rows[2]->y(), kRowHeight);
        QCOMPARE(s.rows[3]->y(), 2 * kRowHeight);
        // Rows replaced while dragging, the dragged one among them: the drag goes on.
        s.column->setRows(QList<QWidget*>{s.rows[0], s.rows[1], s.rows[2], s.rows[3]});
        QVERIFY(s.column->isDragging());
        send(handle, QEvent::MouseButtonRelease, QPoint(10, 150), Qt::NoButton);
        QCOMPARE(s.reorders, (QList<QPair<int, int>>{{0, 4}}));
    }

    void pressesOnHandlesStayInTheColumn() {
        Scene s;
        // A tap on the handle is a tap on the row, and the press does not reach the ground.
        send(s.rows[1]->handle, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
        send(s.rows[1]->handle, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::NoButton);
        QCOMPARE(s.rows[1]->taps, 1);
        QCOMPARE(s.ground.presses, 0);

        // A fixed row: its handle-like widget starts nothing.
        s.column->clearHandle(s.rows[2]);
        QVERIFY(!s.column->handle(s.rows[2]));
        s.drag(2, -100);
        QVERIFY(s.reorders.isEmpty());

        // A plain row (not a button) with a handle: the column takes the press itself; a press
        // elsewhere on it goes on to the ground.
        auto* plain = new QWidget;
        plain->setFixedHeight(kRowHeight);
        auto* handle = new QWidget(plain);
        handle->setGeometry(4, 12, 20, 20);
        QList<QWidget*> list{s.rows[0], s.rows[1], s.rows[2], s.rows[3], plain};
        s.column->setRows(list);
        s.column->setHandle(plain, handle, 4);
        s.column->resize(300, s.column->sizeHint().height());
        send(handle, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
        send(handle, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::NoButton);
        QCOMPARE(s.ground.presses, 0);
        send(plain, QEvent::MouseButtonPress, QPoint(150, 20), Qt::LeftButton);
        send(plain, QEvent::MouseButtonRelease, QPoint(150, 20), Qt::NoButton);
        QCOMPARE(s.ground.presses, 1);
    }

    void rowsAreReusedInPlace() {
        Scene s;
        test::ViewProbe probe(s.column);
        QPointer<QWidget> dropped = s.rows[1];
        s.column->setRows(QList<QWidget*>{s.rows[3], s.rows[0], s.rows[2]});
        QCOMPARE(probe.created(), 0);
        QCOMPARE(s.column->rows(), (QList<QWidget*>{s.rows[3], s.rows[0], s.rows[2]}));
        s.column->resize(300, s.column->sizeHint().height());
        QCOMPARE(s.column->height(), 3 * kRowHeight);
        QApplication::processEvents();
        QCOMPARE(s.rows[3]->y(), 0);
        QCOMPARE(s.rows[0]->y(), kRowHeight);
        QCOMPARE(s.rows[2]->y(), 2 * kRowHeight);
        // The row left out is hidden, not deleted, and has no handle any more.
        QVERIFY(dropped);
        QVERIFY(dropped->isHidden());
        QVERIFY(!s.column->handle(dropped));
        // Back in: shown again, where it is put.
        s.column->setRows(QList<QWidget*>{s.rows[1], s.rows[3], s.rows[0], s.rows[2]});
        QVERIFY(!s.rows[1]->isHidden());
        QCOMPARE(probe.created(), 0);
        delete s.rows[2];
        QCOMPARE(s.column->rows().size(), 3);
    }

    // Reorders and removals keep each kept row's widget and give its handle its new index.
    void keyedColumnKeepsRowsAndHandleIndexes() {
        KeyedScene s;
        s.set(lines({"a", "b", "c", "d"}));
        s.ground.show();
        s.ground.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.ground));
        Row* a = s.row("a");
        Row* c = s.row("c");
        Row* d = s.row("d");
        QPointer<Row> b = s.row("b");
        a->setFocus();
        s.updated.clear();

        s.set(lines({"d", "a", "c"}));
        QCOMPARE(s.created, 4);
        QCOMPARE(s.rows.keys(), (QStringList{"d", "a", "c"}));
        QCOMPARE(s.column->rows(), (QList<QWidget*>{d, a, c}));
        QCOMPARE(s.row("a"), a);
        // Only the rows whose place (and so drag index) changed were updated.
        QCOMPARE(s.updated, (QStringList{"d", "a"}));
        QVERIFY(a->hasFocus());
        QVERIFY(!s.column->handle(b));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!b);
        QCOMPARE(d->y(), 0);
        QCOMPARE(c->y(), 2 * kRowHeight);

        // The handles report the new indexes.
        s.drag("d", 100);
        QCOMPARE(s.reorders, (QList<QPair<int, int>>{{0, 3}}));
        s.drag("c", -100);
        QCOMPARE(s.reorders.last(), qMakePair(2, 0));

        // A row made fixed loses its handle; the same items again update nothing.
        s.updated.clear();
        s.set(lines({"d", "a", "c"}, QStringLiteral("c")));
        QCOMPARE(s.updated, QStringList{"c"});
        QVERIFY(!s.column->handle(c));
        QCOMPARE(s.column->handle(a), a->handle);
        s.updated.clear();
        s.set(lines({"d", "a", "c"}, QStringLiteral("c")));
        QVERIFY(s.updated.isEmpty());
        QCOMPARE(s.created, 4);
    }

    // An update of other rows while a row is dragged leaves the drag going.
    void keyedColumnKeepsADragAcrossUpdates() {
        KeyedScene s;
        s.set(lines({"a", "b", "c"}));
        s.ground.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s.ground));
        QWidget* handle = s.row("a")->handle;
        send(handle, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
        send(handle, QEvent::MouseMove, QPoint(10, 60), Qt::LeftButton);
        QVERIFY(s.column->isDragging());
        QList<Line> next = lines({"a", "b", "c"});
        next[2].label = QStringLiteral("renamed");
        s.rows.setItems(next);
        QVERIFY(s.column->isDragging());
        QCOMPARE(s.row("c")->text(), QStringLiteral("renamed"));
        send(handle, QEvent::MouseMove, QPoint(10, 150), Qt::LeftButton);
        send(handle, QEvent::MouseButtonRelease, QPoint(10, 150), Qt::NoButton);
        QCOMPARE(s.reorders, (QList<QPair<int, int>>{{0, 3}}));
        QCOMPARE(s.created, 3);
    }
};

QTEST_MAIN(TestReorderableColumn)
#include "tst_reorderablecolumn.moc"
