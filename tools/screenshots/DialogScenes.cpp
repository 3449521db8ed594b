// The dialogs over a page (confirmation, rename, project name), with keyboard focus, hover and
// press on their buttons; the animated row menu with icons; the sidebar's group panels open and
// closed; a reorderable column while a row is dragged.
#include "Checks.h"
#include "Shots.h"
#include "app/shell/sidebar/ProjectNameDialog.h"
#include "app/shell/sidebar/SessionDialogs.h"
#include "app/shell/sidebar/SidebarGroupPanel.h"
#include "core/async/Spawn.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/AppConfirmDialog.h"
#include "ui/widgets/ReorderableColumn.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

using namespace vorlane;
using namespace shots;

namespace {

// Something behind the barrier, so that its dimming shows.
void fillPage(QWidget& window) {
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(40, 40, 40, 40);
    column->addWidget(new KitText(QStringLiteral("季度经营分析"), 24, QFont::Bold));
    auto* body = new KitText(QStringLiteral("本季度收入同比增长 18%，主要来自新产品线。"
                                            "成本控制良好，毛利率提升 2.3 个百分点。"),
                             16, QFont::Normal, &AppPalette::textSecondary);
    body->setWordWrap(true);
    column->addWidget(body);
    column->addWidget(new KitButton(KitButton::Variant::filled, QStringLiteral("继续对话")), 0,
                      Qt::AlignLeft);
    column->addStretch(1);
}

void pressEscape() {
    if (QWidget* focus = QApplication::focusWidget()) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(focus, &press);
    }
    settle(300);
}

// The card's buttons: Tab to one, the pointer over another, one held down.
void buttonStates(HostWindow& window, const QString& name, const char* focusKey,
                  const char* hoverKey, const char* pressKey) {
    if (auto* target = window.findChild<QWidget*>(QString::fromLatin1(focusKey))) {
        // Tab from the barrier through the card, as a keyboard user moves in.
        for (int i = 0; i < 8 && QApplication::focusWidget() != target; ++i) {
            QWidget* from = QApplication::focusWidget();
            if (!from) break;
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(from, &tab);
        }
        if (QApplication::focusWidget() != target) fail("Tab did not reach", target->objectName());
        save(window, name + QStringLiteral("-focus"), 150);
    }
    if (auto* target = window.findChild<QWidget*>(QString::fromLatin1(hoverKey))) {
        hover(target, true);
        save(window, name + QStringLiteral("-hover"), 150);
        hover(target, false);
    }
    if (auto* target = window.findChild<QWidget*>(QString::fromLatin1(pressKey))) {
        sendMouse(target, QEvent::MouseButtonPress, QRectF(target->rect()).center());
        save(window, name + QStringLiteral("-pressed"), 120);
        sendMouse(target, QEvent::MouseButtonRelease, QPointF(-5, -5));
    }
}

// The framed dialog's "确定" against its card and its "取消", in the picture just saved.
void confirmStandsOut(QWidget& window, const char* confirmKey, const char* cancelKey,
                      const QString& name) {
    auto* confirm = child<QWidget>(window, confirmKey);
    auto* cancel = child<QWidget>(window, cancelKey);
    if (!confirm || !cancel) return;
    checkConfirmStandsOut(logicalShot(window), placeIn(confirm, &window), placeIn(cancel, &window),
                          name);
}

// The lifted row of a drag, `ghost` in `window`: a shadow darkens the row under it just below its
// card, and the card hides the row it covers.
void checkLift(QWidget& window, const QRect& ghost, const QString& name) {
    const QImage shot = logicalShot(window);
    const int x = ghost.right() - 30;
    const int shaded = shot.pixelColor(x, ghost.bottom() + 3).lightness();
    const int clear = shot.pixelColor(x, ghost.bottom() + 16).lightness();
    if (clear - shaded < 6)
        fail("the dragged row casts no shadow",
             QStringLiteral("%1 against %2 ").arg(shaded).arg(clear) + name);
    // The lower part of the card, where the covered row's label would show through.
    const QRect covered(ghost.left() + 40, ghost.bottom() - 8, 90, 7);
    const QColor card = shot.pixelColor(ghost.right() - 30, ghost.bottom() - 4);
    if (!inkBounds(shot, covered, card, 40).isNull())
        fail("the dragged row lets the row below show through", name);
}

void dialogScenes(const SceneEnv& env) {
    const QString s = env.theme;
    const QSize size(900, 620);
    {
        HostWindow window(size);
        fillPage(window);
        window.show();
        window.activateWindow();
        spawn(showDeleteSessionDialog(&window));
        save(window, QStringLiteral("dialog-delete-") + s);
        buttonStates(window, QStringLiteral("dialog-delete-") + s, "app-confirm-cancel",
                     "app-confirm-close", "app-confirm-confirm");
        pressEscape();
        // A long question wraps inside the card.
        spawn(showAppConfirmDialog(
            &window, QStringLiteral("删除项目"),
            QStringLiteral("确定要删除“2024 年度市场调研与竞品分析资料汇编”吗？"
                           "项目内会话将移至默认分组。"),
            QStringLiteral("删除")));
        save(window, QStringLiteral("dialog-confirm-long-") + s);
        // Mid-way through the opening transition.
        pressEscape();
        spawn(showDeleteSessionDialog(&window));
        save(window, QStringLiteral("dialog-opening-") + s, 50);
        pressEscape();
    }
    {
        HostWindow window(size);
        fillPage(window);
        window.show();
        window.activateWindow();
        spawn(showRenameSessionDialog(&window, QStringLiteral("关于新产品定价策略的讨论")));
        save(window, QStringLiteral("dialog-rename-") + s);
        buttonStates(window, QStringLiteral("dialog-rename-") + s, "rename-session-confirm",
                     "rename-session-cancel", "rename-session-confirm");
        pressEscape();
        spawn(showRenameSessionDialog(&window, QString()));
        save(window, QStringLiteral("dialog-rename-empty-") + s);
        pressEscape();
    }
    {
        HostWindow window(size);
        fillPage(window);
        window.show();
        window.activateWindow();
        spawn(showProjectNameDialog(&window, QStringLiteral("创建项目")));
        save(window, QStringLiteral("dialog-project-") + s);
        confirmStandsOut(window, "project-dialog-confirm", "project-dialog-cancel",
                         QStringLiteral("dialog-project-") + s);
        buttonStates(window, QStringLiteral("dialog-project-") + s, "project-dialog-confirm",
                     "project-dialog-cancel", "project-dialog-confirm");
        pressEscape();
        spawn(showProjectNameDialog(&window, QStringLiteral("重命名项目"),
                                    QStringLiteral("市场调研资料")));
        save(window, QStringLiteral("dialog-project-rename-") + s);
        if (auto* close = window.findChild<QWidget*>(QStringLiteral("project-dialog-close"))) {
            hover(close, true);
            save(window, QStringLiteral("dialog-project-hover-close-") + s, 150);
            hover(close, false);
        }
        pressEscape();
    }
}

// Opens `menu` over `backdrop` as a click would. Without a window manager the display's focus
// falls back to nothing when an earlier popup hides, and Qt closes every popup once the
// application turns inactive: the backdrop is made the active window first, and the menu is
// opened again should that still close it.
bool openOver(HostWindow& backdrop, KitMenu& menu, QPoint at) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        backdrop.activateWindow();
        waitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, 1000);
        pointerPress();
        menu.popup(at);
        settle(100);
        if (waitFor([&menu] { return menu.isVisible() && menu.presence() >= 1.0; }, 1000))
            return true;
    }
    fail("menu did not stay open");
    return false;
}

void menuScenes(const SceneEnv& env) {
    const QString s = env.theme;
    // A page under the menus, so that the screen pictures show what their corners let through.
    HostWindow backdrop(QSize(600, 500));
    backdrop.move(0, 0);
    backdrop.show();
    settle(100);
    KitMenu::Options o;
    o.width = 112;
    o.itemHeight = 40;
    o.radius = 14;
    o.padding = 4;
    o.itemInset = 10;
    o.openMs = 160;
    o.closeMs = 90;
    KitMenu menu(o);
    const QColor red = QColor::fromRgba(0xFFE94B4B);
    menu.addItem(KitMenu::Icon::fromAsset(QStringLiteral("assets/images/original/pin.png")),
                 QStringLiteral("取消置顶"), {});
    menu.addItem(KitMenu::Icon::fromAsset(QStringLiteral("assets/images/original/download.png")),
                 QStringLiteral("导出"), {});
    menu.addItem(
        KitMenu::Icon::fromAsset(QStringLiteral("assets/images/original/modify_history.png"),
                                 AppPalette::of().accent),
        QStringLiteral("重命名"), {});
    KitButton* remove = menu.addItem(
        KitMenu::Icon::fromAsset(QStringLiteral("assets/images/original/del_history.png"), red),
        QStringLiteral("删除"), {}, red);
    openOver(backdrop, menu, QPoint(200, 200));
    save(menu, QStringLiteral("menu-history-") + s);
    // What the display itself shows around the menu: its corners without a compositing manager.
    if (QScreen* screen = menu.screen()) {
        const QRect around = menu.geometry().adjusted(-12, -12, 12, 12);
        savePicture(screen->grabWindow(0, around.x(), around.y(), around.width(), around.height()),
                    QStringLiteral("menu-history-screen-") + s);
    }
    hover(remove, true);
    save(menu, QStringLiteral("menu-history-hover-") + s, 150);
    hover(remove, false);
    menu.dismiss();
    settle(200);

    KitMenu::Options folder = o;
    folder.width = 132;
    folder.itemHeight = 48;
    KitMenu folderMenu(folder);
    folderMenu.addItem(QStringLiteral("置顶"), {});
    folderMenu.addItem(QStringLiteral("新建子项目"), {});
    folderMenu.addItem(QStringLiteral("重命名"), {});
    folderMenu.addItem(QStringLiteral("删除"), {}, red);
    openOver(backdrop, folderMenu, QPoint(200, 200));
    save(folderMenu, QStringLiteral("menu-folder-") + s);
    if (QScreen* screen = folderMenu.screen()) {
        const QRect around = folderMenu.geometry().adjusted(-12, -12, 12, 12);
        savePicture(screen->grabWindow(0, around.x(), around.y(), around.width(), around.height()),
                    QStringLiteral("menu-folder-screen-") + s);
    }
    folderMenu.dismiss();
    settle(200);
}

// A plain sidebar-like row for the panels and the column.
class SampleRow : public QWidget {
public:
    explicit SampleRow(QString text) : m_text(std::move(text)) { setFixedHeight(44); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppPalette& p = AppPalette::of(this);
        painter.setBrush(p.iconMuted);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(14, 13, 18, 18));
        painter.setPen(p.textSecondary);
        QFont f = font();
        f.setPixelSize(16);
        painter.setFont(f);
        painter.drawText(rect().adjusted(44, 0, -10, 0), Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
};

QWidget* sampleBody(const QStringList& labels) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 6);
    column->setSpacing(0);
    for (const QString& l : labels) column->addWidget(new SampleRow(l));
    return body;
}

void panelScenes(const SceneEnv& env) {
    const QString s = env.theme;
    HostWindow window(QSize(304, 560));
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(8, 6, 13, 6);
    column->setSpacing(10);
    auto* advisors = new SidebarGroupPanel(
        QStringLiteral("assets/images/original/agent_n.png"), QStringLiteral("VorlaneAI军师"),
        sampleBody({QStringLiteral("首席决策官"), QStringLiteral("财务分析师"),
                    QStringLiteral("产品经理")}));
    auto* employees = new SidebarGroupPanel(
        QStringLiteral("assets/images/original/digital.png"), QStringLiteral("数字员工"),
        sampleBody({QStringLiteral("图片员工"), QStringLiteral("视频员工")}));
    for (SidebarGroupPanel* panel : {advisors, employees}) {
        panel->setOnToggle([panel] { panel->setExpanded(!panel->isExpanded()); });
        column->addWidget(panel);
    }
    employees->setExpanded(false);

    auto* list = new ReorderableColumn;
    QList<QWidget*> rows;
    for (const QString& t : {QStringLiteral("周报整理"), QStringLiteral("竞品分析"),
                             QStringLiteral("招聘计划"), QStringLiteral("预算草案")}) {
        rows << new SampleRow(t);
    }
    list->setRows(rows);
    for (int i = 0; i < rows.size(); ++i) list->setHandle(rows[i], rows[i], i);
    column->addWidget(list);
    column->addStretch(1);
    window.show();
    save(window, QStringLiteral("panels-") + s);
    hover(advisors->header(), true);
    save(window, QStringLiteral("panels-hover-") + s, 150);
    hover(advisors->header(), false);
    advisors->setExpanded(false);
    save(window, QStringLiteral("panels-collapsing-") + s, 90);
    save(window, QStringLiteral("panels-collapsed-") + s);
    advisors->setExpanded(true);
    settle(300);

    // Row 0 held by its handle and moved below row 2.
    QWidget* first = rows[0];
    const QPoint start(20, 22);
    sendMouse(first, QEvent::MouseButtonPress, start);
    for (int dy = 10; dy <= 110; dy += 20) {
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(4, dy)),
                         QPointF(first->mapToGlobal(start + QPoint(4, dy))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(first, &move);
    }
    save(window, QStringLiteral("column-dragging-") + s, 100);
    // The card follows the pointer, held 22 px below its top: 110 px below the row's place.
    checkLift(window, placeIn(first, &window).translated(0, 110),
              QStringLiteral("column-dragging-") + s);
    sendMouse(first, QEvent::MouseButtonRelease, QPointF(start + QPoint(4, 110)));
}

const SceneGroup group("dialogs", [](const SceneEnv& env) {
    dialogScenes(env);
    if (!env.full) return;
    menuScenes(env);
    panelScenes(env);
});

}  // namespace
