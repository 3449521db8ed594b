// The sidebar column: search and drag, the history rows and their menu steps, the advisor glyphs,
// the account avatar, and what survives an update.
#include "app/shell/Destination.h"
#include "app/shell/sidebar/AccountBar.h"
#include "app/shell/sidebar/BrandHeader.h"
#include "app/shell/sidebar/ChatSidebar.h"
#include "app/shell/sidebar/HistoryPanel.h"
#include "app/shell/sidebar/HistoryTile.h"
#include "app/shell/sidebar/SidebarGroupPanel.h"
#include "app/shell/sidebar/SidebarSearchField.h"
#include "app/shell/sidebar/SidebarTiles.h"
#include "features/advisors/AdvisorCatalogue.h"
#include "support/KeyboardWalk.h"
#include "support/ListDestination.h"
#include "support/ManualFrameClock.h"
#include "support/PngBytes.h"
#include "support/ViewProbe.h"
#include "ui/assets/AppAssets.h"
#include "ui/kit/KitAvatar.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitTextField.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/PictureLoader.h"
#include "ui/widgets/SmoothScrollController.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"
#include "ui/widgets/ViewSync.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace vorlane;

// Lets the data tables carry an AppDestination, since addColumn() and QFETCH pass their values
// through the meta-type system.
Q_DECLARE_METATYPE(vorlane::AppDestination)

namespace {

// What the sidebar's callbacks received.
struct Calls;

// A history destination with rows given by the test; its operations are logged.
class ListHistory final : public Destination {
public:
    // Keeps a reference to the Calls it logs to. valuesWith() stores the object in that same
    // Calls, so the reference lasts as long as the history does.
    ListHistory(Calls& calls, AppDestination id) : Destination(id, {}), m_calls(calls) {}
    // The rows are stored before refresh(), so that a read it sets off through readEntries() finds
    // the new ones.
    void setEntries(QList<SidebarHistoryEntry> entries) {
        m_entries = std::move(entries);
        refresh();
    }
    // Music tasks have no rename; only conversations are dragged and exported.
    bool renamesHistory() const override { return id() != AppDestination::musicEmployee; }
    bool reordersHistory() const override { return id() == AppDestination::chat; }
    bool exportsHistory() const override { return id() == AppDestination::chat; }
    // This and the four operations after it are defined below Calls, whose members they use and
    // which is only declared up to there.
    void selectHistory(const QString& id) override;
    void renameHistory(const QString& id, const QString& title) override;
    void deleteHistory(const QString& id) override;
    void togglePinned(const QString& id) override;
    void reorderHistory(int from, int to) override;
    // The page is made without a parent, so whoever asks for it has to take it over.
    WorkspacePage* createPage(const PageShell& shell) override {
        return new WorkspacePage(shell.toggleSidebar, shell.sidebarOpen);
    }

protected:
    QList<SidebarHistoryEntry> readEntries() const override { return m_entries; }

private:
    Calls& m_calls;
    QList<SidebarHistoryEntry> m_entries;
};

// Holds both the log and the objects the sidebar's values point to. `history` and `tiles` are
// handed out as raw pointers and the callbacks capture this struct by reference, so it has to
// outlive the sidebar built from it. Reorders are kept apart from the text log, which lets a test
// show that a drag caused nothing else.
struct Calls {
    QStringList log;
    QList<std::pair<int, int>> reorders;
    std::unique_ptr<ListHistory> history;
    // The program's destination tiles.
    std::unique_ptr<Destinations> tiles = test::listDestinations();
};

void ListHistory::selectHistory(const QString& id) {
    m_calls.log << QStringLiteral("select ") + id;
}
// Id and title are joined by one space and the title is logged as it came, so blanks left around
// it would show up in a comparison. Nothing is renamed: the entries stay as the test gave them.
void ListHistory::renameHistory(const QString& id, const QString& title) {
    m_calls.log << QStringLiteral("rename ") + id + u' ' + title;
}
void ListHistory::deleteHistory(const QString& id) {
    m_calls.log << QStringLiteral("delete ") + id;
}
void ListHistory::togglePinned(const QString& id) { m_calls.log << QStringLiteral("pin ") + id; }
// Records the move without carrying it out, so the rows keep their order after a drag.
void ListHistory::reorderHistory(int from, int to) { m_calls.reorders.append({from, to}); }

// Makes a chat entry. A conversation known to the server gets the id with "-s" added as its second
// id, "c1-s" for "c1"; an unknown one gets none. Note the order of the flags: `pinned` comes
// before `open` here, but after it in forConversation().
SidebarHistoryEntry conversation(const QString& id, const QString& title, bool pinned = false,
                                 bool known = true, bool open = false) {
    return SidebarHistoryEntry::forConversation(
        id, title, open, pinned,
        known ? std::optional<QString>(id + QStringLiteral("-s")) : std::nullopt);
}

// Five conversations: c0 open, c2 pinned, c4 not yet known to the server.
QList<SidebarHistoryEntry> fiveConversations() {
    // The search rows count on these titles: c0, c2 and c4 contain "abc" in differing case, c3 is
    // the one with "budget", and c0 the one with Chinese text.
    return {conversation(QStringLiteral("c0"), QStringLiteral("季度 ABC 汇总"), false, true, true),
            conversation(QStringLiteral("c1"), QStringLiteral("Travel plan")),
            conversation(QStringLiteral("c2"), QStringLiteral("abc notes"), true),
            conversation(QStringLiteral("c3"), QStringLiteral("Budget")),
            conversation(QStringLiteral("c4"), QStringLiteral("Draft abc"), false, false)};
}

// Fills the values a sidebar needs, with callbacks that write to `calls`. The callbacks log and
// change nothing, so a test that wants a new selection has to pass it in with new values.
ChatSidebarValues valuesWith(Calls& calls, QList<SidebarHistoryEntry> entries,
                             AppDestination destination = AppDestination::chat) {
    ChatSidebarValues v;
    v.destinations = calls.tiles.get();
    v.width = 304;
    v.selectedAdvisorIndex = 0;
    v.advisors = vorlaneAdvisors();
    v.onSelectAdvisor = [&calls](int i) { calls.log << QStringLiteral("advisor %1").arg(i); };
    v.destination = destination;
    v.onSelectDestination = [&calls](AppDestination d) { calls.log << destinationText(d); };
    v.onToggleSidebar = [&calls] { calls.log << QStringLiteral("toggle"); };
    v.onOpenProfile = [&calls] { calls.log << QStringLiteral("profile"); };
    // The history object is made anew only when the destination differs. With the same destination
    // an update hands over the same pointer, and setEntries() has then already changed the live
    // history before the sidebar's update() is called. With another destination the old object is
    // deleted here.
    if (!calls.history || calls.history->id() != destination)
        calls.history = std::make_unique<ListHistory>(calls, destination);
    calls.history->setEntries(std::move(entries));
    v.history = calls.history.get();
    v.onExportHistory = [&calls](QString id) { calls.log << QStringLiteral("export ") + id; };
    v.displayName = QStringLiteral("林晓");
    return v;
}

// A window holding a sidebar at 304 x 900.
struct Fixture {
    // Declared before the window because members are destroyed in reverse order: the window takes
    // the sidebar down while the history, the tiles and the log are still there.
    Calls calls;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // A child of `window`, which deletes it. A test that deletes it sooner has to clear this
    // pointer.
    ChatSidebar* sidebar = nullptr;

    explicit Fixture(QList<SidebarHistoryEntry> entries = fiveConversations(),
                     AppDestination destination = AppDestination::chat) {
        window->resize(304, 900);
        sidebar = new ChatSidebar(valuesWith(calls, std::move(entries), destination), window.get());
        sidebar->setGeometry(0, 0, 304, 900);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Runs the syncs queued while the sidebar was built and shown, so that a test can look up
        // rows without first turning the event loop.
        ViewSync::flushAll();
    }
    // Looks a widget up by object name anywhere under the window, which includes dialogs parented
    // there; null when there is none.
    template <class W>
    W* find(const QString& key) const {
        return window->findChild<W*>(key);
    }
    HistoryTile* row(const QString& id) const {
        return find<HistoryTile>(QStringLiteral("history-") + id);
    }
    // Goes by the panel's order, not by the order of the widgets. isHidden() asks about the tile
    // itself, so a row scrolled out of sight still counts as shown.
    QStringList shownIds() const {
        QStringList ids;
        for (const QString& id : sidebar->historyPanel()->ids()) {
            HistoryTile* tile = row(id);
            if (tile && !tile->isHidden()) ids << id;
        }
        return ids;
    }
    // Sets the text in one go instead of key by key. No flush follows, so a caller that compares
    // straight away expects the filter to have been applied by then.
    void type(const QString& text) const {
        auto* field = find<QLineEdit>(QStringLiteral("sidebar-history-search"));
        QVERIFY(field);
        field->setText(text);
    }
};

// Sends the event straight to `w`, past the window's hit testing, so it arrives even where the
// widget is scrolled away or covered. `buttons` is the state after the event: the left button for
// a press or a move, none for a release.
void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void hover(QWidget* w, bool on) {
    if (on) {
        const QPointF at = QRectF(w->rect()).center();
        // The pointer does not really move; the widget merely receives the event. Its hover state
        // therefore stays until a leave event is sent the same way.
        QEnterEvent enter(at, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w, &leave);
    }
}

// A press and a release at the widget's centre, delivered to it wherever it is scrolled.
void tap(QWidget* w, std::optional<QPoint> at = std::nullopt) {
    QVERIFY(w);
    // A given `at` is in the widget's own coordinates.
    const QPoint pos = at.value_or(w->rect().center());
    sendMouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton);
    sendMouse(w, QEvent::MouseButtonRelease, pos, Qt::NoButton);
}

// Lets a dialog open (or close) and its animation run out.
void settle() {
    // Thirty waits of 10 ms make at least 300 ms. The flush after each wait brings the views in
    // line with what changed during it, so the last round leaves no sync pending from the wait
    // before.
    for (int i = 0; i < 30; ++i) {
        QTest::qWait(10);
        ViewSync::flushAll();
    }
}

}  // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once per
// row. init() runs before each of those runs; it sets the warning filter there because Qt Test
// drops such filters when a test function ends.
class TstChatSidebar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The focus chain is built within one window: a row's menu is not linked into it.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("setTabOrder"))); }
    void searchAndDrag_data();
    void searchAndDrag();
    void menuEntries_data();
    void menuEntries();
    void dragReorders_data();
    void dragReorders();
    void menuSteps_data();
    void menuSteps();
    void advisorGlyphs_data();
    void advisorGlyphs();
    void avatar_data();
    void avatar();
    void viewStateSurvivesUpdate();
    void rowsKeepTheirPlaceAcrossRemovals();
    void stepAfterRowOrSidebarGone();
    void tilesAndPanels();
    void selectedLook_data();
    void selectedLook();
    void accountBarLinesUp();
    void scrollBarOverlays();
    void keyboardReachesEveryControl();
    void keysDoWhatATapDoes_data();
    void keysDoWhatATapDoes();
};

// Each row pairs a destination and the text as typed with the ids that should remain. Dragging is
// expected for chat alone, and there only while the trimmed query is empty, because the rows of a
// filtered list do not stand at their places in the full one.
void TstChatSidebar::searchAndDrag_data() {
    QTest::addColumn<AppDestination>("destination");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("dragOffered");
    const QStringList all{"c0", "c1", "c2", "c3", "c4"};
    QTest::newRow("chat, empty") << AppDestination::chat << QString() << all << true;
    QTest::newRow("chat, spaces only")
        << AppDestination::chat << QStringLiteral("   ") << all << true;
    // Capitals in the query find "abc notes" and "Draft abc" as well as "ABC", so case is ignored
    // on both sides.
    QTest::newRow("chat, capitals")
        << AppDestination::chat << QStringLiteral("ABC") << QStringList{"c0", "c2", "c4"} << false;
    QTest::newRow("chat, spaces around") << AppDestination::chat << QStringLiteral("  Abc ")
                                         << QStringList{"c0", "c2", "c4"} << false;
    QTest::newRow("chat, Chinese")
        << AppDestination::chat << QStringLiteral("汇总") << QStringList{"c0"} << false;
    QTest::newRow("chat, no match")
        << AppDestination::chat << QStringLiteral("zzz") << QStringList{} << false;
    // With no query all five rows show, yet no drag is offered: reordersHistory() is true for chat
    // only.
    QTest::newRow("image, empty") << AppDestination::imageEmployee << QString() << all << false;
    QTest::newRow("music, empty") << AppDestination::musicEmployee << QString() << all << false;
    QTest::newRow("video, query") << AppDestination::videoEmployee << QStringLiteral("budget")
                                  << QStringList{"c3"} << false;
}

void TstChatSidebar::searchAndDrag() {
    QFETCH(AppDestination, destination);
    QFETCH(QString, query);
    QFETCH(QStringList, shown);
    QFETCH(bool, dragOffered);
    Fixture f(fiveConversations(), destination);
    f.type(query);
    // The sidebar keeps the query trimmed and in lower case, "  Abc " as "abc".
    QCOMPARE(f.sidebar->query(), query.trimmed().toLower());
    QCOMPARE(f.shownIds(), shown);
    QCOMPARE(f.sidebar->reorderOffered(), dragOffered);
    QCOMPARE(f.sidebar->historyPanel()->reorderable(), dragOffered);
    // Dragging needs the offer and the entry's own permission (c2 is pinned, c4 unknown); the
    // index counts rows of the unfiltered list.
    for (int i = 0; i < shown.size(); ++i) {
        HistoryTile* tile = f.row(shown.at(i));
        QVERIFY(tile);
        // With the offer made, c0, c1 and c3 report 0, 1 and 3, while c2 and c4 report no index.
        // The loop's `i` can stand for the full list's index because the offer is made in those
        // rows of the table where nothing is filtered out.
        const bool draggable = dragOffered && tile->entry().canReorder();
        QCOMPARE(tile->reorderIndex().has_value(), draggable);
        if (draggable) QCOMPARE(*tile->reorderIndex(), i);
    }
    // Rows that no longer match are gone, not just hidden.
    for (const QString& id : QStringList{"c0", "c1", "c2", "c3", "c4"}) {
        if (!shown.contains(id)) QVERIFY(!f.sidebar->historyPanel()->row(id));
    }
}

// `values` are the entries' keys in menu order and `labels` the texts beside them, so the two
// lists must run in step. The flags go into the entry itself, while the rename entry depends on
// the destination.
void TstChatSidebar::menuEntries_data() {
    QTest::addColumn<bool>("canPin");
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<bool>("canExport");
    QTest::addColumn<AppDestination>("destination");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("labels");
    const QStringList all{"pin", "export", "rename", "delete"};
    QTest::newRow("conversation") << true << false << true << AppDestination::chat << all
                                  << QStringList{"置顶", "导出", "重命名", "删除"};
    // A pinned row keeps the value "pin" and changes its label alone, so the same callback serves
    // pinning and unpinning.
    QTest::newRow("pinned conversation") << true << true << true << AppDestination::chat << all
                                         << QStringList{"取消置顶", "导出", "重命名", "删除"};
    QTest::newRow("not on the server")
        << false << false << true << AppDestination::chat
        << QStringList{"export", "rename", "delete"} << QStringList{"导出", "重命名", "删除"};
    QTest::newRow("image job") << false << false << false << AppDestination::imageEmployee
                               << QStringList{"rename", "delete"} << QStringList{"重命名", "删除"};
    QTest::newRow("video job") << false << false << false << AppDestination::videoEmployee
                               << QStringList{"rename", "delete"} << QStringList{"重命名", "删除"};
    // Music is the destination whose renamesHistory() is false, which leaves delete as the one
    // entry.
    QTest::newRow("music task, no rename")
        << false << false << false << AppDestination::musicEmployee << QStringList{"delete"}
        << QStringList{"删除"};
}

void TstChatSidebar::menuEntries() {
    QFETCH(bool, canPin);
    QFETCH(bool, pinned);
    QFETCH(bool, canExport);
    QFETCH(AppDestination, destination);
    QFETCH(QStringList, values);
    QFETCH(QStringList, labels);
    const SidebarHistoryEntry entry(QStringLiteral("e1"), QStringLiteral("Row"), false, pinned,
                                    canPin, canExport, false);
    Fixture f({entry}, destination);
    HistoryTile* tile = f.row(QStringLiteral("e1"));
    QVERIFY(tile);
    // Pinned and not hovered: the mark shows; hovering swaps it for the menu button.
    QCOMPARE(tile->pinMarkShown(), pinned);
    QVERIFY(!tile->menuButtonShown());
    // The tap area receives the enter event, not the tile around it.
    hover(tile->tapArea(), true);
    QVERIFY(!tile->pinMarkShown());
    QVERIFY(tile->menuButtonShown());
    QVERIFY(!tile->menuButton()->isHidden());

    tap(tile->menuButton());
    // Fetched after the tap, since it is the tap that opens the menu.
    KitMenu* menu = tile->menu();
    QVERIFY(menu);
    QVERIFY(menu->isVisible());
    QCOMPARE(tile->menuValues(), values);
    QStringList shownLabels;
    for (KitButton* item : menu->items()) shownLabels << item->text();
    QCOMPARE(shownLabels, labels);
    // Goes through all four names rather than the expected ones, so that an entry which should be
    // missing is caught too.
    for (const QString& value : QStringList{"pin", "export", "rename", "delete"}) {
        auto* item = menu->findChild<KitButton*>(QStringLiteral("history-menu-e1-") + value);
        QCOMPARE(item != nullptr, values.contains(value));
    }
    // The pin and export entries call their callbacks with the id.
    if (values.contains(QStringLiteral("pin"))) {
        menu->findChild<KitButton*>(QStringLiteral("history-menu-e1-pin"))->click();
        // Waits for the menu to go before it is opened a second time below.
        QTRY_VERIFY(!menu->isVisible());
        QCOMPARE(f.calls.log, QStringList{"pin e1"});
        // Emptied so that the export comparison further down sees its own call and nothing else.
        f.calls.log.clear();
        tile->openMenu();
        // Asked for again after reopening; the earlier pointer is not relied on.
        menu = tile->menu();
        QVERIFY(menu);
    }
    if (values.contains(QStringLiteral("export"))) {
        menu->findChild<KitButton*>(QStringLiteral("history-menu-e1-export"))->click();
        QCOMPARE(f.calls.log, QStringList{"export e1"});
    }
}

// `toRow` is the row the pointer is released over and `expectedNew` the gap it should report. Rows
// dragged down are dropped below their target, rows dragged up above it.
void TstChatSidebar::dragReorders_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("toRow");
    QTest::addColumn<int>("expectedNew");
    // New indexes are counted before the dragged row is taken out.
    QTest::newRow("0 below 2") << 0 << 2 << 3;
    // The gap below row 1 is 2 while row 0 still counts, although the row would end up at place 1
    // once taken out.
    QTest::newRow("0 below 1") << 0 << 1 << 2;
    QTest::newRow("3 above 1") << 3 << 1 << 1;
    QTest::newRow("1 above 0") << 1 << 0 << 0;
    // The gap after the last of four rows is 4, one past the last index, so a receiver has to
    // accept a value equal to the row count.
    QTest::newRow("0 below the last") << 0 << 3 << 4;
}

void TstChatSidebar::dragReorders() {
    QFETCH(int, from);
    QFETCH(int, toRow);
    QFETCH(int, expectedNew);
    QList<SidebarHistoryEntry> entries;
    for (int i = 0; i < 4; ++i)
        entries << conversation(QStringLiteral("d%1").arg(i), QStringLiteral("Row %1").arg(i));
    // Plain conversations, neither pinned nor unknown to the server, so that each row can be
    // dragged.
    Fixture f(entries);
    HistoryTile* source = f.row(QStringLiteral("d%1").arg(from));
    HistoryTile* target = f.row(QStringLiteral("d%1").arg(toRow));
    QVERIFY(source && target);
    QWidget* handle = source->handle();
    const double scrollBefore = f.sidebar->scrollController()->offset();
    // Press on the handle, move over the target row's lower or upper part, release.
    const QPoint start = handle->rect().center();
    // Three quarters down the target means below it, one quarter means above it. Both points keep
    // well away from the middle, where the side would hang on a pixel.
    const int targetY = toRow > from ? target->height() * 3 / 4 : target->height() / 4;
    // The target point goes through the window into the handle's coordinates, because the handle
    // receives the whole drag, as a widget does that holds the mouse after a press. The point may
    // lie far outside the handle, with a negative y for a drag upwards.
    const QPoint end =
        handle->mapFrom(f.window.get(), target->mapTo(f.window.get(), QPoint(20, targetY)));
    sendMouse(handle, QEvent::MouseButtonPress, start, Qt::LeftButton);
    const int steps = 8;
    for (int i = 1; i <= steps; ++i) {
        // Moves in eighths of the way, so the drag passes over the rows between instead of
        // jumping. The last step, i = 8, lands exactly on `end`, where the release follows.
        const QPoint at = start + (end - start) * i / steps;
        sendMouse(handle, QEvent::MouseMove, at, Qt::LeftButton);
    }
    sendMouse(handle, QEvent::MouseButtonRelease, end, Qt::NoButton);
    // Exactly one pair: the moves on the way must not report anything. ListHistory does not carry
    // the move out, which is why the ids compared next are still in their first order.
    QCOMPARE(f.calls.reorders, (QList<std::pair<int, int>>{{from, expectedNew}}));
    // Nothing moved on screen, nothing was selected, the column did not scroll.
    QCOMPARE(f.sidebar->historyPanel()->ids(), (QStringList{"d0", "d1", "d2", "d3"}));
    QVERIFY(f.calls.log.isEmpty());
    QCOMPARE(f.sidebar->scrollController()->offset(), scrollBefore);
}

// `step` is the end of the menu entry's object name and `press` the object name of the dialog
// button to click. `typed` matters to the rename rows alone. An empty `calls` means that the step
// must leave the log untouched.
void TstChatSidebar::menuSteps_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QStringList>("calls");
    // The blanks around the name are cut before the callback gets it, those inside it stay.
    QTest::newRow("rename confirmed, trimmed")
        << "rename"
        << "  New name "
        << "rename-session-confirm" << QStringList{"rename c1 New name"};
    QTest::newRow("rename cancelled") << "rename"
                                      << "New name"
                                      << "rename-session-cancel" << QStringList{};
    QTest::newRow("rename to blanks") << "rename"
                                      << "   "
                                      << "rename-session-confirm" << QStringList{};
    QTest::newRow("delete confirmed") << "delete"
                                      << ""
                                      << "app-confirm-confirm" << QStringList{"delete c1"};
    QTest::newRow("delete cancelled") << "delete"
                                      << ""
                                      << "app-confirm-cancel" << QStringList{};
    QTest::newRow("delete closed") << "delete"
                                   << ""
                                   << "app-confirm-close" << QStringList{};
}

// Walks one menu step from end to end: open the row's menu, choose the entry, wait for the dialog,
// fill it in, press a button and compare what was called.
void TstChatSidebar::menuSteps() {
    QFETCH(QString, step);
    QFETCH(QString, typed);
    QFETCH(QString, press);
    QFETCH(QStringList, calls);
    Fixture f;
    HistoryTile* tile = f.row(QStringLiteral("c1"));
    QVERIFY(tile);
    tile->openMenu();
    QVERIFY(tile->menu());
    auto* entry = tile->menu()->findChild<KitButton*>(QStringLiteral("history-menu-c1-") + step);
    QVERIFY(entry);
    entry->click();
    // The dialog has to be up before its field and buttons can be looked up.
    settle();
    if (step == u"rename") {
        auto* field = f.find<QLineEdit>(QStringLiteral("rename-session-field"));
        QVERIFY(field);
        // The field starts with the row's present title, and setText() then replaces it as a
        // whole.
        QCOMPARE(field->text(), QStringLiteral("Travel plan"));
        field->setText(typed);
    }
    // Looked up from the window rather than the tile, as the dialog is not part of the row.
    auto* button = f.find<QAbstractButton>(press);
    QVERIFY(button);
    button->click();
    settle();
    QCOMPARE(f.calls.log, calls);
    // Picks the one row that confirms a blank name. The step is tested as well because `typed` is
    // empty in the delete rows too.
    if (typed.trimmed().isEmpty() && step == u"rename" && press.endsWith(u"confirm")) {
        // Blanks keep the dialog open; cancelling it still calls nothing.
        auto* cancel = f.find<QAbstractButton>(QStringLiteral("rename-session-cancel"));
        QVERIFY(cancel);
        cancel->click();
        settle();
        QVERIFY(f.calls.log.isEmpty());
    }
}

// Three kinds of row: codes whose place is looked up in the roster, two codes at a place written
// out here, and one code the roster does not have.
void TstChatSidebar::advisorGlyphs_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("glyph");
    const QList<Advisor> roster = vorlaneAdvisors();
    const QList<std::pair<const char*, int>> own{
        {"ORVS_DESK", 0xE570},        {"ORVS_DECISION", 0xE4AE}, {"ORVS_FINANCE", 0xE36F},
        {"ORVS_PRODUCT", 0xE0AC},     {"ORVS_BRAND", 0xE1F3},    {"ORVS_IP", 0xE0D0},
        {"ORVS_COPYWRITING", 0xE320}, {"ORVS_HR", 0xE46E},       {"ORVS_COMPLIANCE", 0xE3BB}};
    for (const auto& [code, glyph] : own) {
        // Looking the index up keeps these rows right when the roster's order changes. A code that
        // is missing stops the test with its name as the message.
        const auto index = advisorIndex(roster, QString::fromLatin1(code));
        QVERIFY2(index.has_value(), code);
        QTest::newRow(code) << *index << QString::fromLatin1(code) << glyph;
    }
    // The place is fixed here, so this row and the next fail at the code comparison when their
    // advisor moves in the roster.
    QTest::newRow("ORVS_CAMPAIGN at 6") << 6 << "ORVS_CAMPAIGN" << 0xE0AC;
    QTest::newRow("ORVS_ASSISTANT at 15") << 15 << "ORVS_ASSISTANT" << 0xE4AE;
    // Index 17 is the advisor that the test appends itself.
    QTest::newRow("server-only at 17") << 17 << "SERVER_ONLY" << 0xE4AE;
}

void TstChatSidebar::advisorGlyphs() {
    QFETCH(int, index);
    QFETCH(QString, code);
    QFETCH(int, glyph);
    // The function is asked directly first; the tile is checked further down, so a failure tells
    // which of the two is off.
    QCOMPARE(int(advisorGlyph(code, index).unicode()), glyph);
    // The built-in roster (with one server-only advisor appended) shows it on its tile.
    Calls calls;
    ChatSidebarValues values = valuesWith(calls, {});
    Advisor extra;
    extra.code = QStringLiteral("SERVER_ONLY");
    extra.name = QStringLiteral("新军师");
    while (values.advisors.size() < 17) values.advisors.append(extra);
    // The list was filled up to 17 entries before, so with a roster no longer than that this one
    // lands at index 17.
    values.advisors.append(extra);
    // Index 17 is left out, as it is not a roster place but the entry appended just above.
    if (index < 17) QCOMPARE(values.advisors.at(index).code, code);
    // Built without a window and not shown: the tiles have to exist as soon as the constructor
    // returns.
    ChatSidebar sidebar(values);
    auto* tile = sidebar.findChild<SidebarTile*>(QStringLiteral("advisor-tile-%1").arg(index));
    QVERIFY(tile);
    QCOMPARE(int(tile->glyph().unicode()), glyph);
    QCOMPARE(tile->label(), values.advisors.at(index).name);
    // The glyph is in the bundled font.
    const QString family = AppAssets::loadIconFont();
    QCOMPARE(family, QStringLiteral("lucide"));
    QFont font(family);
    font.setPixelSize(20);
    // The code point is looked up as UCS-4 in the icon font, so a glyph that the font lacks fails
    // here and not as an empty box on screen.
    QVERIFY(QFontMetrics(font).inFontUcs4(uint(glyph)));
}

// The columns follow the order in which the avatar picks its picture: the bytes, then the address,
// then the logo. `bytesShown` and `logoShown` are opposites in each row, since no fetch can
// succeed here.
void TstChatSidebar::avatar_data() {
    QTest::addColumn<bool>("withBytes");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("bytesShown");
    QTest::addColumn<bool>("logoShown");
    QTest::addColumn<bool>("unreadable");
    // An address is given too, to show that readable bytes win over it.
    QTest::newRow("bytes") << true << "http://127.0.0.1:9/a.png" << true << false << false;
    // A null string leaves the values' address untouched, whereas the blank one in the next row is
    // passed on and has to be trimmed away.
    QTest::newRow("no url") << false << QString() << false << true << false;
    QTest::newRow("blank url") << false << "   " << false << true << false;
    // No picture client: every fetch fails.
    QTest::newRow("failing url") << false << "http://127.0.0.1:9/missing.png" << false << true
                                 << false;
    // Bytes that are no picture give way to the address, then the logo.
    QTest::newRow("unreadable bytes")
        << true << "http://127.0.0.1:9/missing.png" << false << true << true;
}

void TstChatSidebar::avatar() {
    QFETCH(bool, withBytes);
    QFETCH(QString, url);
    QFETCH(bool, bytesShown);
    QFETCH(bool, logoShown);
    QFETCH(bool, unreadable);
    // The loader is shared by the whole program and the client is not put back, so tests that run
    // later have none either.
    PictureLoader::shared().setClient(nullptr);
    Calls calls;
    ChatSidebarValues values = valuesWith(calls, {});
    if (withBytes)
        values.avatarBytes = unreadable ? QByteArray("not a picture") : test::pngBytes({8, 8});
    if (!url.isNull()) values.avatarUrl = url;
    ChatSidebar sidebar(values);
    sidebar.resize(304, 900);
    // Shown because the bytes are decoded for painting; a sidebar that stays hidden would leave
    // the waits below without a result.
    sidebar.show();
    AccountBar* bar = sidebar.accountBar();
    QCOMPARE(bar->displayName(), QStringLiteral("林晓"));
    KitAvatar* avatar = bar->avatar();
    if (bytesShown) {
        // Decoded once painted, and showing.
        QTRY_VERIFY(avatar->decodeCount() > 0);
        // Checked after the decoding, as before it there is no telling whether the bytes are a
        // picture.
        QVERIFY(avatar->showsBytes());
        QVERIFY(!avatar->showsRemote());
        QVERIFY(!avatar->showsFallback());
    } else {
        // Unreadable bytes are found out when they are decoded for the first paint.
        QTRY_VERIFY(!avatar->showsBytes());
        // The avatar keeps the address trimmed, so the blank one and the missing one both compare
        // as empty.
        QCOMPARE(avatar->url(), url.trimmed());
        // Waited for only when there is an address, since without one no fetch can fail.
        if (!url.trimmed().isEmpty()) QTRY_VERIFY(avatar->remoteFailed());
        QCOMPARE(avatar->showsFallback(), logoShown);
        QVERIFY(!avatar->showsRemote());
    }
    // The bar opens the profile.
    auto* area = sidebar.findChild<InteractiveScale*>(QStringLiteral("open-account-settings"));
    QVERIFY(area);
    QCOMPARE(area->toolTip(), QStringLiteral("账户与记忆管理"));
    tap(area);
    QCOMPARE(calls.log, QStringList{"profile"});
}

// Puts the sidebar into a state made by hand, updates it with slightly different values, and
// checks that the same widgets still carry that state.
void TstChatSidebar::viewStateSurvivesUpdate() {
    // Forty rows make the column taller than the 900 px window, which leaves room to scroll by
    // 120.
    QList<SidebarHistoryEntry> many = fiveConversations();
    for (int i = 5; i < 40; ++i)
        many << conversation(QStringLiteral("c%1").arg(i), QStringLiteral("Topic %1").arg(i));
    Fixture f(many);
    // Scroll, collapse the employee panel, hover a row, open a menu on another, type and focus.
    f.sidebar->scrollController()->jumpTo(120);
    // Makes sure the offset was not cut short by the scroll range; otherwise the same comparison
    // at the end would prove little.
    QCOMPARE(f.sidebar->scrollController()->offset(), 120.0);
    f.sidebar->employeePanel()->header()->setFocus();
    tap(f.sidebar->employeePanel()->header());
    QVERIFY(!f.sidebar->employeesExpanded());
    HistoryTile* hovered = f.row(QStringLiteral("c1"));
    HistoryTile* menuRow = f.row(QStringLiteral("c3"));
    QVERIFY(hovered && menuRow);
    hover(hovered->tapArea(), true);
    menuRow->openMenu();
    KitMenu* menu = menuRow->menu();
    QVERIFY(menu && menu->isVisible());
    auto* field = f.find<QLineEdit>(QStringLiteral("sidebar-history-search"));
    // A single blank filters nothing, so the rows stay while the field has text that an update
    // could lose.
    field->setText(QStringLiteral(" "));
    field->setFocus();

    // Set up after the menu has opened, so that only widgets made by the update count.
    test::ViewProbe probe(f.sidebar);
    // One title changed, and the selection moved.
    QList<SidebarHistoryEntry> next = many;
    next[1] = conversation(QStringLiteral("c1"), QStringLiteral("Travel plan (2)"));
    next[3] = conversation(QStringLiteral("c3"), QStringLiteral("Budget"), false, true, true);
    // c0 gives up the selection that c3 takes over, so that one row is open at a time.
    next[0] = conversation(QStringLiteral("c0"), QStringLiteral("季度 ABC 汇总"));
    f.sidebar->update(valuesWith(f.calls, next));
    ViewSync::flushAll();
    QCOMPARE(probe.created(), 0);
    // Compared by address: a new tile with the same content would have lost its hover and its
    // menu.
    QCOMPARE(f.row(QStringLiteral("c1")), hovered);
    QCOMPARE(f.row(QStringLiteral("c3")), menuRow);
    QVERIFY(hovered->hovered());
    QCOMPARE(hovered->entry().title(), QStringLiteral("Travel plan (2)"));
    QCOMPARE(menuRow->menu(), menu);
    QVERIFY(menu->isVisible());
    QVERIFY(menuRow->entry().selected());
    QCOMPARE(field->text(), QStringLiteral(" "));
    // On a platform where the window does not become active no widget has the keyboard focus, but
    // the window still remembers which child would get it. Any of the three is enough.
    QVERIFY(field->hasFocus() || QApplication::focusWidget() == field ||
            f.window->focusWidget() == field);
    QVERIFY(!f.sidebar->employeesExpanded());
    QVERIFY(f.sidebar->advisorsExpanded());
    QCOMPARE(f.sidebar->scrollController()->offset(), 120.0);
    // The menu still acts on its own id.
    menu->findChild<KitButton*>(QStringLiteral("history-menu-c3-pin"))->click();
    // c3 is the row whose entry was just replaced, and the log had stayed empty until this click.
    QCOMPARE(f.calls.log, QStringList{"pin c3"});
}

// Rows above a kept row go: the kept row is the same widget, its menu stays open and its drag
// handle reports its new index.
void TstChatSidebar::rowsKeepTheirPlaceAcrossRemovals() {
    QList<SidebarHistoryEntry> entries;
    for (int i = 0; i < 4; ++i)
        entries << conversation(QStringLiteral("d%1").arg(i), QStringLiteral("Row %1").arg(i));
    Fixture f(entries);
    HistoryTile* kept = f.row(QStringLiteral("d3"));
    // A QPointer turns null when its widget is destroyed, which tells a deleted row from one
    // merely hidden.
    QPointer<HistoryTile> gone = f.row(QStringLiteral("d0"));
    QCOMPARE(kept->reorderIndex(), std::optional<int>(3));
    kept->openMenu();
    KitMenu* menu = kept->menu();
    QVERIFY(menu && menu->isVisible());

    test::ViewProbe probe(f.sidebar);
    // d0 and d2 go, so d3 moves from index 3 to index 1.
    f.sidebar->update(valuesWith(f.calls, {entries[1], entries[3]}));
    ViewSync::flushAll();
    QCOMPARE(f.sidebar->historyPanel()->ids(), (QStringList{"d1", "d3"}));
    QCOMPARE(f.row(QStringLiteral("d3")), kept);
    QCOMPARE(probe.created(), 0);
    QCOMPARE(kept->menu(), menu);
    QVERIFY(menu->isVisible());
    // A row removed with deleteLater() lives on until its event is handled, and the test has not
    // gone back to the event loop, so those events are sent here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!gone);
    QCOMPARE(kept->reorderIndex(), std::optional<int>(1));
    menu->close();

    // Dragged above d1, it reports its new place.
    HistoryTile* target = f.row(QStringLiteral("d1"));
    // Taken again after the update, and compared with the handle the column has on record for this
    // row.
    QWidget* handle = kept->handle();
    QCOMPARE(f.sidebar->historyPanel()->column()->handle(kept), handle);
    const QPoint start = handle->rect().center();
    // The upper quarter of d1, the first row, means the gap at 0.
    const QPoint end = handle->mapFrom(
        f.window.get(), target->mapTo(f.window.get(), QPoint(20, target->height() / 4)));
    sendMouse(handle, QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int i = 1; i <= 8; ++i)
        sendMouse(handle, QEvent::MouseMove, start + (end - start) * i / 8, Qt::LeftButton);
    sendMouse(handle, QEvent::MouseButtonRelease, end, Qt::NoButton);
    // The start index is the new 1; the 3 from before the update would point past the two rows
    // left.
    QCOMPARE(f.calls.reorders, (QList<std::pair<int, int>>{{1, 0}}));
}

// A dialog outlives what it was opened from. Confirming it then must neither touch a destroyed
// object nor call the history for a row that is no longer there.
void TstChatSidebar::stepAfterRowOrSidebarGone() {
    {
        // The row goes while its rename dialog is open.
        Fixture f;
        f.row(QStringLiteral("c1"))->openMenu();
        f.row(QStringLiteral("c1"))
            ->menu()
            ->findChild<KitButton*>(QStringLiteral("history-menu-c1-rename"))
            ->click();
        settle();
        auto* field = f.find<QLineEdit>(QStringLiteral("rename-session-field"));
        QVERIFY(field);
        QList<SidebarHistoryEntry> rest = fiveConversations();
        // Index 1 is c1, the row being renamed.
        rest.removeAt(1);
        f.sidebar->update(valuesWith(f.calls, rest));
        QVERIFY(!f.sidebar->historyPanel()->row(QStringLiteral("c1")));
        field->setText(QStringLiteral("Renamed"));
        // The dialog is still found and can still be pressed after its row has gone.
        f.find<QAbstractButton>(QStringLiteral("rename-session-confirm"))->click();
        settle();
        QVERIFY(f.calls.log.isEmpty());
    }
    {
        // The sidebar goes while a delete question is open.
        Fixture f;
        f.row(QStringLiteral("c2"))->openMenu();
        f.row(QStringLiteral("c2"))
            ->menu()
            ->findChild<KitButton*>(QStringLiteral("history-menu-c2-delete"))
            ->click();
        settle();
        // Looked up before the sidebar is deleted and clicked after, so the dialog must not belong
        // to the sidebar.
        auto* confirm = f.find<QAbstractButton>(QStringLiteral("app-confirm-confirm"));
        QVERIFY(confirm);
        // Deleting a child takes it off its parent's list, so the window will not delete it again.
        delete f.sidebar;
        f.sidebar = nullptr;
        confirm->click();
        settle();
        QVERIFY(f.calls.log.isEmpty());
    }
}

void TstChatSidebar::tilesAndPanels() {
    // Starts on video, which makes the video tile the selected one and leaves the music tile free
    // to be chosen.
    Fixture f(fiveConversations(), AppDestination::videoEmployee);
    // Taps go through the values' callbacks.
    tap(f.find<QWidget>(QStringLiteral("advisor-tile-2")));
    tap(f.find<QWidget>(QStringLiteral("employee-tile-music")));
    tap(f.find<QWidget>(QStringLiteral("sidebar-downloads")));
    tap(f.sidebar->brandHeader()->collapseButton());
    HistoryTile* row = f.row(QStringLiteral("c3"));
    tap(row->tapArea(), QPoint(120, 22));
    // The order is that of the taps, and destinations appear as destinationText() writes them.
    QCOMPARE(f.calls.log, (QStringList{"advisor 2", "AppDestination.musicEmployee",
                                       "AppDestination.downloadManager", "toggle", "select c3"}));
    // Keys of the row's parts.
    QVERIFY(f.find<QWidget>(QStringLiteral("history-tile-surface-c3")));
    QVERIFY(f.find<QWidget>(QStringLiteral("history-selection-c3")));
    QVERIFY(f.find<KitIconButton>(QStringLiteral("history-menu-c3")));
    // Selection follows the values: advisor 0 and the video tile.
    auto tile = [&f](const char* key) { return f.find<SidebarTile>(QString::fromLatin1(key)); };
    // Advisor 0 is still selected although advisor 2 was tapped: the callback only logged it, and
    // the selection comes from the values.
    QVERIFY(tile("advisor-tile-0")->isSelected());
    QVERIFY(!tile("advisor-tile-1")->isSelected());
    QVERIFY(tile("employee-tile-video")->isSelected());
    QVERIFY(!tile("employee-tile-image")->isSelected());
    QVERIFY(!tile("sidebar-downloads")->isSelected());
    QCOMPARE(tile("employee-tile-video")->labelColor(), AppPalette::of().textPrimary);
    QVERIFY(tile("employee-tile-image")->labelColor() != AppPalette::of().textPrimary);
    // A collapsed panel hides its tiles; the flag lives in the sidebar.
    tap(f.sidebar->advisorPanel()->header());
    QVERIFY(!f.sidebar->advisorsExpanded());
    // The second tap opens the panel again, which shows that the header toggles the flag rather
    // than just clearing it.
    tap(f.sidebar->advisorPanel()->header());
    QVERIFY(f.sidebar->advisorsExpanded());
}

void TstChatSidebar::selectedLook_data() {
    QTest::addColumn<bool>("motion");
    QTest::newRow("with motion") << true;
    QTest::newRow("without motion") << false;
}

void TstChatSidebar::selectedLook() {
    QFETCH(bool, motion);
    // Animation time stands still except for advance(), so the values in mid-flight do not hang on
    // the machine's speed. The clock and the preference come before the widgets, to be in place
    // when these are made and to outlive them.
    test::ManualFrameClock clock;
    test::FakeMotionPreference preference;
    preference.disabled = !motion;
    // A tile: 170 ms in on the workspace curve, out at once.
    SidebarTile tile(SidebarTile::Kind::employee);
    QCOMPARE(tile.look().progress(), 0.0);
    tile.setSelected(true);
    if (motion) {
        // Selected, but no time has passed yet.
        QCOMPARE(tile.look().progress(), 0.0);
        // Half of the 170 ms. More than half the way must be done by then, as the curve starts
        // fast.
        clock.advance(85);
        QVERIFY(tile.look().progress() > 0.5);
        QVERIFY(tile.look().progress() < 1.0);
        clock.advance(85);
    }
    // Reached after 85 + 85 ms with motion, and straight from setSelected() without it.
    QCOMPARE(tile.look().progress(), 1.0);
    tile.setSelected(false);
    QCOMPARE(tile.look().progress(), 0.0);
    // The history row: its bar the same way, its fill over 90 ms.
    HistoryTile row(conversation(QStringLiteral("r"), QStringLiteral("Row")));
    row.setEntry(conversation(QStringLiteral("r"), QStringLiteral("Row"), false, true, true), 0);
    if (motion) {
        // Half of the fill's 90 ms and about a quarter of the bar's 170 ms, so both are caught
        // under way.
        clock.advance(45);
        QVERIFY(row.selectedFill() > 0 && row.selectedFill() < 1);
        QVERIFY(row.selectionBar() > 0 && row.selectionBar() < 1);
        // 45 + 130 = 175 ms, past the end of both animations.
        clock.advance(130);
    }
    QCOMPARE(row.selectedFill(), 1.0);
    QCOMPARE(row.selectionBar(), 1.0);
    row.setEntry(conversation(QStringLiteral("r"), QStringLiteral("Row")), 0);
    // The bar drops to 0 with no further advance(), like the tile.
    QCOMPARE(row.selectionBar(), 0.0);
}

// Tab from the first control visits every control the pointer can use (the brand's collapse, the
// advisor and studio tiles, downloads and projects, the search, the history rows and the menu of
// the open one, the account bar), in reading order, each drawn focused.
void TstChatSidebar::keyboardReachesEveryControl() {
    Fixture f;
    f.window->activateWindow();
    // Focus moves only in an active window, so the walk cannot start before this.
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    test::KeyboardWalk walk(f.sidebar);
    walk.walk();
    QVERIFY2(walk.missed().isEmpty(),
             qPrintable(QStringLiteral("missed: ") + walk.missed().join(u", ") +
                        QStringLiteral("; walked: ") + walk.describe()));
    // Tab follows the order they are drawn in, also for the rows made after the panels.
    QVERIFY2(
        walk.visitsInOrder({QStringLiteral("sidebar-collapse"), QStringLiteral("advisor-tile-0"),
                            QStringLiteral("history-tap-c0"), QStringLiteral("history-tap-c4"),
                            QStringLiteral("open-account-settings")}),
        qPrintable(walk.describe()));
    // Reading order, top to bottom (the column scrolls under the walk, so this is checked by
    // name rather than by where each control ends up).
    QStringList expected{QStringLiteral("sidebar-collapse"),
                         QStringLiteral("sidebar-history-search"),
                         QStringLiteral("vorlane::SidebarGroupHeader")};
    // The number of tiles is read from the values, so a longer roster needs no change here.
    for (int i = 0; i < int(f.sidebar->values().advisors.size()); ++i)
        expected << QStringLiteral("advisor-tile-") + QString::number(i);
    // c0 is the open row, and so the one whose menu button is a stop of its own; the other rows
    // add just their tap area. Downloads comes between the studio tiles and the history.
    expected << QStringLiteral("vorlane::SidebarGroupHeader")
             << QStringLiteral("employee-tile-image") << QStringLiteral("employee-tile-video")
             << QStringLiteral("employee-tile-music") << QStringLiteral("employee-tile-ppt")
             << QStringLiteral("sidebar-downloads") << QStringLiteral("history-tap-c0")
             << QStringLiteral("history-menu-c0");
    for (int i = 1; i < 5; ++i) expected << QStringLiteral("history-tap-c") + QString::number(i);
    expected << QStringLiteral("open-account-settings");
    // Compares the whole list, so a stop too many fails as well as one missing or out of place.
    QCOMPARE(walk.names(), expected);
    QVERIFY2(walk.withoutFocusLook().isEmpty(), qPrintable(walk.withoutFocusLook().join(u", ")));
}

// Enter and Space on a control do what a tap on it does.
void TstChatSidebar::keysDoWhatATapDoes_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("logged");
    const QList<std::pair<const char*, Qt::Key>> keys{{"Enter", Qt::Key_Return},
                                                      {"Space", Qt::Key_Space}};
    // Five controls with two keys make ten rows. The key travels as an int and is cast back in the
    // test.
    for (const auto& [name, key] : keys) {
        QTest::addRow("account bar, %s", name)
            << QStringLiteral("open-account-settings") << int(key) << QStringLiteral("profile");
        // Names the tile, which the test swaps for the part of it that takes keys.
        QTest::addRow("history row, %s", name)
            << QStringLiteral("history-c3") << int(key) << QStringLiteral("select c3");
        QTest::addRow("studio tile, %s", name) << QStringLiteral("employee-tile-music") << int(key)
                                               << QStringLiteral("AppDestination.musicEmployee");
        QTest::addRow("downloads tile, %s", name)
            << QStringLiteral("sidebar-downloads") << int(key)
            << QStringLiteral("AppDestination.downloadManager");
        QTest::addRow("advisor tile, %s", name)
            << QStringLiteral("advisor-tile-2") << int(key) << QStringLiteral("advisor 2");
    }
}

void TstChatSidebar::keysDoWhatATapDoes() {
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(QString, logged);
    // On video neither the music tile nor downloads is the current destination, so choosing one is
    // a real change.
    Fixture f(fiveConversations(), AppDestination::videoEmployee);
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QWidget* target = f.find<QWidget>(control);
    QVERIFY(target);
    // A history row answers through its tap area.
    if (auto* row = qobject_cast<HistoryTile*>(target)) target = row->tapArea();
    test::KeyboardWalk::press(target, Qt::Key(key));
    // One entry exactly, so a key that acted on both press and release would fail.
    QCOMPARE(f.calls.log, QStringList{logged});
}

// Makes main() for the class. The moc file is included below because the class is declared in this
// source file and not in a header. The two tests that follow are declared in the class, so they
// run like the others.
QTEST_MAIN(TstChatSidebar)
#include "tst_chatsidebar.moc"

// The display name sits on the avatar's centre line, and the logo in its place is cut to the
// circle.
void TstChatSidebar::accountBarLinesUp() {
    Fixture f;
    AccountBar* bar = f.sidebar->accountBar();
    auto* name = bar->findChild<QWidget*>(QStringLiteral("account-name"));
    QVERIFY(name);
    KitAvatar* avatar = bar->avatar();
    // Both centres are taken in the bar's coordinates, as the name and the avatar may have
    // different parents.
    const qreal nameCentre =
        QRectF(name->mapTo(bar, QPointF(0, 0)), QSizeF(name->size())).center().y();
    const qreal avatarCentre =
        QRectF(avatar->mapTo(bar, QPointF(0, 0)), QSizeF(avatar->size())).center().y();
    // One pixel is allowed for halves, which arise when one height is odd and the other even.
    QVERIFY2(std::abs(nameCentre - avatarCentre) <= 1,
             qPrintable(QStringLiteral("%1 %2").arg(nameCentre).arg(avatarCentre)));
    // The name's ink, too, has its middle there.
    const QImage shot = name->grab().toImage();
    // Stays -1 until a row with ink is found.
    int top = -1, bottom = -1;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            // Ink is a pixel both dark and more than half opaque; the transparent ground and the
            // faint edges of the letters are left out.
            if (qGray(shot.pixel(x, y)) < 128 && qAlpha(shot.pixel(x, y)) > 128) {
                if (top < 0) top = y;
                bottom = y;
                // One such pixel settles the row, so the scan goes on with the next.
                break;
            }
        }
    }
    // Without ink the sum below would give a centre for text that is not there.
    QVERIFY(top >= 0);
    // Both rows belong to the ink, hence the 1: rows 10 to 19 span 10 to 20 and have their middle
    // at 15.
    const qreal inkCentre = name->mapTo(bar, QPoint(0, 0)).y() + (top + bottom + 1) / 2.0;
    QVERIFY2(std::abs(inkCentre - avatarCentre) <= 2,
             qPrintable(QStringLiteral("%1 %2").arg(inkCentre).arg(avatarCentre)));
    // No picture: the logo, and the square's corners stay clear of it.
    QVERIFY(avatar->showsFallback());
    QImage picture(avatar->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    // Rendered without the window background, so that what shows in the corners could come only
    // from the avatar's own painting.
    avatar->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    for (const QPoint corner :
         {QPoint(1, 1), QPoint(picture.width() - 2, 1), QPoint(1, picture.height() - 2),
          QPoint(picture.width() - 2, picture.height() - 2)})
        QCOMPARE(qAlpha(picture.pixel(corner)), 0);
    // Guards against an empty picture, which would pass the corner checks.
    QVERIFY(qAlpha(picture.pixel(picture.rect().center())) > 0);
}

// The history's scroll bar lies over the column instead of beside it: the panels keep their
// width and their right edge whether or not the list scrolls.
void TstChatSidebar::scrollBarOverlays() {
    // Sixty rows overflow the 900 px window by far, against a second sidebar that has nothing to
    // scroll.
    QList<SidebarHistoryEntry> many = fiveConversations();
    for (int i = 5; i < 60; ++i)
        many << conversation(QStringLiteral("c%1").arg(i), QStringLiteral("Topic %1").arg(i));
    // No history and both panels folded: nothing to scroll.
    Fixture shortList(QList<SidebarHistoryEntry>{});
    tap(shortList.sidebar->advisorPanel()->header());
    tap(shortList.sidebar->employeePanel()->header());
    ViewSync::flushAll();
    QTest::qWait(50);
    Fixture longList(many);
    const auto edges = [](const Fixture& f) {
        SidebarGroupPanel* panel = f.sidebar->advisorPanel();
        const QPoint left = panel->mapTo(f.sidebar, QPoint(0, 0));
        // The right edge is the first x past the panel.
        return std::pair{left.x(), left.x() + panel->width()};
    };
    auto* bar = longList.find<QScrollBar>(QStringLiteral("sidebar-scroll-bar"));
    QVERIFY(bar);
    QVERIFY(bar->isVisible());
    QVERIFY(bar->maximum() > 0);
    auto* idleBar = shortList.find<QScrollBar>(QStringLiteral("sidebar-scroll-bar"));
    QVERIFY(idleBar);
    // The bar exists in both sidebars and is merely hidden here, which may take a few turns of the
    // event loop.
    QTRY_VERIFY(!idleBar->isVisible());
    QCOMPARE(edges(longList), edges(shortList));
    // 8 px on the left and 13 on the right, the sidebar's border pixel aside.
    QCOMPARE(edges(shortList).first, 8);
    // 304 - 1 - 13 = 290, so a panel is 282 px wide in both sidebars.
    QCOMPARE(edges(shortList).second, 304 - 1 - 13);
    // The bar runs in the right margin and moves the list.
    const QRect barBox(bar->mapTo(longList.sidebar, QPoint(0, 0)), bar->size());
    // Equality is allowed, because the panel ends one pixel before that x.
    QVERIFY(barBox.left() >= edges(longList).second);
    // right() is the bar's last pixel, so 302 is the furthest it may go and the border at 303
    // stays free.
    QVERIFY(barBox.right() < 304 - 1);
    // The two have to follow each other both ways: first the bar moves the view, then the
    // controller moves the bar.
    bar->setValue(100);
    QCOMPARE(
        longList.sidebar->findChild<SmoothSingleChildScrollView*>(QStringLiteral("sidebar-scroll"))
            ->verticalScrollBar()
            ->value(),
        100);
    longList.sidebar->scrollController()->jumpTo(40);
    QTRY_COMPARE(bar->value(), 40);
}
