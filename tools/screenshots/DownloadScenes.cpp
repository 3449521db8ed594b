// The download manager page at 1280x800 and 599x800: every tile state (failed with and without
// a reason, pending, generating, done without a file, ready and pinned, materials with and
// without a type), two running rings (a fraction and a spinning one), hover, focus and press,
// the loading spinner, the empty list and a search without a match.
#include "Shots.h"
#include "core/files/FileTestSupport.h"
#include "core/network/BackendServices.h"
#include "features/downloads/application/DownloadController.h"
#include "features/downloads/data/ApiDownloadRepository.h"
#include "features/downloads/presentation/DownloadList.h"
#include "features/downloads/presentation/DownloadWorkspace.h"
#include "support/FakeBackend.h"
#include "support/MemoryTokenPersistence.h"
#include "support/TestUtil.h"
#include "ui/kit/KitSearchField.h"
#include "ui/widgets/ViewSync.h"

#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>
#include <string>

using namespace vorlane;
using namespace shots;

namespace {

// The second record has no materialType, and has originalUrl in place of localUrl. fileSize is a
// string here and a number in kExports, so the repository meets both forms.
const char* kMaterials = R"({"code":0,"data":{"records":[
  {"id":31,"materialType":"IMAGE","prompt":"雨后的江南小镇，水墨风格","localUrl":"/m/31.png","fileName":"江南小镇.png","fileSize":"834560","createTime":"2026-12-16 09:45:00"},
  {"id":32,"prompt":"产品发布会开场视频","originalUrl":"/m/32.mp4","fileSize":"52428800","createTime":"2026-12-16 08:45:00"}]}})";
// The ids are part of the keys used below, such as chatExport:7, so they can't be renumbered
// alone. Record 7's fileSize matches the 2000 bytes its handler sends, while record 8 gives no
// size and its handler announces none. Record 5 is a success without a fileUrl.
const char* kExports = R"({"code":0,"data":{"records":[
  {"id":1,"fileName":"年度经营分析报告（终版）.docx","fileUrl":"/e/1.docx","fileSize":248320,"status":"SUCCESS","pinTime":5,"createTime":"2026-12-16 10:00:00"},
  {"id":2,"sessionName":"新品定价讨论","status":"FAILED","errorMessage":"会话内容过长，导出失败","createTime":"2026-12-16 09:30:00"},
  {"id":3,"sessionName":"渠道合作方案","fileName":"渠道合作方案.xlsx","status":"PENDING","createTime":"2026-12-16 09:00:00"},
  {"id":4,"fileName":"客户访谈纪要.md","status":"GENERATING","createTime":"2026-12-16 08:30:00"},
  {"id":5,"fileName":"客服话术整理.docx","status":"SUCCESS","createTime":"2026-12-15 20:00:00"},
  {"id":6,"sessionName":"无原因的失败","status":"FAILED","createTime":"2026-12-15 19:00:00"},
  {"id":7,"fileName":"销售数据汇总.csv","fileUrl":"/e/7.csv","fileSize":2000,"status":"SUCCESS","createTime":"2026-12-15 18:00:00"},
  {"id":8,"fileName":"培训课件.pptx","fileUrl":"/e/8.pptx","status":"SUCCESS","createTime":"2026-12-15 12:00:00"},
  {"id":9,"fileName":"合同条款审阅意见一份非常长的文件名用来看省略号是否正确显示在窄窗口里.pdf","fileUrl":"/e/9.pdf","fileSize":999,"status":"SUCCESS","createTime":"2026-12-15 11:00:00"}]}})";
const char* kNone = R"({"code":0,"data":{"records":[]}})";

// Sends the first `head` bytes, then holds the rest until the gate opens.
test::FakeBackend::Handler halfway(test::FakeBackend& server, std::string gate, std::size_t size,
                                   std::size_t head, bool withLength) {
    // The handler runs after this function has returned, so it copies its values. The server it
    // holds by reference, and must not outlive.
    return [&server, gate, size, head, withLength](const httplib::Request&,
                                                   httplib::Response& res) {
        res.status = 200;
        // Made anew for each request, and shared because the provider is copied: all copies must
        // count the same bytes.
        auto sent = std::make_shared<std::size_t>(0);
        auto provide = [&server, gate, size, head, sent](httplib::DataSink& sink) {
            // With size 2000 and head 500, the first call writes 500 bytes; the second waits here
            // for the gate, then writes the other 1500. Returning false, when the wait fails or
            // the client no longer takes data, breaks the transfer off.
            if (*sent >= head && !server.waitFor(gate)) return false;
            const std::string bytes(*sent < head ? head : size - *sent, 'x');
            if (!sink.write(bytes.data(), bytes.size())) return false;
            *sent += bytes.size();
            return true;
        };
        if (withLength) {
            // The announced length is what lets the client work out a fraction. The offset and
            // length passed in are ignored, as `sent` keeps the place.
            res.set_content_provider(size, "application/octet-stream",
                                     [provide](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         return provide(sink);
                                     });
        } else {
            res.set_chunked_content_provider(
                "application/octet-stream",
                [provide, sent, size](std::size_t, httplib::DataSink& sink) {
                    // Without a length the end has to be signalled: for 4000 bytes with a head of
                    // 700, the calls write 700, then 3300, and the third one lands here.
                    if (*sent >= size) {
                        sink.done();
                        return true;
                    }
                    return provide(sink);
                });
        }
    };
}

// The download page on a real controller, repository and client, talking to a fake server of its
// own. The constructor returns once the list has loaded, so a scene can take its picture straight
// away.
struct Page {
    Page(QSize size, const char* exports, const char* materials, bool sidebarVisible)
        : services(server.config(std::chrono::seconds(20)),
                   [] { return std::make_unique<test::MemoryTokenPersistence>(); }()),
          host(size) {
        // Waited for, so that the token is in place before anything below can send a request.
        test::awaitTask(services.tokenStore().replace(QStringLiteral("scene-token")));
        server.onApi("GET", "/aiMaterialLog/page", test::FakeBackend::json(200, materials));
        server.onApi("GET", "/aiChatExport/page", test::FakeBackend::json(200, exports));
        // Both files hang on the one gate "files", so a single release lets both finish. The first
        // is sent with its length and the second without.
        server.on("GET", "/e/7.csv", halfway(server, "files", 2000, 500, true));
        server.on("GET", "/e/8.pptx", halfway(server, "files", 4000, 700, false));
        // Downloads land in the temporary folder and vanish with it.
        platform->downloads = folder.filePath(QStringLiteral("Downloads"));
        platform->temporary = folder.filePath(QStringLiteral("tmp"));
        controller = std::make_unique<DownloadController>(
            std::make_shared<ApiDownloadRepository>(&services.materials(), &services.chatExports()),
            std::make_unique<FileDownloadService>(&services.client(), platform));
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new DownloadWorkspace(controller.get(), {}, sidebarVisible);
        layout->addWidget(page);
        host.show();
        // This wait looks at the controller and not at the widgets, so the view is flushed and
        // given time to settle before the first picture.
        waitFor([this] { return !controller->loading(); });
        ViewSync::flushAll();
        settle(200);
    }
    ~Page() {
        // Opens the gate first, so that no handler is left waiting while the server shuts down.
        // The page goes next, while the controller it points to is still alive; the members are
        // destroyed after this body.
        server.release("files");
        delete page;
    }
    // Starts the two held transfers: a fraction and a spinning ring.
    void startTransfers() {
        // A short window builds no tiles for the rows below its fold: scrolled to the end, both
        // transfers' rows are in view.
        if (!page->list()->tileFor(QStringLiteral("chatExport:8"))) {
            page->list()->verticalScrollBar()->setValue(
                page->list()->verticalScrollBar()->maximum());
            ViewSync::flushAll();
            settle(100);
        }
        for (const char* key : {"download-action-chatExport:7", "download-action-chatExport:8"})
            click(host, key);
        // Only record 7 is waited for, as it has a known length: 500 of its 2000 bytes arrive
        // before the gate, a quarter. Until its row reports progress the answer is false and the
        // wait goes on.
        waitFor([this] {
            for (const DownloadTileState& e : page->list()->entries()) {
                if (e.item.key() == u"chatExport:7") return e.progress.has_value();
            }
            return false;
        });
        ViewSync::flushAll();
    }

    // The order of these members matters: the services take their configuration from the server,
    // and the controller keeps pointers into the services. Destruction runs the other way, users
    // before what they use.
    test::FakeBackend server;
    BackendServices services;
    QTemporaryDir folder;
    std::shared_ptr<test::RecordingFilePlatform> platform =
        std::make_shared<test::RecordingFilePlatform>();
    std::unique_ptr<DownloadController> controller;
    HostWindow host;
    // Owned by `host` through its layout; ~Page() deletes it early, which also takes it out of the
    // host.
    DownloadWorkspace* page = nullptr;
};

// Each block builds a new Page, so the transfers, search text and pointer state of one can't show
// in the next. The tag names the width in each picture's file name.
void shootAt(const SceneEnv& env, QSize size, const QString& tag) {
    const QString s = env.theme;
    {
        // Of the sizes, only the one tagged 1280 shows this page with the sidebar visible.
        Page page(size, kExports, kMaterials, tag == u"1280");
        save(page.host, QStringLiteral("downloads-list-%1-").arg(tag) + s);
        page.startTransfers();
        save(page.host, QStringLiteral("downloads-transfer-%1-").arg(tag) + s, 500);
        // The tiles end where the search field ends, whether or not the list scrolls.
        auto* search = child<QWidget>(page.host, "download-search-field");
        const QStringList shown = page.page->list()->visibleKeys();
        QWidget* first = shown.isEmpty() ? nullptr : page.page->list()->tileFor(shown.first());
        if (!first) fail("no download tile shows", tag);
        if (search && first) {
            // The x just past a widget's last column, in the window's coordinates: a widget at 20
            // that is 300 wide gives 320. Tile and field have different parents, so their own
            // coordinates can't be compared, and the match must be exact.
            const auto right = [&page](QWidget* w) {
                return w->mapTo(&page.host, QPoint(w->width(), 0)).x();
            };
            if (right(first) != right(search))
                fail("the download tiles end short of the search field",
                     QStringLiteral("%1 vs %2 ").arg(right(first)).arg(right(search)) + tag);
        }
        // Leaves the function and not just this block: a run that isn't full ends with the list
        // and transfer pictures.
        if (!env.full) return;
        // The pointer on a ready row, the search box focused.
        if (auto* tile =
                page.host.findChild<QWidget*>(QStringLiteral("download-tile-chatExport:1")))
            hover(tile, true);
        if (auto* search = child<KitSearchField>(page.host, "download-search-field")) {
            // The window must be active for the field to take the focus. The Tab reason presents
            // it as coming from the keyboard.
            page.host.activateWindow();
            search->setFocus(Qt::TabFocusReason);
        }
        save(page.host, QStringLiteral("downloads-hover-focus-%1-").arg(tag) + s);
        // Pressed: a failed row held down (it would retry on release).
        if (auto* tile =
                page.host.findChild<QWidget*>(QStringLiteral("download-tile-chatExport:2"))) {
            sendMouse(tile, QEvent::MouseButtonPress, QPointF(120, tile->height() / 2.0));
            save(page.host, QStringLiteral("downloads-press-%1-").arg(tag) + s, 150);
            // Released outside the tile, so the press is no click and no retry starts.
            sendMouse(tile, QEvent::MouseButtonRelease, QPointF(-20, -20));
            hover(tile, false);
        }
        // A search without a match.
        if (auto* search = child<KitSearchField>(page.host, "download-search-field")) {
            search->setText(QStringLiteral("不存在的文件"));
            // The query goes to the controller directly, so the scene does not depend on how the
            // field reports a text set by code.
            page.controller->search(search->text());
            ViewSync::flushAll();
            save(page.host, QStringLiteral("downloads-no-match-%1-").arg(tag) + s);
        }
    }
    {
        Page page(size, kNone, kNone, true);
        save(page.host, QStringLiteral("downloads-empty-%1-").arg(tag) + s);
    }
    if (env.full) {
        Page page(size, kExports, kMaterials, true);
        // The held answer is set up after the Page exists: its constructor waits for the first
        // load to end, and would wait on the closed gate otherwise.
        page.server.onApi("GET", "/aiChatExport/page",
                          page.server.held("list", test::FakeBackend::json(200, kExports)));
        // Started but not waited for: the request stays open at the gate while the picture is
        // taken.
        auto loading = page.controller->load();
        ViewSync::flushAll();
        save(page.host, QStringLiteral("downloads-loading-%1-").arg(tag) + s, 300);
        // ~Page() opens the gate "files" but not this one, so the load is released and finished
        // here before the page is torn down.
        page.server.release("list");
        waitFor([&] { return !page.controller->loading(); });
    }
}

const SceneGroup group("downloads", [](const SceneEnv& env) {
    // The wide page comes from pageSizes(); 599 adds the narrow one.
    for (const PageSize& at : pageSizes(env, {599})) shootAt(env, at.size, at.tag);
});

}  // namespace
