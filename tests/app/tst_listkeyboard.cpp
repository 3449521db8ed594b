// The windowed lists walked with the keyboard alone, with far more rows than their window
// shows: Tab reaches every row (each scrolled into view as it gets the focus) and then leaves
// the list, arrow keys move between rows, Page Down a page of rows.
#include "features/downloads/presentation/DownloadList.h"
#include "features/memory/presentation/MemoryList.h"
#include "ui/kit/KitButton.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace vorlane;

namespace {

// Shared by the data builders, the focus lookups and the key press limits, so they stay in step
// when it changes.
constexpr int kRows = 40;

// A window with a button, the list and a button, 320 px high: a few rows show at once.
struct ListWindow {
    QWidget window;
    KitButton* before = nullptr;
    KitButton* after = nullptr;
    QAbstractScrollArea* list = nullptr;

    // Takes a list made without a parent and hands it to the window, which then deletes it.
    // Reparenting puts the list at the end of the window's focus chain, so doing it between the
    // creation of the two buttons gives the Tab order before, list, after.
    explicit ListWindow(QAbstractScrollArea* made) : list(made) {
        auto* column = new QVBoxLayout(&window);
        before = new KitButton(KitButton::Variant::text, QStringLiteral("前"), &window);
        column->addWidget(before);
        list->setParent(&window);
        column->addWidget(list, 1);
        after = new KitButton(KitButton::Variant::text, QStringLiteral("后"), &window);
        column->addWidget(after);
        window.resize(420, 320);
        window.show();
        QApplication::setActiveWindow(&window);
        // QApplication::focusWidget() is null while no window of the application is active, and
        // the tests send their keys to that widget.
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
};

QList<DownloadTileState> downloads() {
    QList<DownloadTileState> out;
    for (int i = 0; i < kRows; ++i) {
        DownloadTileState s;
        s.item.id = QString::number(i);
        s.item.title = QStringLiteral("文件 %1").arg(i);
        s.item.category = QStringLiteral("图片");
        s.item.url = QStringLiteral("https://files.example/%1.png").arg(i);
        s.item.fileName = QStringLiteral("%1.png").arg(i);
        out << s;
    }
    return out;
}

QList<MemoryEntryDto> memories() {
    QList<MemoryEntryDto> out;
    for (int i = 0; i < kRows; ++i) {
        MemoryEntryDto e;
        e.id = QStringLiteral("m%1").arg(i);
        e.content = QStringLiteral("记忆 %1").arg(i);
        e.createTime = QStringLiteral("2026-12-01 10:00:00");
        out << e;
    }
    return out;
}

// The list row that holds the focus, by its index in the list; -1 outside it.
using RowOfFocus = std::function<int()>;

// The whole rectangle must lie inside the viewport, so a control clipped by a single pixel fails.
bool wholeInView(QAbstractScrollArea* list, QWidget* w) {
    const QRect at(w->mapTo(list->viewport(), QPoint(0, 0)), w->size());
    return list->viewport()->rect().contains(at);
}

}  // namespace

class ListKeyboardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tabReachesEveryRowThenLeaves_data();
    void tabReachesEveryRowThenLeaves();
    void arrowsAndPagesMoveBetweenRows_data();
    void arrowsAndPagesMoveBetweenRows();
};

namespace {

// rowOfFocus captures a bare pointer to the list that w's window owns, so it may be called only
// while w is alive.
struct Case {
    std::unique_ptr<ListWindow> w;
    RowOfFocus rowOfFocus;
};

// Any kind but "downloads" gives the memory list. The list gets its entries after its window is
// shown, and pending events are run before the first key press.
Case makeCase(const QString& kind) {
    Case c;
    if (kind == u"downloads") {
        auto* list = new DownloadList;
        c.w = std::make_unique<ListWindow>(list);
        list->setEntries(downloads());
        c.rowOfFocus = [list] {
            QWidget* f = QApplication::focusWidget();
            for (int i = 0; i < kRows; ++i) {
                // The lookup key is the item id with a prefix: id "7" is found as "material:7".
                // The focus may sit on a control inside the tile, hence the ancestor check.
                QWidget* tile = list->tileFor(QStringLiteral("material:%1").arg(i));
                if (tile && f && (tile == f || tile->isAncestorOf(f))) return i;
            }
            return -1;
        };
    } else {
        auto* list = new MemoryList;
        c.w = std::make_unique<ListWindow>(list);
        list->setEntries(memories());
        c.rowOfFocus = [list] {
            QWidget* f = QApplication::focusWidget();
            for (int i = 0; i < kRows; ++i) {
                QWidget* row = list->rowFor(QStringLiteral("m%1").arg(i));
                if (row && f && (row == f || row->isAncestorOf(f))) return i;
            }
            return -1;
        };
    }
    QApplication::processEvents();
    return c;
}

}  // namespace

void ListKeyboardTest::tabReachesEveryRowThenLeaves_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("downloads") << QStringLiteral("downloads");
    QTest::newRow("memories") << QStringLiteral("memories");
}

void ListKeyboardTest::tabReachesEveryRowThenLeaves() {
    QFETCH(QString, kind);
    Case c = makeCase(kind);
    ListWindow& w = *c.w;
    // Guards the premise of the test: at 30 px a row, 40 rows would need 1200 px, far more than
    // the 320 px window.
    QVERIFY2(w.list->viewport()->height() < kRows * 30, "the list must not show every row");
    w.before->setFocus(Qt::TabFocusReason);
    QList<int> reached;
    // The limit of 240 presses, six per row on average, ends the loop if the focus gets stuck.
    for (int press = 0; press < kRows * 6 && QApplication::focusWidget() != w.after; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const int row = c.rowOfFocus();
        if (row < 0) continue;
        QVERIFY2(wholeInView(w.list, QApplication::focusWidget()),
                 qPrintable(QStringLiteral("row %1 has the focus out of view").arg(row)));
        // Several stops within one row count once. Only consecutive repeats are merged, so a jump
        // back to an earlier row adds an entry and breaks the comparison with 0 to 39.
        if (reached.isEmpty() || reached.last() != row) reached << row;
    }
    QList<int> all;
    for (int i = 0; i < kRows; ++i) all << i;
    QCOMPARE(reached, all);
    QCOMPARE(QApplication::focusWidget(), w.after);
    // And back: Backtab enters at the last row and walks up to the first.
    QTest::keyClick(w.after, Qt::Key_Backtab);
    QCOMPARE(c.rowOfFocus(), kRows - 1);
    for (int press = 0; press < kRows * 6 && QApplication::focusWidget() != w.before; ++press)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), w.before);
    // The walk back must also have scrolled the list to its very top.
    QCOMPARE(w.list->verticalScrollBar()->value(), 0);
}

void ListKeyboardTest::arrowsAndPagesMoveBetweenRows_data() { tabReachesEveryRowThenLeaves_data(); }

void ListKeyboardTest::arrowsAndPagesMoveBetweenRows() {
    QFETCH(QString, kind);
    Case c = makeCase(kind);
    ListWindow& w = *c.w;
    w.before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.before, Qt::Key_Tab);
    QCOMPARE(c.rowOfFocus(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(c.rowOfFocus(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QCOMPARE(c.rowOfFocus(), 0);
    // Up on the first row stays there; it neither wraps to the last row nor leaves the list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QCOMPARE(c.rowOfFocus(), 0);
    // A page moves as many rows as the view holds, and the row it lands on is in view.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
    const int paged = c.rowOfFocus();
    // Starting from row 0, a single step would land on 1, so 2 is the least that tells a page from
    // an arrow key.
    QVERIFY2(paged >= 2, qPrintable(QString::number(paged)));
    QVERIFY(w.list->verticalScrollBar()->value() > 0);
    QVERIFY(wholeInView(w.list, QApplication::focusWidget()));
    // Starting at row 2 or later, at most 37 presses reach row 39. The remaining ones press Down
    // on the last row, which must keep the focus.
    for (int i = 0; i < kRows; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(c.rowOfFocus(), kRows - 1);
    QVERIFY(wholeInView(w.list, QApplication::focusWidget()));
    QCOMPARE(w.list->verticalScrollBar()->value(), w.list->verticalScrollBar()->maximum());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
    // The size of the page is left open, since it depends on the row height; the focus only has to
    // move up.
    QVERIFY(c.rowOfFocus() < kRows - 1);
}

QTEST_MAIN(ListKeyboardTest)
#include "tst_listkeyboard.moc"
