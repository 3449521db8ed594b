/*
 * Drives a DownloadWorkspace page through real widgets and a real DownloadController, with the
 * HTTP backend, the file platform and the clock replaced by fakes. A Scene wires these together:
 * canned list answers go in first, then open() shows the page and waits for its first load, and
 * the tests then click, type or advance the timers. Results are read from the widgets, from the
 * requests the fake server recorded and from the files the fake platform was asked to open. Widget
 * updates are deferred, so tests call settle() or ViewSync::flushAll() before they read widgets
 * that a change should have altered. Tests that hold back an answer release it again before they
 * end.
 */
#include "core/files/FileTestSupport.h"
#include "core/network/ChatExportApi.h"
#include "core/network/MaterialApi.h"
#include "features/downloads/application/DownloadController.h"
#include "features/downloads/data/ApiDownloadRepository.h"
#include "features/downloads/presentation/DownloadList.h"
#include "features/downloads/presentation/DownloadTile.h"
#include "features/downloads/presentation/DownloadWorkspace.h"
#include "support/FakeEndpoints.h"
#include "support/KeyboardWalk.h"
#include "support/ManualFrameClock.h"
#include "support/ManualTimerSource.h"
#include "support/ViewProbe.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitProgressRing.h"
#include "ui/kit/KitSearchField.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/ViewSync.h"
#include "ui/widgets/WorkspaceHeader.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// Two materials that differ in having a materialType. Sizes are strings here, while the exports
// give numbers. Material 1 shows "IMAGE · 2.0 KB" (2048 / 1024), while material 2 is expected to
// have an empty subtitle although it has a size.
const char* kMaterials = R"({"code":0,"data":{"records":[
  {"id":1,"materialType":"IMAGE","prompt":"猫","localUrl":"/m/1.png","fileName":"cat.png","fileSize":"2048","createTime":"2024-05-03 10:00:00"},
  {"id":2,"prompt":"无类型","originalUrl":"/m/2.bin","fileSize":"999","createTime":"2024-05-02 10:00:00"}]}})";
// One export for each state a tile can show: failed with and without a reason, pending,
// generating, done without a fileUrl, and ready. Export 6 carries a pinTime, so its pin button
// unpins. Exports 3 and 4 are unfinished, which keeps the controller polling. With the two
// materials the full list has 10 entries, a number some tests rely on.
const char* kExports = R"({"code":0,"data":{"records":[
  {"id":1,"fileName":"长.docx","fileUrl":"/e/1.docx","status":"FAILED","errorMessage":"太长","createTime":"2024-06-09 00:00:00"},
  {"id":2,"sessionName":"无原因","status":"FAILED","createTime":"2024-06-08 00:00:00"},
  {"id":3,"fileName":"等.docx","status":"PENDING","createTime":"2024-06-07 00:00:00"},
  {"id":4,"fileName":"做.xlsx","status":"GENERATING","createTime":"2024-06-06 00:00:00"},
  {"id":5,"fileName":"空.pdf","status":"SUCCESS","createTime":"2024-06-05 00:00:00"},
  {"id":6,"fileName":"报告.pptx","fileUrl":"/e/6.pptx","fileSize":1536,"status":"SUCCESS","pinTime":4,"createTime":"2024-06-04 00:00:00"},
  {"id":7,"fileName":"表.csv","fileUrl":"/e/7.csv","fileSize":2000,"status":"SUCCESS","createTime":"2024-06-03 00:00:00"},
  {"id":8,"fileName":"记.txt","fileUrl":"/e/8.txt","status":"SUCCESS","createTime":"2024-06-02 00:00:00"}]}})";
// The answer for write requests whose result data the tests don't need.
const char* kOk = R"({"code":0,"data":null})";

// A real controller over the fake backend and the page in a window.
struct Scene {
    // Installs the list answers and builds the controller, but no page. Tests add or replace
    // server answers between this and open(), so that the page's first load already meets them.
    explicit Scene(const char* exports = kExports, const char* materials = kMaterials) {
        f.signIn();
        f.server.onApi("GET", "/aiMaterialLog/page", FakeBackend::json(200, materials));
        f.server.onApi("GET", "/aiChatExport/page", FakeBackend::json(200, exports));
        platform->downloads = root.filePath(QStringLiteral("Downloads"));
        platform->temporary = root.filePath(QStringLiteral("tmp"));
        controller = std::make_unique<DownloadController>(
            std::make_shared<ApiDownloadRepository>(&f.services.materials(),
                                                    &f.services.chatExports()),
            std::make_unique<FileDownloadService>(&f.services.client(), platform));
    }
    // The page holds a raw pointer to the controller and a callback that captures this Scene, so
    // it must go before the members are destroyed. A test that deletes the page itself must set
    // the pointer to null, or it would be deleted twice.
    ~Scene() { delete page; }

    // Returns once the first load has ended and the widgets show it. A test that holds back the
    // first list answer can't use this, because settle() would wait for that answer; it builds the
    // page by hand instead.
    void open(bool sidebarVisible = true, QSize size = QSize(1000, 800)) {
        page = new DownloadWorkspace(
            controller.get(), [this] { ++toggles; }, sidebarVisible);
        page->resize(size);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page));
        settle();
    }
    // Waits for the running load, then applies the pending view updates at once. The order
    // matters: flushing first would show the widgets as they were before the answer arrived.
    void settle() {
        QTRY_VERIFY(!controller->loading());
        ViewSync::flushAll();
    }
    // Gives null when there is no page or no child of that name and type, so a test can also use
    // it to check that a widget is absent.
    template <class W = QWidget>
    W* find(const QString& name) const {
        return page ? page->findChild<W*>(name) : nullptr;
    }
    // Keys join the kind of entry and its id, as in "chatExport:6" or "material:2"; the tile of
    // the first is named "download-tile-chatExport:6". The helpers below build their names the
    // same way.
    DownloadTile* tile(const QString& key) const {
        return find<DownloadTile>(QStringLiteral("download-tile-") + key);
    }
    KitIconButton* action(const QString& key) const {
        return find<KitIconButton>(QStringLiteral("download-action-") + key);
    }
    KitIconButton* pin(const QString& key) const {
        return find<KitIconButton>(QStringLiteral("download-pin-") + key);
    }
    KitIconButton* bin(const QString& key) const {
        return find<KitIconButton>(QStringLiteral("download-delete-") + key);
    }
    KitProgressRing* ring(const QString& key) const {
        return find<KitProgressRing>(QStringLiteral("download-progress-") + key);
    }
    KitSearchField* search() const {
        return find<KitSearchField>(QStringLiteral("download-search-field"));
    }
    // The API requests other than list loads, in the order they were made, as method and path plus
    // the body if there is one, such as "DELETE /api/admin/aiMaterialLog [2]". The filter goes by
    // path, not by method, because pinning and unpinning are GET requests. File transfers such as
    // "/e/6.pptx" lie outside /api/admin and are left out.
    QStringList writes() const {
        QStringList out;
        for (const auto& r : f.server.requests()) {
            if (r.path.find("/page") == std::string::npos && r.path.rfind("/api/admin", 0) == 0)
                out << requestLine(r) + (r.body.empty() ? QString() : u' ' + bodyText(r));
        }
        return out;
    }
    // Counts loads of the export list alone, so a reload that fetches both exports and materials
    // adds one, not two. The sum works because ends_with gives a bool that adds as 0 or 1.
    int pageLoads() const {
        int n = 0;
        for (const auto& r : f.server.requests()) n += r.path.ends_with("/aiChatExport/page");
        return n;
    }
    // Empty both when the page has no message bar and when the bar has no text, so comparing with
    // QString() covers the two cases.
    QString message() const {
        MessageBar* bar = MessageBar::of(page);
        return bar ? bar->text() : QString();
    }

    // Members are destroyed in reverse order, so the timer source, declared first, outlives
    // everything that may use it, and the controller goes before the services in f that its
    // repository and download service point to.
    ManualTimerSource timers;
    QTemporaryDir root;
    // Shared with the download service, so that tests can read which paths it was asked to open.
    std::shared_ptr<RecordingFilePlatform> platform = std::make_shared<RecordingFilePlatform>();
    ServicesFixture f;
    std::unique_ptr<DownloadController> controller;
    DownloadWorkspace* page = nullptr;
    // Counts calls of the sidebar callback handed to the page.
    int toggles = 0;
};

// Clicks the centre unless a point is given. QPoint() is (0, 0) and counts as null, so the top
// left corner itself can't be asked for.
void clickAt(QWidget* w, QPoint at = {}) {
    QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
}

// A point of the tile's text column, away from its buttons.
QPoint textPoint(DownloadTile* tile) { return QPoint(80, tile->height() / 2); }

// Takes the last path part up to its first dot, so "icons/pin_filled.svg" gives "pin_filled". The
// expectations then don't depend on the folder or the file type.
QString assetName(const QString& path) { return path.section(u'/', -1).section(u'.', 0, 0); }

}  // namespace

// Each test function builds its own Scene, so no server answer, list or keyword carries over from
// one to the next. Functions ending in _data give the rows for the function of the same name,
// which Qt Test runs once per row.
class TestDownloadWorkspace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test function, and m_motion lives as long as the
    // test object, so the setting holds for the whole run.
    void initTestCase() { m_motion.disabled = true; }

    void headerAndColumn() {
        Scene s;
        s.open(true, QSize(1400, 800));
        QCOMPARE(s.page->header()->title(), QStringLiteral("下载管理"));
        KitIconButton* expand = s.page->header()->button();
        QVERIFY(!expand->isVisible());
        // The button stands in for the sidebar, so it appears once the sidebar is hidden.
        s.page->setShell(false);
        QVERIFY(expand->isVisible());
        expand->click();
        QCOMPARE(s.toggles, 1);
        s.page->setShell(false, true);  // casting hides it too
        QVERIFY(!expand->isVisible());
        // The column is at most 784 px, centred, and the search box 42 px high.
        QWidget* column = s.find(QStringLiteral("download-column"));
        // The window is wider than the column's limit, so the column takes its full 784 px and the
        // rest is split evenly: (1400 - 784) / 2 = 308 px on the left.
        QCOMPARE(column->width(), DownloadWorkspace::columnWidth);
        QCOMPARE(column->mapTo(s.page, QPoint()).x(), (1400 - 784) / 2);
        QCOMPARE(s.search()->height(), 42);
        QCOMPARE(s.search()->placeholderText(), QStringLiteral("搜索相关标题内容"));
        // Tiles: 58 px high, 18 px below the search box, 8 px apart.
        const QStringList keys = s.page->list()->visibleKeys();
        // Eight tiles need 8 * 58 + 7 * 8 = 520 px, which fits into the 800 px window together
        // with the header and the search box.
        QVERIFY(keys.size() >= 8);
        DownloadTile* first = s.tile(keys.at(0));
        DownloadTile* second = s.tile(keys.at(1));
        QCOMPARE(first->height(), 58);
        // The tile and the search box have different parents, so both edges are mapped to the page
        // before they are subtracted.
        const int searchBottom = s.search()->mapTo(s.page, QPoint(0, s.search()->height())).y();
        QCOMPARE(first->mapTo(s.page, QPoint()).y() - searchBottom, 18);
        QCOMPARE(second->y() - first->y() - first->height(), 8);
        QCOMPARE(first->width(), s.page->list()->viewport()->width());
    }

    // A list that scrolls keeps its tiles as wide as the search field: its bar lies over them.
    void tilesEndWithTheSearchField() {
        Scene s;
        // Ten tiles with their gaps take 10 * 58 + 9 * 8 = 652 px, more than the whole window of
        // 420 px, so the list has to scroll.
        s.open(true, QSize(1000, 420));
        QScrollBar* bar = s.page->list()->overlayScrollBar();
        QVERIFY(bar);
        QVERIFY(bar->isVisible());
        QVERIFY(bar->maximum() > 0);
        const QStringList keys = s.page->list()->visibleKeys();
        QVERIFY(!keys.isEmpty());
        DownloadTile* first = s.tile(keys.first());
        // The right edge in page coordinates, which makes widgets with different parents
        // comparable.
        const auto right = [&s](QWidget* w) { return w->mapTo(s.page, QPoint(w->width(), 0)).x(); };
        QCOMPARE(right(first), right(s.search()));
        QCOMPARE(right(bar), right(first));
        // The bar moves the list.
        bar->setValue(bar->maximum());
        // The overlay bar is a second scroll bar beside the list's own, and moving it has to carry
        // the list's own along.
        QCOMPARE(s.page->list()->verticalScrollBar()->value(), bar->maximum());
    }

    // The rows follow the records in kMaterials and kExports. Sizes are shown in units of 1024
    // with one decimal: 1536 gives 1.5 KB and 2000, which is 1.95, gives 2.0 KB. Icons cover
    // groups of types, so a .txt file gets "word" and a .csv file "excel".
    void tileStates_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("red");
        QTest::addColumn<QString>("action");  // asset, or "ring" or "ring 0.25" during a transfer
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("pin");  // "" for none
        QTest::addColumn<bool>("tappable");
        QTest::newRow("failed with a text") << "chatExport:1"
                                            << "word"
                                            << "太长" << true << "refresh" << true << "重新生成"
                                            << "pin" << true;
        // This record has no file name, only a session name, so there is no extension to choose an
        // icon by, and the general failure text takes the place of the missing reason.
        QTest::newRow("failed without a text")
            << "chatExport:2"
            << "un_file"
            << "导出失败" << true << "refresh" << true << "重新生成"
            << "pin" << true;
        QTest::newRow("pending") << "chatExport:3"
                                 << "word"
                                 << "等待导出" << false << "download" << false << "等待导出"
                                 << "pin" << false;
        QTest::newRow("generating") << "chatExport:4"
                                    << "excel"
                                    << "正在导出" << false << "download" << false << "正在导出"
                                    << "pin" << false;
        // The export succeeded but has no fileUrl, so there is nothing to fetch: the button keeps
        // its download look but is disabled, and the row can't be tapped.
        QTest::newRow("done without an address")
            << "chatExport:5"
            << "pdf"
            << "导出完成" << false << "download" << false << "下载到系统目录"
            << "pin" << false;
        QTest::newRow("ready, pinned")
            << "chatExport:6"
            << "ppt"
            << "导出完成 · 1.5 KB" << false << "download" << true << "下载到系统目录"
            << "pin_filled" << true;
        // Materials get the generic icon even with a name such as cat.png, and an empty pin
        // column, as they can't be pinned.
        QTest::newRow("material with a type")
            << "material:1"
            << "un_file"
            << "IMAGE · 2.0 KB" << false << "download" << true << "下载到系统目录"
            << "" << true;
        QTest::newRow("material without a type")
            << "material:2"
            << "un_file"
            << "" << false << "download" << true << "下载到系统目录"
            << "" << true;
        // The first part is 500 of 2000 bytes, so the ring stands at 0.25 until the rest is
        // released.
        QTest::newRow("downloading with a length")
            << "chatExport:7"
            << "excel"
            << "导出完成 · 2.0 KB" << false << "ring 0.25" << true << ""
            << "pin" << true;
        // Without a known length there is no fraction to show, so the ring is visible but its
        // value is empty.
        QTest::newRow("downloading without a length") << "chatExport:8"
                                                      << "word"
                                                      << "导出完成" << false << "ring" << true << ""
                                                      << "pin" << true;
    }
    void tileStates() {
        QFETCH(QString, key);
        QFETCH(QString, icon);
        QFETCH(QString, subtitle);
        QFETCH(bool, red);
        QFETCH(QString, action);
        QFETCH(bool, enabled);
        QFETCH(QString, tooltip);
        QFETCH(QString, pin);
        QFETCH(bool, tappable);
        Scene s;
        // Both answers stop after their first part until "rest" is released, which keeps the
        // transfer running while the tile is checked. They are installed for each row, but just
        // the two ring rows start a transfer.
        s.f.server.on("GET", "/e/7.csv",
                      s.f.server.inTwoParts("rest", std::string(2000, 'c'), 500, true));
        s.f.server.on("GET", "/e/8.txt",
                      s.f.server.inTwoParts("rest", std::string(900, 't'), 300, false));
        s.open(true, QSize(1000, 1000));
        if (action.startsWith(u"ring")) {
            // Copied before the click, so the later questions to the controller don't depend on
            // the list's entry staying in place.
            const DownloadItem item = s.page->list()->entry(key)->item;
            clickAt(s.action(key));
            QVERIFY(s.controller->isDownloading(item));
            if (action == u"ring 0.25")
                QTRY_COMPARE(s.controller->progressFor(item), std::optional<double>(0.25));
            else
                QTest::qWait(50);
            // A transfer of unknown length has no progress value to wait for, so a short wait lets
            // its first part arrive.
            ViewSync::flushAll();
        }
        DownloadTile* tile = s.tile(key);
        QVERIFY(tile);
        QVERIFY(tile->isVisible());
        QCOMPARE(assetName(tile->fileIcon()->assetPath()), icon);
        QCOMPARE(tile->subtitle(), subtitle);
        const QColor muted = AppPalette::of(tile).textMuted;
        // Only the failed rows are red; the other rows use the muted text colour of the tile's
        // current palette.
        QCOMPARE(tile->subtitleColor(), red ? DownloadTile::red : muted);
        if (action.startsWith(u"ring")) {
            // The button and the ring both exist for a tile, and exactly one of them is visible at
            // a time, so the two branches check opposite states.
            QVERIFY(!s.action(key)->isVisible());
            KitProgressRing* ring = s.ring(key);
            QVERIFY(ring->isVisible());
            QCOMPARE(ring->size(), QSize(20, 20));
            QCOMPARE(ring->value(), action == u"ring 0.25" ? std::optional<double>(0.25)
                                                           : std::optional<double>());
            // Pin and delete stay usable during the transfer.
            QVERIFY(s.bin(key)->isEnabled());
        } else {
            KitIconButton* button = s.action(key);
            QVERIFY(button->isVisible());
            QVERIFY(!s.ring(key)->isVisible());
            QCOMPARE(assetName(button->asset()), action);
            QCOMPARE(button->isEnabled(), enabled);
            QCOMPARE(button->toolTip(), tooltip);
            const QColor tint = button->tint();
            if (action == u"refresh") {
                QCOMPARE(tint, DownloadTile::red);
            } else if (enabled) {
                QCOMPARE(tint, AppPalette::of(button).accent);
            } else {
                // Compares without alpha, since rgb() leaves it out: the hue must match, while a
                // disabled icon may be more or less transparent.
                QCOMPARE(tint.rgb(), AppPalette::of(button).iconMuted.rgb());
            }
        }
        KitIconButton* pinButton = s.pin(key);
        // The pin button exists for materials too but stays hidden, so it is checked for
        // visibility and not for being absent.
        QCOMPARE(pinButton->isVisible(), !pin.isEmpty());
        if (!pin.isEmpty()) {
            QCOMPARE(assetName(pinButton->asset()), pin);
            QVERIFY(pinButton->isEnabled());
            QCOMPARE(pinButton->toolTip(),
                     pin == u"pin" ? QStringLiteral("置顶") : QStringLiteral("取消置顶"));
        }
        QCOMPARE(s.bin(key)->toolTip(), QStringLiteral("删除记录"));
        QCOMPARE(s.bin(key)->tint(), DownloadTile::red);
        QCOMPARE(tile->isPressable(), tappable);
        // Lets a held transfer finish before the Scene goes away. For the rows without a transfer
        // nothing is held, and the wait below ends at once.
        s.f.server.release("rest");
        QTRY_VERIFY(!s.controller->isDownloading(s.page->list()->entry(key)->item));
    }

    // Tapping a row: a failed export retries, a ready one opens its preview, others do nothing;
    // the pin and the bin act at once, without asking.
    void rowsAndButtonsAct() {
        Scene s;
        s.f.server.onApi("POST", "/aiChatExport/1/retry",
                         FakeBackend::json(200, R"({"code":0,"data":{"id":1}})"));
        s.f.server.onApi("GET", "/aiChatExport/6/unpin", FakeBackend::json(200, kOk));
        s.f.server.onApi("GET", "/aiChatExport/3/pin", FakeBackend::json(200, kOk));
        s.f.server.onApi("POST", "/aiChatExport/delete", FakeBackend::json(200, kOk));
        s.f.server.onApi("DELETE", "/aiMaterialLog", FakeBackend::json(200, kOk));
        s.f.server.on("GET", "/e/6.pptx", FakeBackend::text(200, "slides"));
        s.open(true, QSize(1000, 1000));
        // Export 3 is still pending and export 5 has no address, so neither tap may send a write.
        // The wait gives a wrong request time to show up before the empty list is compared.
        clickAt(s.tile(QStringLiteral("chatExport:3")), textPoint(s.tile("chatExport:3")));
        clickAt(s.tile(QStringLiteral("chatExport:5")), textPoint(s.tile("chatExport:5")));
        QTest::qWait(30);
        QCOMPARE(s.writes(), QStringList());
        clickAt(s.tile(QStringLiteral("chatExport:1")), textPoint(s.tile("chatExport:1")));
        QTRY_COMPARE(s.writes(), QStringList{"POST /api/admin/aiChatExport/1/retry"});
        // The load by open() was the first. Each retry, pin or unpin below adds one more, so the
        // counts run 2, 3, 4. The settle() after each lets the reload finish before the next
        // click. The server keeps answering the same list, so export 6 still shows as pinned
        // afterwards.
        QTRY_COMPARE(s.pageLoads(), 2);  // then one silent reload
        s.settle();
        clickAt(s.pin(QStringLiteral("chatExport:6")));
        QTRY_COMPARE(s.writes().size(), 2);
        QCOMPARE(s.writes().last(), QStringLiteral("GET /api/admin/aiChatExport/6/unpin"));
        QTRY_COMPARE(s.pageLoads(), 3);
        s.settle();
        clickAt(s.pin(QStringLiteral("chatExport:3")));
        QTRY_COMPARE(s.writes().size(), 3);
        QCOMPARE(s.writes().last(), QStringLiteral("GET /api/admin/aiChatExport/3/pin"));
        QTRY_COMPARE(s.pageLoads(), 4);
        s.settle();
        clickAt(s.bin(QStringLiteral("material:2")));
        QTRY_COMPARE(s.writes().size(), 4);
        QCOMPARE(s.writes().last(), QStringLiteral("DELETE /api/admin/aiMaterialLog [2]"));
        // The entry leaves the list once the delete succeeds, and the widget follows at the next
        // flush. The list may keep a tile it no longer needs, so a hidden tile is as good as none.
        QTRY_VERIFY(!s.page->list()->entry(QStringLiteral("material:2")));
        ViewSync::flushAll();
        QVERIFY(!s.tile(QStringLiteral("material:2")) ||
                !s.tile(QStringLiteral("material:2"))->isVisible());
        clickAt(s.tile(QStringLiteral("chatExport:6")), textPoint(s.tile("chatExport:6")));
        // The file's own GET isn't among the writes, so the preview is checked by what the
        // platform was asked to open: a path inside the preview cache folder.
        QTRY_COMPARE(s.platform->opened.size(), 1);
        QVERIFY(s.platform->opened.first().contains(FileDownloadService::kPreviewCacheFolder));
    }

    // Tab from the first control visits every control the pointer can use (the sidebar toggle,
    // the search, each tile and its buttons) in reading order, each drawn focused.
    void keyboardReachesEveryControl() {
        Scene s;
        s.open(true, QSize(1000, 1000));
        // Keyboard focus belongs to the active window, so without this the walk could start with
        // no focused control.
        s.page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.page));
        test::KeyboardWalk walk(s.page);
        walk.walk();
        QVERIFY2(walk.missed().isEmpty(),
                 qPrintable(QStringLiteral("missed: ") + walk.missed().join(u", ") +
                            QStringLiteral("; walked: ") + walk.describe()));
        // Export 6 is pinned; its tile is reached after the search field and before the tile's own
        // pin button.
        QVERIFY2(walk.visitsInOrder({QStringLiteral("download-search-field"),
                                     QStringLiteral("download-tile-chatExport:6"),
                                     QStringLiteral("download-pin-chatExport:6")}),
                 qPrintable(walk.describe()));
        QCOMPARE(walk.firstOutOfReadingOrder(), -1);
        QVERIFY2(walk.withoutFocusLook().isEmpty(),
                 qPrintable(walk.withoutFocusLook().join(u", ")));
    }

    // Enter and Space on a failed export's tile retry it, as a click does.
    void keysActAsAClick_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void keysActAsAClick() {
        QFETCH(int, key);
        Scene s;
        s.f.server.onApi("POST", "/aiChatExport/1/retry",
                         FakeBackend::json(200, R"({"code":0,"data":{"id":1}})"));
        s.open(true, QSize(1000, 1000));
        s.page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.page));
        test::KeyboardWalk::press(s.tile(QStringLiteral("chatExport:1")), Qt::Key(key));
        QTRY_COMPARE(s.writes(), QStringList{"POST /api/admin/aiChatExport/1/retry"});
    }

    void resultMessages_data() {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("download") << false << "文件已保存到下载目录"
                                  << "复用已下载文件";
        QTest::newRow("open") << true << "文件预览已缓存"
                              << "已从预览缓存打开";
    }
    void resultMessages() {
        QFETCH(bool, preview);
        QFETCH(QString, first);
        QFETCH(QString, second);
        Scene s;
        // 1536 bytes is the size the list states for export 6, so the file matches its record.
        s.f.server.on("GET", "/e/6.pptx", fileAnswer(std::string(1536, 's')));
        s.open();
        const QString key = QStringLiteral("chatExport:6");
        MessageBar::show(s.page, QStringLiteral("旧消息"));
        // Runs the same action twice: a tap on the row previews the file, a click on the button
        // saves it. The tile is looked up again each time.
        const auto act = [&] {
            DownloadTile* tile = s.tile(key);
            if (preview) {
                clickAt(tile, textPoint(tile));
            } else {
                clickAt(s.action(key));
            }
        };
        act();
        QTRY_COMPARE(s.message(), first);  // the old one is replaced
        // The first transfer must be over before the second act. While it runs, the ring replaces
        // the button, and a tap on the row is refused, as the last part of this test shows.
        QTRY_VERIFY(!s.controller->isDownloading(s.page->list()->entry(key)->item));
        act();
        QTRY_COMPARE(s.message(), second);
        // Saving opens the file as well, so both variants record two paths, and equal paths prove
        // that the second run reused the first file.
        QCOMPARE(s.platform->opened.size(), 2);
        QCOMPARE(s.platform->opened.at(0), s.platform->opened.at(1));
        // A refused transfer shows nothing from the page: its text is the controller's. The row
        // of a file being saved is tapped while the save runs.
        MessageBar::hide(s.page);
        const QString held = QStringLiteral("chatExport:7");
        s.f.server.on("GET", "/e/7.csv",
                      s.f.server.held("csv", fileAnswer(std::string(2000, 'c'))));
        clickAt(s.action(held));
        // The save has to be under way before the row is tapped, or the tap would open a preview
        // instead of being refused.
        QTRY_VERIFY(s.controller->isDownloading(s.page->list()->entry(held)->item));
        clickAt(s.tile(held), textPoint(s.tile(held)));
        QTRY_VERIFY(s.controller->errorMessage().has_value());
        QTest::qWait(30);
        QCOMPARE(s.message(), QString());
        s.f.server.release("csv");
        QTRY_VERIFY(!s.controller->isDownloading(s.page->list()->entry(held)->item));
    }

    // The result of a transfer that ends after the page closed is not shown.
    void noMessageAfterThePageClosed() {
        Scene s;
        s.f.server.on("GET", "/e/6.pptx", s.f.server.held("file", FakeBackend::text(200, "x")));
        s.open();
        // An outer window that outlives the page, so that a message shown too late would still
        // have a place to appear and be found. It is declared after the Scene and so destroyed
        // first; the page must be gone by then, since a window deletes its children.
        QWidget window;
        window.resize(800, 600);
        s.page->setParent(&window);
        window.show();
        clickAt(s.action(QStringLiteral("chatExport:6")));
        // The two list loads and the file make three requests. Waiting for the third makes sure
        // that the transfer has reached the server before the page is deleted.
        QTRY_COMPARE(s.f.server.requestCount(), 3);
        delete s.page;
        s.page = nullptr;
        s.f.server.release("file");
        // The transfer belongs to the controller, so the file is still saved and opened without
        // the page.
        QTRY_COMPARE(s.platform->opened.size(), 1);
        QTest::qWait(30);
        QVERIFY(!MessageBar::of(&window) || MessageBar::of(&window)->text().isEmpty());
    }

    // Typing filters at each keystroke; a page shown anew starts with the kept keyword.
    void searchAtEachKeystroke() {
        Scene s;
        s.open(true, QSize(1000, 1000));
        KitSearchField* field = s.search();
        QTest::keyClicks(field, QStringLiteral("PPTX"));
        // Read without a flush: the controller has the keyword at once, and just the list waits
        // for the view update. The capitals match "报告.pptx", so the search ignores case.
        QCOMPARE(s.controller->query(), QStringLiteral("PPTX"));
        ViewSync::flushAll();
        QCOMPARE(s.page->list()->visibleKeys(), QStringList{"chatExport:6"});
        // "PPTXx" matches no entry, which switches the page from the list to its empty state.
        QTest::keyClicks(field, QStringLiteral("x"));
        ViewSync::flushAll();
        QCOMPARE(s.page->shownState(), QStringLiteral("empty"));
        QVERIFY(s.find(QStringLiteral("download-empty"))->isVisible());
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QStringLiteral("   "));
        // Spaces at the end are trimmed from the keyword, so the filter and its result stay as
        // they were.
        QCOMPARE(s.controller->query(), QStringLiteral("PPTX"));
        ViewSync::flushAll();
        QCOMPARE(s.page->list()->visibleKeys(), QStringList{"chatExport:6"});
        // The keyword lives in the controller, which outlasts the page, so the second page has to
        // fill its box from there. It shows the trimmed form, without the spaces typed before.
        delete s.page;
        s.page = nullptr;
        s.open(true, QSize(1000, 1000));
        QCOMPARE(s.search()->text(), QStringLiteral("PPTX"));  // box and list agree
        QCOMPARE(s.page->list()->visibleKeys(), QStringList{"chatExport:6"});
        s.search()->selectAll();
        QTest::keyClick(s.search(), Qt::Key_Delete);
        ViewSync::flushAll();
        // An emptied field removes the filter, and the 8 exports and 2 materials are all back.
        QCOMPARE(s.page->list()->visibleKeys().size(), 10);
    }

    // The spinner shows for a load that is not silent; a poll's silent reload keeps the list.
    void spinnerOnlyForLoadsShown() {
        Scene s;
        // Read by the server's handler, which has to run beside the test's thread: it blocks in
        // waitFor until the test goes on and releases it. Hence the atomic.
        std::atomic<bool> hold = true;
        s.f.server.onApi("GET", "/aiChatExport/page",
                         [&](const httplib::Request& req, httplib::Response& res) {
                             if (hold) s.f.server.waitFor("list");
                             FakeBackend::json(200, kExports)(req, res);
                         });
        // Built by hand and not through open(), which would wait for the held list.
        s.page = new DownloadWorkspace(s.controller.get(), {}, true);
        s.page->resize(900, 700);
        s.page->show();
        ViewSync::flushAll();
        QCOMPARE(s.page->shownState(), QStringLiteral("loading"));
        s.f.server.release("list");
        s.settle();
        QCOMPARE(s.page->shownState(), QStringLiteral("list"));
        hold = false;
        // Exports 3 and 4 are being made: the poll reloads silently.
        s.f.server.onApi("GET", "/aiChatExport/page",
                         s.f.server.held("poll", FakeBackend::json(200, kExports)));
        // The manual timers jump to the next poll without real waiting. The load begins during
        // this call, so loading() is already true on the next line, although the page must go on
        // showing the list.
        s.timers.advance(3000);
        QVERIFY(s.controller->loading());
        ViewSync::flushAll();
        QCOMPARE(s.page->shownState(), QStringLiteral("list"));
        s.f.server.release("poll");
        s.settle();
        QCOMPARE(s.page->shownState(), QStringLiteral("list"));
    }

    void emptyList() {
        Scene s(R"({"code":0,"data":{"records":[]}})", R"({"code":0,"data":{"records":[]}})");
        s.open();
        QCOMPARE(s.page->shownState(), QStringLiteral("empty"));
        QVERIFY(s.find(QStringLiteral("download-empty"))->isVisible());
    }

    // A poll that changes one entry and progress reports keep the tile widgets, the scroll
    // position and the other tiles unpainted; reports within one turn make one update.
    void pollAndProgressUpdateInPlace() {
        // Builds 200 exports of which just number 100 is pending. arg() fills the lowest marker
        // left, so the first call sets all three %1. The seconds are i % 60 with two digits: entry
        // 100 gets 00:00:40, as do 40 and 160.
        QString records;
        for (int i = 1; i <= 200; ++i) {
            if (!records.isEmpty()) records += u',';
            records += QStringLiteral(R"({"id":%1,"fileName":"文件%1.docx","fileUrl":"/e/%1.docx",)"
                                      R"("status":"%2","createTime":"2024-01-01 00:00:%3"})")
                           .arg(i)
                           .arg(i == 100 ? "PENDING" : "SUCCESS")
                           .arg(i % 60, 2, 10, QLatin1Char('0'));
        }
        const std::string pending =
            R"({"code":0,"data":{"records":[)" + records.toStdString() + "]}}";
        std::string done = pending;
        // Replaces the 7 letters of the one "PENDING", so the second answer differs from the first
        // in a single entry.
        done.replace(done.find("PENDING"), 7, "SUCCESS");
        Scene s(pending.c_str(), R"({"code":0,"data":{"records":[]}})");
        // 1000 of 4000 bytes come first, which holds the progress at 0.25.
        s.f.server.on("GET", "/e/100.docx",
                      s.f.server.inTwoParts("rest", std::string(4000, 'd'), 1000, true));
        s.open(true, QSize(1000, 700));
        DownloadList* list = s.page->list();
        const int tilesBefore = list->tileWidgets();
        // Tiles of 58 px with gaps of 8 px put about eleven into 700 px, so a limit of 20 tells a
        // list that makes tiles for its view from one that makes all 200.
        QVERIFY(tilesBefore < 20);  // only what is in view
        // Scroll to entry 100.
        const int index = int(std::find_if(list->entries().begin(), list->entries().end(),
                                           [](const DownloadTileState& e) {
                                               return e.item.key() == u"chatExport:100";
                                           }) -
                              list->entries().begin());
        // Puts two entries above number 100. It is then fully in view, and the first visible tile
        // is a different one, which the paint check further down needs.
        list->verticalScrollBar()->setValue(DownloadList::topGap +
                                            (index - 2) * DownloadList::pitch);
        ViewSync::flushAll();
        DownloadTile* tile = s.tile(QStringLiteral("chatExport:100"));
        QVERIFY(tile && tile->isVisible());
        const QStringList visible = list->visibleKeys();
        // Remembers which widget shows which key. Comparing these pointers after the poll proves
        // that the tiles were updated in place and not replaced by equal ones.
        QHash<QString, DownloadTile*> widgets;
        for (const QString& key : visible) widgets.insert(key, s.tile(key));
        const int scroll = list->verticalScrollBar()->value();
        const int tilesInView = list->tileWidgets();

        // Set up after the scrolling, so the tiles made for the new position don't count.
        ViewProbe probe(s.page);
        s.f.server.onApi("GET", "/aiChatExport/page", FakeBackend::json(200, done));
        s.timers.advance(3000);
        s.settle();
        QCOMPARE(probe.created(), 0);
        QCOMPARE(list->verticalScrollBar()->value(), scroll);
        QCOMPARE(list->visibleKeys(), visible);
        for (const QString& key : visible) QCOMPARE(s.tile(key), widgets.value(key));
        // The record has no fileSize, so the subtitle is the state alone. With SUCCESS and an
        // address the download button becomes usable.
        QCOMPARE(tile->subtitle(), QStringLiteral("导出完成"));
        QVERIFY(s.action(QStringLiteral("chatExport:100"))->isEnabled());

        // A transfer: the ring shows in the same tile; other tiles are not repainted.
        probe.reset();
        clickAt(s.action(QStringLiteral("chatExport:100")));
        QTRY_COMPARE(s.controller->progressFor(tile->state().item), std::optional<double>(0.25));
        ViewSync::flushAll();
        QCOMPARE(s.tile(QStringLiteral("chatExport:100")), tile);
        QCOMPARE(s.ring(QStringLiteral("chatExport:100"))->value(), std::optional<double>(0.25));
        QCOMPARE(probe.created(), 0);
        probe.reset();
        // One full repaint of the page gives the measure that the paints of the whole rest of the
        // transfer must stay below.
        s.page->repaint();
        const int fullPaint = probe.paints();
        probe.reset();
        // Connected before the rest is released, so it counts the reports of the second part and
        // of the end. At least two must come, or the paint check would prove little.
        QSignalSpy reports(s.controller.get(), &DownloadController::transferChanged);
        s.f.server.release("rest");
        QTRY_VERIFY(!s.controller->isDownloading(tile->state().item));
        ViewSync::flushAll();
        QVERIFY(reports.count() >= 2);
        QVERIFY(!s.ring(QStringLiteral("chatExport:100"))->isVisible());
        // No tile was made anew (the message bar showing the result is the window's).
        QCOMPARE(list->tileWidgets(), tilesInView);
        QCOMPARE(s.tile(QStringLiteral("chatExport:100")), tile);
        // The first visible tile belongs to another entry, so no report of this transfer may
        // repaint it.
        QCOMPARE(probe.paintsOf(QStringLiteral("download-tile-") + visible.first()), 0);
        QVERIFY(probe.paints() < fullPaint);
        QCOMPARE(list->verticalScrollBar()->value(), scroll);

        // A search that leaves one entry: the tiles put aside answer to no key any more, so each
        // key names only the widget that shows it.
        const QStringList before = visible;
        s.controller->search(QStringLiteral("文件100.docx"));
        ViewSync::flushAll();
        QCOMPARE(list->visibleKeys(), QStringList{QStringLiteral("chatExport:100")});
        for (const QString& key : before) {
            const auto named =
                s.page->findChildren<QWidget*>(QStringLiteral("download-tile-") + key);
            // findChildren also finds hidden tiles, so a tile put aside that kept its old name
            // would be counted here.
            QCOMPARE(int(named.size()), key == u"chatExport:100" ? 1 : 0);
        }
    }

    // A hundred polls of the list while exports are being made, each answering the same list,
    // make no tile and repaint nothing but the tiles of those exports.
    void exportPollsRepaintOnlyTheProgress() {
        Scene s;
        s.open();
        // The two unfinished exports must have armed the poll timer; otherwise advancing the time
        // would load nothing.
        QVERIFY(s.timers.pendingCount() > 0);
        QList<QWidget*> running;
        for (const char* key : {"chatExport:3", "chatExport:4"}) {
            QVERIFY(s.tile(QString::fromLatin1(key)));
            running << s.tile(QString::fromLatin1(key));
        }
        // Paints still queued from opening the page have to be done before the probe starts, or
        // they would count as caused by the polls.
        QCoreApplication::processEvents();
        // A blinking text cursor repaints its field: no field has the focus.
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        QCoreApplication::processEvents();
        ViewProbe probe(s.page);
        const int before = s.pageLoads();
        for (int i = 1; i <= 100; ++i) {
            s.timers.advance(3000);
            // Each step of 3000 ms must lead to exactly one more load. Waiting for that load
            // before the next step keeps the polls from overlapping.
            QTRY_COMPARE(s.pageLoads() - before, i);
            s.settle();
            QCoreApplication::processEvents();
        }
        QCOMPARE(probe.created(), 0);
        // Joins the names of other painted widgets into one text, so a failure shows which ones
        // they were.
        QCOMPARE(probe.paintedBesides(running).join(u' '), QString());
    }

private:
    // A member, not a local, so that it stays in force across all test functions.
    FakeMotionPreference m_motion;
};

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestDownloadWorkspace)
#include "tst_downloadworkspace.moc"
