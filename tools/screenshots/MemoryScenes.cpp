// The memory page: the list with conflicts, hover, focus and press on the toolbar, an open
// actions menu, the error row, the empty and loading states, a switch being saved and the
// correction dialog.
#include "Shots.h"
#include "core/network/BackendServices.h"
#include "core/network/MemoryApi.h"
#include "features/memory/application/MemoryController.h"
#include "features/memory/data/ApiMemoryRepository.h"
#include "features/memory/presentation/MemoryGlyphs.h"
#include "features/memory/presentation/MemoryList.h"
#include "features/memory/presentation/MemoryManagementView.h"
#include "support/FakeBackend.h"
#include "support/MemoryTokenPersistence.h"
#include "support/TestUtil.h"
#include "ui/kit/KitMenu.h"
#include "ui/widgets/ViewSync.h"

#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>
#include <string>

using namespace vorlane;
using namespace shots;

namespace {

// Runs the memory page against a fake backend and saves a picture of each of its states. Page
// wires the backend, a real repository and controller, and the view together, and returns from its
// constructor once the first load has ended. The long first scene reuses one Page, so each step
// undoes its hover, menu or dialog before the next, and the failing load comes last. States that
// would pass too quickly, saving and loading, are held still by keeping back the server's reply
// under a name until release is called with it.
const char* kList =
    "{\"code\":0,\"data\":["
    "{\"id\":\"a\",\"content\":\"用户希望内容表达专业、直接，重点清晰\",\"category\":\"偏好\","
    "\"createTime\":\"2026-07-23 10:20:00\"},"
    "{\"id\":\"b\",\"content\":\"用户希望回答尽量详细，并附上每一步的推导过程、参考资料和可以直接"
    "执行的清单，方便转发给团队里的其他同事一起讨论和落实\",\"category\":\"偏好\","
    "\"memoryStatus\":\"CONFLICT\",\"conflictWithId\":\"a\",\"createTime\":\"2026-07-24 "
    "09:00:00\"},"
    "{\"id\":\"c\",\"content\":\"用户经营一家餐饮门店，关注门店获客与成交\",\"category\":\"职业\","
    "\"createTime\":\"2026-07-21 14:30:00\"},"
    "{\"id\":\"d\",\"content\":\"用户常用短视频进行个人品牌推广\",\"category\":\"目标\","
    "\"createTime\":\"2026-07-19 09:15:00\"},"
    "{\"id\":\"e\",\"content\":\"用户的团队有 12 人，其中 3 人负责线上运营\",\"category\":\"团队\","
    "\"memoryStatus\":\"CONFLICT\",\"conflictWithId\":\"f\",\"createTime\":\"2026-07-05 "
    "18:45:00\"},"
    "{\"id\":\"f\",\"content\":\"用户关注企业增长、自动化与流程优化\",\"category\":\"兴趣\","
    "\"createTime\":\"2026-07-03 08:00:00\"},"
    "{\"id\":\"g\",\"content\":\"Prefers answers in Chinese with English technical terms\","
    "\"category\":\"偏好\",\"createTime\":\"上周\"}]}";
// One setting on and one off, so the page shows a switch in each position.
const char* kSettings = "{\"code\":0,\"data\":{\"memoryEnabled\":true,\"historyEnabled\":false}}";

// A fake memory service, a controller over it and the page in a host window.
struct Page {
    explicit Page(const char* list = kList)
        : services(server.config(std::chrono::seconds(20)),
                   [] { return std::make_unique<test::MemoryTokenPersistence>(); }()) {
        // The token is stored before the controller exists, so its requests find one in place.
        test::awaitTask(services.tokenStore().replace(QStringLiteral("scene-token")));
        server.onApi("GET", "/app-user-memory/list", test::FakeBackend::json(200, list));
        server.onApi("GET", "/app-user-memory/setting", test::FakeBackend::json(200, kSettings));
        // Only the reply is held: the request goes out, and the page stays in its saving state
        // until "save" is released.
        server.onApi("PUT", "/app-user-memory/setting",
                     server.held("save", test::FakeBackend::json(200, "{\"code\":0}")));
        controller = std::make_unique<MemoryController>(
            std::make_shared<ApiMemoryRepository>(&services.memory()));
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(28, 24, 28, 16);
        view = new MemoryManagementView(controller.get());
        column->addWidget(view);
        host.show();
        // Callers can rely on the rows being there once the constructor returns.
        waitFor([this] { return !controller->loading(); });
        ViewSync::flushAll();
        settle(200);
    }
    // Frees the held reply, then deletes the view by hand while the controller it was given is
    // still alive.
    ~Page() {
        server.release("save");
        delete view;
    }

    // The order of these members matters: services are built from the server's config and the
    // controller from the services, and destruction runs the other way round.
    test::FakeBackend server;
    BackendServices services;
    std::unique_ptr<MemoryController> controller;
    HostWindow host{QSize(760, 700)};
    MemoryManagementView* view = nullptr;
};

const SceneGroup group("memory", [](const SceneEnv& env) {
    const QString s = env.theme;
    {
        Page page;
        save(page.host, QStringLiteral("memory-list-") + s);

        // The pointer on the conflict marker's row actions, the search field focused.
        MemoryRow* row = page.view->list()->rowFor(QStringLiteral("b"));
        // Returns from the whole group, so the empty and loading scenes are skipped too.
        if (!row) {
            fail("no conflict row");
            return;
        }
        auto* search = child<QLineEdit>(page.host, "memory-search-field");
        if (search) {
            // A window has to be active for its field to show focus; the Tab reason makes it count
            // as keyboard focus.
            page.host.activateWindow();
            search->setFocus(Qt::TabFocusReason);
        }
        // Hover is set by hand on two buttons at once, which a real pointer could not do, and has
        // to be taken off both again below.
        hover(row->actionsButton(), true);
        hover(child<QWidget>(page.host, "memory-sort-button"), true);
        save(page.host, QStringLiteral("memory-hover-focus-") + s);
        hover(row->actionsButton(), false);
        hover(child<QWidget>(page.host, "memory-sort-button"), false);

        // Pressed: the clear button held down.
        if (auto* clear = child<QWidget>(page.host, "memory-clear-button")) {
            // A press with no release yet keeps the button down while the picture is taken.
            sendMouse(clear, QEvent::MouseButtonPress, QRectF(clear->rect()).center());
            save(page.host, QStringLiteral("memory-press-") + s, 150);
            // Let go outside: no click.
            sendMouse(clear, QEvent::MouseButtonRelease, QPointF(-20, -20));
            hover(clear, false);
        }
        settle(300);

        // The menu of a conflicting memory.
        pointerPress();
        page.view->openActions(row->entry().id, row->actionsButton());
        saveWithMenu(page.host, page.view->openMenu(), QStringLiteral("memory-menu-") + s);
        // Asked for again instead of kept from above, as the menu may be gone by now.
        if (KitMenu* menu = page.view->openMenu()) menu->dismiss();
        settle(200);

        // The correction dialog.
        page.view->openActions(QStringLiteral("a"),
                               page.view->list()->rowFor(QStringLiteral("a"))->actionsButton());
        settle(250);
        if (KitMenu* menu = page.view->openMenu()) {
            // The edit entry is looked up inside the open menu, hence the wait before it. Memory a
            // has no conflict status of its own, unlike the row used for the menu picture.
            if (auto* edit = menu->findChild<QAbstractButton*>(QStringLiteral("memory-menu-edit")))
                edit->click();
        }
        settle(400);
        save(page.host, QStringLiteral("memory-edit-") + s);
        // Closes the dialog without submitting, so it does not cover the pictures that follow.
        if (auto* cancel =
                page.host.findChild<QAbstractButton*>(QStringLiteral("memory-edit-cancel")))
            cancel->click();
        settle(300);

        // A switch being saved: both locked.
        if (auto* memory = child<QAbstractButton>(page.host, "memory-enabled-switch"))
            memory->click();
        // Brings the view up to date with the click, so the locked switches are in the picture.
        ViewSync::flushAll();
        save(page.host, QStringLiteral("memory-saving-") + s, 250);
        // Has to come before the wait, since saving cannot end while the reply is held.
        page.server.release("save");
        waitFor([&] { return !page.controller->savingSettings(); });

        // The error row: a load that fails keeps the list.
        page.server.onApi("GET", "/app-user-memory/list",
                          test::FakeBackend::json(200, "{\"code\":500,\"msg\":\"不行\"}"));
        // The reply set above has HTTP status 200, and the code 500 in its body is what makes the
        // load fail. The returned task is kept in a variable while the load runs.
        auto failing = page.controller->load(QStringLiteral("门店"));
        waitFor([&] { return !page.controller->loading(); });
        save(page.host, QStringLiteral("memory-error-") + s);
    }
    {
        // A successful reply with an empty array, which gives the empty state and not the error
        // row.
        Page page("{\"code\":0,\"data\":[]}");
        save(page.host, QStringLiteral("memory-empty-") + s);
    }
    {
        Page page;
        // The page's own load has already finished with the normal reply, so the held one meets
        // the new controller's load.
        page.server.onApi("GET", "/app-user-memory/list",
                          page.server.held("list", test::FakeBackend::json(200, kList)));
        // Detaches the page's controller first, so the view starts over with one that has no list
        // yet and shows loading instead of the old rows.
        page.view->setController(nullptr);
        auto fresh = std::make_unique<MemoryController>(
            std::make_shared<ApiMemoryRepository>(&page.services.memory()));
        page.view->setController(fresh.get());
        ViewSync::flushAll();
        save(page.host, QStringLiteral("memory-loading-") + s, 300);
        // Released before the wait, which could not see the load end otherwise.
        page.server.release("list");
        waitFor([&] { return !fresh->loading(); });
        // The new controller is destroyed at the end of this block before the page is, so the view
        // must point back to the page's own controller by then.
        page.view->setController(page.controller.get());
        settle(100);
    }
});

}  // namespace
