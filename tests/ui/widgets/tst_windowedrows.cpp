#include "ui/widgets/WindowedRows.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace vorlane;

namespace {

struct Item {
    QString id;
    QString text;
    bool operator==(const Item&) const = default;
};

QList<Item> numbered(int n) {
    QList<Item> out;
    for (int i = 0; i < n; ++i) out.append({QStringLiteral("k%1").arg(i), QStringLiteral("t")});
    return out;
}

constexpr int kRow = 20;
constexpr int kGap = 4;
constexpr int kPitch = kRow + kGap;

// A scroll area over windowed rows of line edits (so that focus can be checked), counting what
// the hooks are asked for.
class Host : public QAbstractScrollArea {
public:
    explicit Host(int before) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        WindowedRows<Item, QLineEdit>::Hooks hooks;
        hooks.key = [](const Item& i) { return i.id; };
        hooks.make = [this](QWidget* viewport) {
            ++made;
            return new QLineEdit(viewport);
        };
        hooks.update = [this](QLineEdit* row, const Item& i) {
            ++updates;
            row->setObjectName(i.id);
            row->setText(i.text);
        };
        hooks.park = [this](QLineEdit* row) {
            ++parked;
            QVERIFY(row->isHidden());
            row->setObjectName(QString());
        };
        rows = std::make_unique<WindowedRows<Item, QLineEdit>>(this, std::move(hooks), kRow, kGap,
                                                               before);
        resize(200, 10 * kPitch);
    }

    void scrollTo(int y) {
        verticalScrollBar()->setValue(y);
        QCoreApplication::processEvents();
    }
    // The indexes of the items that have a row, in order.
    QList<int> built() const {
        QList<int> out;
        for (int i = 0; i < rows->count(); ++i) {
            if (rows->row(rows->items().at(i).id)) out << i;
        }
        return out;
    }

    std::unique_ptr<WindowedRows<Item, QLineEdit>> rows;
    int made = 0;
    int updates = 0;
    int parked = 0;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QAbstractScrollArea::resizeEvent(event);
        rows->sync();
    }
    void scrollContentsBy(int, int) override { rows->place(); }
};

}  // namespace

class TestWindowedRows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows stand `before` below the top, one pitch apart, at the viewport's width; only the items
    // in view and one pitch above and below have one.
    void placement_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("count");
        QTest::newRow("top") << 0 << 0 << 100;
        QTest::newRow("top, space before") << 18 << 0 << 100;
        QTest::newRow("between rows") << 18 << 10 * kPitch + 7 << 100;
        QTest::newRow("on a row's edge") << 0 << 40 * kPitch << 100;
        QTest::newRow("end") << 18 << 1000000 << 100;
        QTest::newRow("shorter than the view") << 18 << 0 << 3;
    }
    void placement() {
        QFETCH(int, before);
        QFETCH(int, offset);
        QFETCH(int, count);
        Host host(before);
        host.show();
        host.rows->setItems(numbered(count));
        const int h = host.viewport()->height();
        const int content = before + count * kPitch - kGap;
        QCOMPARE(host.rows->contentHeight(), content);
        QCOMPARE(host.verticalScrollBar()->maximum(), std::max(0, content - h));
        host.scrollTo(offset);
        const int top = host.verticalScrollBar()->value();

        // Each item spans its row and the gap after it.
        QList<int> wanted;
        QList<int> inView;
        QList<int> spansInView;
        for (int i = 0; i < count; ++i) {
            const int y = before + i * kPitch - top;
            if (y + kPitch > -kPitch && y < h + kPitch) wanted << i;
            if (y + kRow > 0 && y < h) inView << i;
            if (y + kPitch > 0 && y < h) spansInView << i;
        }
        QCOMPARE(host.built(), wanted);
        QStringList keys;
        for (int i : inView) keys << host.rows->items().at(i).id;
        QCOMPARE(host.rows->visibleKeys(), keys);
        QCOMPARE(host.rows->indexesInView(),
                 std::make_pair(spansInView.first(), spansInView.last()));
        for (int i : wanted) {
            QLineEdit* row = host.rows->row(host.rows->items().at(i).id);
            QCOMPARE(row->geometry(),
                     QRect(0, before + i * kPitch - top, host.viewport()->width(), kRow));
            QVERIFY(row->isVisible());
            QCOMPARE(row->objectName(), host.rows->items().at(i).id);
        }
    }

    // Once the pool holds what a window needs, scrolling makes no widget; a row put aside is
    // parked, and the widgets alive stay as many.
    void scrollingReusesThePool() {
        Host host(18);
        host.show();
        host.rows->setItems(numbered(2000));
        host.scrollTo(5 * kPitch);
        const int made = host.made;
        const int widgets = host.rows->rowWidgets();
        QVERIFY2(made <= 10 + 3, qPrintable(QString::number(made)));
        for (int y = 0; y < 1500 * kPitch; y += 7 * kPitch + 3) host.scrollTo(y);
        QCOMPARE(host.made, made);
        QCOMPARE(host.rows->rowWidgets(), widgets);
        QVERIFY(host.parked > 0);
        // Each built row shows its own item.
        for (int i : host.built()) {
            const QString id = host.rows->items().at(i).id;
            QCOMPARE(host.rows->row(id)->objectName(), id);
        }
    }

    // One item changed in place updates its row only, and a row only when its item changed.
    void oneItemChanged() {
        Host host(0);
        host.show();
        host.rows->setItems(numbered(100));
        const int updates = host.updates;
        QLineEdit* first = host.rows->row(QStringLiteral("k0"));
        QVERIFY(host.rows->setItem({QStringLiteral("k1"), QStringLiteral("new")}));
        QCOMPARE(host.updates, updates + 1);
        QCOMPARE(host.rows->row(QStringLiteral("k1"))->text(), QStringLiteral("new"));
        // The same list again updates nothing.
        QList<Item> items = host.rows->items();
        host.rows->setItems(items);
        QCOMPARE(host.updates, updates + 1);
        QCOMPARE(host.rows->row(QStringLiteral("k0")), first);
        // An item without a row is kept and shows once it comes into view.
        QVERIFY(host.rows->setItem({QStringLiteral("k90"), QStringLiteral("far")}));
        QCOMPARE(host.updates, updates + 1);
        QCOMPARE(host.rows->item(QStringLiteral("k90"))->text, QStringLiteral("far"));
        host.scrollTo(88 * kPitch);
        QCOMPARE(host.rows->row(QStringLiteral("k90"))->text(), QStringLiteral("far"));
        QVERIFY(!host.rows->setItem({QStringLiteral("none"), QStringLiteral("x")}));
        QVERIFY(!host.rows->item(QStringLiteral("none")));
    }

    // A row that holds the focus as it leaves the window gives it to the area.
    void focusGoesToTheAreaWithItsRow() {
        QWidget window;
        auto* other = new QLineEdit(&window);
        auto* host = new Host(0);
        host->setParent(&window);
        host->move(0, 30);
        window.resize(200, 30 + 10 * kPitch);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        host->rows->setItems(numbered(200));
        QLineEdit* row = host->rows->row(QStringLiteral("k2"));
        row->setFocus();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(row));
        host->scrollTo(100 * kPitch);
        QVERIFY(!host->rows->row(QStringLiteral("k2")));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(host));
        QVERIFY(!other->hasFocus());
    }
};

QTEST_MAIN(TestWindowedRows)
#include "tst_windowedrows.moc"
