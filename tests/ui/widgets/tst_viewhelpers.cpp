/*
 * Checks the helpers that keep widgets in step with data, on real widgets under Qt Test: delayed
 * syncs, rows matched by key, paint counts, a themed button face and painting in bands. The row
 * tests feed item lists through a small list view whose callbacks name each row and count updates,
 * while a probe on the root widget counts the widgets created. What a test expects is therefore
 * stated as counts, layout order and pointer identity. Delayed work runs only when events are
 * processed, so tests spin the event loop before they check that something ran or stayed away. The
 * theme is process-wide state, and the test that changes it sets it to light again at its end.
 */
#include "support/ManualFrameClock.h"
#include "support/ViewProbe.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/widgets/KeyedRows.h"
#include "ui/widgets/PaintBands.h"
#include "ui/widgets/SendFace.h"
#include "ui/widgets/ViewSync.h"

#include <QScopeGuard>

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace vorlane;
using vorlane::test::ViewProbe;

namespace {

// The defaulted equality compares both id and text, so two items with the same key but different
// text count as different. The update counts in the row tests rest on this.
struct Item {
    QString id;
    QString text;
    bool operator==(const Item&) const = default;
};

// A list view over items: one QLineEdit per item (so focus and typed text can be checked).
struct ListView {
    // Member order matters: root is built first because the layout and the rows need it, and it is
    // destroyed last. The layout is a child of root, so it has no delete of its own.
    QWidget root;
    QVBoxLayout* layout = new QVBoxLayout(&root);
    // Counts calls of the update callback, which also runs for a new row: three new items give 3.
    int updates = 0;
    KeyedRows<Item, QLineEdit> rows{layout,
                                    {[](const Item& i) { return i.id; },
                                     [this](const Item& i) {
                                         auto* e = new QLineEdit(&root);
                                         // layoutOrder() reads this name back, so expected lists
                                         // hold "row-a" for the key "a".
                                         e->setObjectName(QStringLiteral("row-") + i.id);
                                         return e;
                                     },
                                     [this](QLineEdit* e, const Item& i) {
                                         ++updates;
                                         // The item's text goes into the placeholder, not the
                                         // edit's text, so an update never overwrites what was
                                         // typed.
                                         e->setPlaceholderText(i.text);
                                     }}};

    QStringList layoutOrder() const {
        QStringList names;
        for (int i = 0; i < layout->count(); ++i) {
            // widget() is null for spacers and nested layouts, which are left out of the list.
            if (auto* w = layout->itemAt(i)->widget()) names << w->objectName();
        }
        return names;
    }
};

// Every item gets the same text, so two calls with the same ids give equal lists. A test then
// changes one element to produce exactly one difference.
QList<Item> items(std::initializer_list<const char*> ids, const char* text = "t") {
    QList<Item> out;
    for (const char* id : ids) out.append({QString::fromUtf8(id), QString::fromUtf8(text)});
    return out;
}

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot with the same name, which then runs once per table row.
class TestViewHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void manyMarksInOneTurnSyncOnce() {
        QWidget view;
        int syncs = 0;
        ViewSync sync(&view, [&] { ++syncs; });
        for (int i = 0; i < 100; ++i) sync.markDirty();
        QVERIFY(sync.isDirty());
        QCOMPARE(syncs, 0);  // never inside the change
        QTRY_COMPARE(syncs, 1);
        // The count is already 1 here. A surplus sync could only show up once more events are
        // handled, so the loop is given time before the second check.
        QTest::qWait(5);
        QCOMPARE(syncs, 1);
        sync.markDirty();
        QTRY_COMPARE(syncs, 2);
    }

    void syncsRunInMarkOrderAndFlushRunsAtOnce() {
        QWidget a, b;
        QStringList log;
        ViewSync first(&a, [&] { log << "a"; });
        ViewSync second(&b, [&] { log << "b"; });
        // Marked in the reverse of construction order, so the log "b", "a" can only come from the
        // order of the marks.
        second.markDirty();
        first.markDirty();
        QTRY_COMPARE(log, (QStringList{"b", "a"}));
        first.markDirty();
        // No events are handled between the mark and the size check, so the third log entry must
        // come from flush() itself.
        first.flush();
        QCOMPARE(log.size(), 3);
        QVERIFY(!first.isDirty());
        QTest::qWait(5);
        QCOMPARE(log.size(), 3);  // the flushed view is not synced again
    }

    void aViewMarkedByItsOwnSyncRunsNextTurn() {
        QWidget view;
        int syncs = 0;
        // Declared before the object is made because the callback refers to the pointer. It is
        // first used when the sync runs, after the assignment.
        std::unique_ptr<ViewSync> sync;
        sync = std::make_unique<ViewSync>(&view, [&] {
            // Runs 1 and 2 mark again and run 3 does not, so the chain ends at 3.
            if (++syncs < 3) sync->markDirty();
        });
        sync->markDirty();
        QTRY_COMPARE(syncs, 3);
    }

    void destroyedSyncOrViewIsSkipped() {
        int syncs = 0;
        auto view = std::make_unique<QWidget>();
        auto gone = std::make_unique<ViewSync>(view.get(), [&] { ++syncs; });
        // This one outlives its view, while the other sync is destroyed with the view still alive.
        // Both are marked beforehand, so each has work pending when its part goes away.
        ViewSync orphan(view.get(), [&] { ++syncs; });
        gone->markDirty();
        orphan.markDirty();
        gone.reset();
        view.reset();
        QTest::qWait(10);
        QCOMPARE(syncs, 0);
    }

    // Rows are reused by key: only new keys create widgets, only changed items update.
    void rowsAreReusedAndUpdatedOnlyWhenChanged() {
        ListView v;
        ViewProbe probe(&v.root);
        v.rows.setItems(items({"a", "b", "c"}));
        QCOMPARE(probe.created(), 3);
        QCOMPARE(v.updates, 3);
        QCOMPARE(v.layoutOrder(), (QStringList{"row-a", "row-b", "row-c"}));
        // Kept to compare addresses later: an equal pointer shows the row was reused, not rebuilt
        // with the same content.
        QLineEdit* b = v.rows.row("b");

        probe.reset();
        v.updates = 0;
        QList<Item> changed = items({"a", "b", "c"});
        changed[1].text = QStringLiteral("new");
        v.rows.setItems(changed);
        QCOMPARE(probe.created(), 0);
        QCOMPARE(v.updates, 1);
        QCOMPARE(v.rows.row("b"), b);
        QCOMPARE(b->placeholderText(), QStringLiteral("new"));

        // One item alone: its row only when it changed; an unknown key does nothing.
        v.updates = 0;
        // The result tells whether the key is known, not whether anything changed: an equal item
        // returns true with no update, and only the unknown "z" returns false.
        QVERIFY(v.rows.setItem({QStringLiteral("c"), QStringLiteral("t")}));
        QCOMPARE(v.updates, 0);
        QVERIFY(v.rows.setItem({QStringLiteral("c"), QStringLiteral("later")}));
        QCOMPARE(v.updates, 1);
        QCOMPARE(v.rows.row("c")->placeholderText(), QStringLiteral("later"));
        QVERIFY(!v.rows.setItem({QStringLiteral("z"), QStringLiteral("t")}));
        QCOMPARE(probe.created(), 0);
        QCOMPARE(v.layoutOrder(), (QStringList{"row-a", "row-b", "row-c"}));
        // The whole list afterwards knows the item given alone.
        v.updates = 0;
        // With "new" for b and "later" for c, the list now equals what the rows last received, so
        // no update is due.
        changed[2].text = QStringLiteral("later");
        v.rows.setItems(changed);
        QCOMPARE(v.updates, 0);
    }

    // Each case starts from rows a, b, c. The created column counts the keys not among them: z, a,
    // b, c gives 1, and x, y gives 2.
    void rowsFollowOrderAndStaleRowsGo_data() {
        QTest::addColumn<QStringList>("next");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("created");
        QTest::newRow("reversed") << QStringList{"c", "b", "a"}
                                  << QStringList{"row-c", "row-b", "row-a"} << 0;
        QTest::newRow("middle removed")
            << QStringList{"a", "c"} << QStringList{"row-a", "row-c"} << 0;
        QTest::newRow("insert at front") << QStringList{"z", "a", "b", "c"}
                                         << QStringList{"row-z", "row-a", "row-b", "row-c"} << 1;
        QTest::newRow("all replaced")
            << QStringList{"x", "y"} << QStringList{"row-x", "row-y"} << 2;
        QTest::newRow("repeated key keeps one row")
            << QStringList{"a", "a", "b"} << QStringList{"row-a", "row-b"} << 0;
        QTest::newRow("empty") << QStringList{} << QStringList{} << 0;
    }

    void rowsFollowOrderAndStaleRowsGo() {
        QFETCH(QStringList, next);
        QFETCH(QStringList, expected);
        QFETCH(int, created);
        ListView v;
        v.rows.setItems(items({"a", "b", "c"}));
        // Attached after the first three rows exist, so it counts only what the second list
        // creates.
        ViewProbe probe(&v.root);
        QList<Item> list;
        for (const QString& id : next) list.append({id, QStringLiteral("t")});
        v.rows.setItems(list);
        QCOMPARE(probe.created(), created);
        QCOMPARE(v.layoutOrder(), expected);
        QCOMPARE(v.rows.count(), int(expected.size()));
        // A widget given to deleteLater() stays a child of root until its DeferredDelete event is
        // handled. Sending those events now lets the child count below cover live rows only.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(v.root.findChildren<QLineEdit*>().size(), expected.size());
    }

    // Focus and typed text survive a reorder and an update of the focused row.
    void focusAndTypedTextSurvive() {
        ListView v;
        v.rows.setItems(items({"a", "b"}));
        v.root.show();
        v.root.activateWindow();
        // A widget has keyboard focus only while its window is active, so the focus checks would
        // fail without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&v.root));
        QLineEdit* b = v.rows.row("b");
        b->setFocus();
        QVERIFY(b->hasFocus());
        QTest::keyClicks(b, QStringLiteral("typed"));
        QList<Item> next = items({"b", "a"});
        // The focused row b is both moved to the front and updated in a single call.
        next[0].text = QStringLiteral("hint");
        v.rows.setItems(next);
        QCOMPARE(v.rows.row("b"), b);
        QVERIFY(b->hasFocus());
        QCOMPARE(b->text(), QStringLiteral("typed"));
        QCOMPARE(v.layoutOrder(), (QStringList{"row-b", "row-a"}));
    }

    // The core alone: a placement that keeps gone rows for reuse, as a windowed list does.
    void coreHandsGoneRowsToThePlacement() {
        QWidget root;
        QList<QLabel*> spare;
        int created = 0;
        KeyedReconcile<Item, QLabel> core({[&](const Item&) {
                                               // Counts calls of this callback, not labels built: a
                                               // and b make 2, and c makes 3 although it gets a
                                               // spare label.
                                               ++created;
                                               if (!spare.isEmpty()) return spare.takeLast();
                                               return new QLabel(&root);
                                           },
                                           [](QLabel* l, const Item& i) { l->setText(i.text); },
                                           [&](QLabel* l) { spare.append(l); }});
        const QList<Item> first = items({"a", "b", "a"});
        core.reconcile({"a", "b", "a"}, first);
        QCOMPARE(core.keys(), (QStringList{"a", "b"}));  // a repeat keeps its first row
        QLabel* b = core.row(QStringLiteral("b"));
        core.reconcile({"c"}, items({"c"}, "cee"));
        // a and b went to the placement before c was made, so c took one of them.
        QCOMPARE(spare.size(), 1);
        QCOMPARE(core.rows().size(), 1);
        // Which label c receives depends on the order in which the gone rows were handed over, so
        // either outcome is accepted.
        QVERIFY(core.row(QStringLiteral("c")) == b || spare.contains(b));
        QCOMPARE(core.row(QStringLiteral("c"))->text(), QStringLiteral("cee"));
        QCOMPARE(created, 3);
        QVERIFY(!core.contains(QStringLiteral("a")));
        QCOMPARE(root.findChildren<QLabel*>().size(), 2);  // nothing deleted behind its back

        // The first use of a key stays as it is and later ones get a running number, so the three
        // x become x, x#1 and x#2.
        const QStringList apart = KeyedReconcile<Item, QLabel>::keyedApart({"x", "y", "x", "x"});
        QCOMPARE(apart, (QStringList{"x", "y", "x#1", "x#2"}));
    }

    void probeCountsPaintsOfShownWidgets() {
        QWidget root;
        auto* label = new QLabel(QStringLiteral("x"), &root);
        label->setObjectName(QStringLiteral("probe-label"));
        root.resize(100, 40);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        ViewProbe probe(&root);
        // repaint() on a visible widget paints before it returns, so the count can be read without
        // waiting.
        label->repaint();
        QVERIFY(probe.paintsOf(QStringLiteral("probe-label")) >= 1);
        probe.reset();
        QCOMPARE(probe.paints(), 0);
        new QLabel(&root);
        QCOMPARE(probe.created(), 1);
    }

    // The composers' send picture: the accent while sendable; idle, the grey picture, or on the
    // dark theme (where the grey is nearly the accent) the strong border colour.
    void sendFaceColours_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("active");
        QTest::newRow("light, sendable") << false << true;
        QTest::newRow("light, idle") << false << false;
        QTest::newRow("dark, sendable") << true << true;
        QTest::newRow("dark, idle") << true << false;
    }
    void sendFaceColours() {
        QFETCH(bool, dark);
        QFETCH(bool, active);
        const auto setTheme = [](AppThemeMode mode) {
            // Lives until the lambda returns, so the mode is switched within its lifetime.
            vorlane::test::FakeMotionPreference still;
            still.disabled = true;
            AppThemeState::instance().setMode(mode);
        };
        setTheme(dark ? AppThemeMode::dark : AppThemeMode::light);
        // Runs on every way out, including the early return of a failed check, so later tests do
        // not inherit the dark theme.
        const auto restore = qScopeGuard([&] { setTheme(AppThemeMode::light); });
        SendFace face;
        face.setActive(active);
        QImage image(face.size(), QImage::Format_ARGB32);
        // A new QImage holds uninitialised pixels, so it is filled before rendering.
        image.fill(Qt::transparent);
        face.render(&image);
        const AppPalette& p = dark ? AppPalette::dark() : AppPalette::light();
        const QColor edge = image.pixelColor(16, 3);  // the disc, above the arrow
        // Allows each colour channel to be off by up to 8, so a red of 100 accepts 92 to 108, and
        // demands a nearly opaque pixel.
        const auto near = [&](const QColor& c) {
            return edge.alpha() > 200 && std::abs(edge.red() - c.red()) <= 8 &&
                   std::abs(edge.green() - c.green()) <= 8 && std::abs(edge.blue() - c.blue()) <= 8;
        };
        if (active) {
            QVERIFY2(near(p.accent), qPrintable(edge.name(QColor::HexArgb)));
        } else if (dark) {
            QVERIFY2(near(p.borderStrong), qPrintable(edge.name(QColor::HexArgb)));
        } else {
            // For this case only an opaque colour other than the accent is required; the exact
            // grey is not fixed.
            QVERIFY2(edge.alpha() > 200 && !near(p.accent), qPrintable(edge.name(QColor::HexArgb)));
        }
    }

    // Painting in bands of at most 30 device rows gives the pixels of one whole paint: a soft,
    // translucent shape cut on whole device rows shows no seam. A fractional ratio paints once.
    void bandsPaintTheWholeShape_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<int>("paints");
        // 400 / 30 is 13.3, so 13 full bands and a last one of 10 rows make 14.
        QTest::newRow("1x") << qreal(1) << 14;     // 400 rows in bands of 30
        // The image has 800 device rows, and 800 / 30 is 26.7, which makes 27 bands.
        QTest::newRow("2x") << qreal(2) << 27;     // bands of 15 logical rows
        QTest::newRow("1.5x") << qreal(1.5) << 1;  // bands would not meet on whole rows
    }
    void bandsPaintTheWholeShape() {
        QFETCH(qreal, ratio);
        QFETCH(int, paints);
        const QRect area(0, 0, 40, 400);
        const auto picture = [&](bool banded, int* count) {
            QImage image(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            // With the ratio set, the painter works in logical units, so the same shape
            // coordinates serve an image of 40 x 400 pixels and one of 80 x 800.
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            // Runs once per band, so it sets its own pen and brush and draws the full shape each
            // time.
            const auto paint = [&] {
                if (count) ++*count;
                painter.setPen(Qt::NoPen);
                // Being translucent, a row painted twice would come out darker and a skipped row
                // would stay white, so overlaps and gaps both change pixels. The fractional
                // coordinates below add soft edges.
                painter.setBrush(QColor(20, 40, 200, 110));
                painter.drawRoundedRect(QRectF(3.5, 2.25, 27.3, 391.6), 9.5, 9.5);
                painter.drawEllipse(QRectF(5.3, 100.7, 30.1, 180.4));
            };
            if (banded)
                paintInBands(painter, area, ratio, paint);
            else
                paint();
            return image;
        };
        int count = 0;
        const QImage banded = picture(true, &count);
        QCOMPARE(count, paints);
        // The comparison is exact, with no tolerance. The reference picture is painted once and
        // not counted.
        QCOMPARE(banded, picture(false, nullptr));
    }
};

// Supplies main() with the application object the widgets need. The include after it is required
// because a Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestViewHelpers)
#include "tst_viewhelpers.moc"
