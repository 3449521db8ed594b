// The main window's own menus as the X server shows them: signed in against the stand-in, a
// conversation row's menu and the account settings' theme menu are opened as the program opens
// them, and the screen itself is grabbed around each. On an X server without a compositing
// manager a translucent window's clear corners show black; every pixel of a corner outside the
// rounded card must show the page behind instead (counted, and the scene fails on any).
#include "Shots.h"
#include "StandinApp.h"
#include "app/shell/ChatPage.h"
#include "app/shell/sidebar/HistoryTile.h"
#include "core/async/Spawn.h"
#include "features/profile/presentation/ProfileDialog.h"
#include "ui/kit/KitMenu.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/ViewSync.h"

#include <QScreen>
#include <QScrollArea>

#include <cmath>
#include <cstdio>
#include <tuple>

using namespace vorlane;
using namespace shots;

namespace {

// Black pixels in each corner of `menu`'s window, outside its rounded card (one pixel of slack
// for the antialiased edge), as the screen shows them.
QList<int> blackCorners(KitMenu& menu) {
    QScreen* screen = menu.screen();
    if (!screen) return {};
    const QRect at = menu.geometry();
    const QImage shot = screen->grabWindow(0, at.x(), at.y(), at.width(), at.height()).toImage();
    const qreal r = menu.options().radius;
    const int side = int(std::ceil(r));
    QList<int> counts;
    for (const auto& [cx, cy, sx, sy] :
         {std::tuple{0, 0, 1, 1}, std::tuple{at.width() - 1, 0, -1, 1},
          std::tuple{0, at.height() - 1, 1, -1},
          std::tuple{at.width() - 1, at.height() - 1, -1, -1}}) {
        int count = 0;
        for (int i = 0; i < side; ++i) {
            for (int j = 0; j < side; ++j) {
                if (std::hypot(r - (i + 0.5), r - (j + 0.5)) <= r + 1) continue;
                if ((shot.pixel(cx + sx * i, cy + sy * j) & 0xFFFFFF) == 0) ++count;
            }
        }
        counts << count;
    }
    return counts;
}

void checkCorners(KitMenu* menu, const QString& name) {
    if (!menu || !waitFor([menu] { return menu->isVisible() && menu->presence() >= 1.0; }, 2000)) {
        fail("the menu did not open", name);
        return;
    }
    settle(200);
    const QList<int> black = blackCorners(*menu);
    std::printf("%s: menu %dx%d at %d,%d\n", qPrintable(name), menu->width(), menu->height(),
                menu->x(), menu->y());
    QStringList shown;
    for (int n : black) shown << QString::number(n);
    std::printf("%s: black pixels in the corners %s\n", qPrintable(name),
                qPrintable(shown.join(u' ')));
    for (int n : black) {
        if (n > 0) {
            fail("a menu shows black corners on the screen", name + u' ' + shown.join(u' '));
            break;
        }
    }
    if (QScreen* screen = menu->screen()) {
        const QRect around = menu->geometry().adjusted(-12, -12, 12, 12);
        savePicture(screen->grabWindow(0, around.x(), around.y(), around.width(), around.height()),
                    name);
    }
}

const SceneGroup group("menu-corners", [](const SceneEnv& env) {
    if (!env.full || !env.standin) return;
    const QString s = env.theme;
    const auto app = standinApp(env, QSize(1280, 800));
    VorlaneApp& root = *app;
    if (!signInAsDemo(root)) return;
    root.activateWindow();
    auto* page = root.findChild<ChatPage*>();
    // The music studio's history: the stand-in seeds a finished task there.
    page->selectDestination(AppDestination::musicEmployee);
    HistoryTile* row = nullptr;
    int seen = 0;
    waitFor(
        [&] {
            ViewSync::flushAll();
            for (HistoryTile* tile : root.findChildren<HistoryTile*>()) {
                if (!tile->isVisible()) continue;
                ++seen;
                // A row below the sidebar's end is scrolled into view first.
                const QRect on(tile->mapTo(&root, QPoint(0, 0)), tile->size());
                if (!root.rect().contains(on)) {
                    for (QWidget* up = tile->parentWidget(); up; up = up->parentWidget()) {
                        if (auto* area = qobject_cast<QScrollArea*>(up)) {
                            area->ensureWidgetVisible(tile, 0, 0);
                            break;
                        }
                    }
                    continue;
                }
                row = tile;
            }
            return row != nullptr;
        },
        15000);
    settle(300);
    if (!row) {
        fail("no conversation row in view", QStringLiteral("%1 rows shown").arg(seen));
    } else {
        hover(row->tapArea(), true);
        pointerPress();
        row->openMenu();
        // Beside the row, on the window (its button may not be laid out without a real hover).
        if (KitMenu* menu = row->menu()) menu->popup(root.mapToGlobal(QPoint(200, 60)));
        checkCorners(row->menu(), QStringLiteral("menu-corners-row-") + s);
        if (KitMenu* menu = row->menu()) menu->dismiss();
        hover(row->tapArea(), false);
        settle(300);
    }
    spawn(page->showProfile());
    settle(600);
    if (auto* dialog = root.findChild<ProfileDialog*>()) {
        pointerPress();
        dialog->openThemeMenu();
        checkCorners(dialog->openMenu(), QStringLiteral("menu-corners-theme-") + s);
        if (KitMenu* menu = dialog->openMenu()) menu->dismiss();
        settle(300);
        dialog->closeDialog();
        settle(400);
    } else {
        fail("the account settings did not open");
    }
});

}  // namespace
