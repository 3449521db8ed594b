// The slides studio at 1280x800 and 599x800: the hero, the mode menu, picked documents, the
// outline and the deck being made, the result with its download, the settings panel on both
// tabs (an upload processing), a tile's menu, the rename and delete dialogs, and, without a
// backend, the result without a download (also with a long outline that wraps), a recording and a
// document's remove mark reached by Tab.
#include "Checks.h"
#include "Shots.h"
#include "StandinApp.h"
#include "app/AppControllers.h"
#include "app/VorlaneAppState.h"
#include "app/shell/ChatPage.h"
#include "core/async/Spawn.h"
#include "features/chat/application/ChatController.h"
#include "features/ppt/application/PptController.h"
#include "features/ppt/data/DemoPptRepository.h"
#include "features/ppt/presentation/PptSettingsPanel.h"
#include "features/ppt/presentation/PptTemplateTile.h"
#include "features/ppt/presentation/PptWorkspace.h"
#include "media/VoiceInput.h"
#include "support/FakeVoiceRecorder.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitSegmentedControl.h"
#include "ui/kit/KitTextArea.h"
#include "ui/widgets/DialogRoute.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/ModalBarrier.h"
#include "ui/widgets/ViewSync.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace vorlane;
using namespace shots;

namespace {

void closeDialogs(QWidget& root, const char* key) {
    if (QWidget* dialog = root.findChild<QWidget*>(QString::fromLatin1(key)))
        closeDialogRoute(dialog, ModalBarrier::dismissed);
    settle(300);
}

// What the display shows around a pop-up and the control that opened it: a menu is a window of
// its own, which a grab of the page leaves out.
void saveScreen(QWidget* popup, QWidget* opener, const QString& name) {
    if (!popup || !popup->isVisible()) {
        fail("no pop-up", name);
        return;
    }
    settle(300);
    QScreen* screen = popup->screen();
    if (!screen) return;
    QRect around = popup->geometry();
    if (opener) around |= QRect(opener->mapToGlobal(QPoint(0, 0)), opener->size());
    around = around.adjusted(-12, -12, 12, 12).intersected(screen->geometry());
    savePicture(screen->grabWindow(0, around.x(), around.y(), around.width(), around.height()),
                name);
}

// The outline's last line keeps the box's 16 px padding below it: the whole outline in view in a
// box under its 260 px limit, or a longer one scrolled to its end.
void checkOutlinePadding(QWidget& root, const QString& name) {
    auto* scroll = child<QAbstractScrollArea>(root, "ppt-result-outline-scroll");
    if (!scroll) return;
    if (!scroll->isVisible()) return fail("no outline shows", name);
    if (scroll->height() >= 260) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settle(400);
    }
    const QImage shot = logicalShot(root);
    const QRect box = placeIn(scroll, &root);
    const QColor ground = shot.pixelColor(box.left() + 4, box.bottom() - 2);
    // Left of where an overlaid scroll bar may show.
    const QRect ink = inkBounds(shot, box.adjusted(16, 0, -24, 0), ground);
    if (ink.isNull()) return fail("the outline shows no text", name);
    if (box.bottom() - ink.bottom() < 16)
        fail("the outline's last line is cut at the box's edge",
             QStringLiteral("%1 px below it ").arg(box.bottom() - ink.bottom()) + name);
}

// A long request whose outline heading wraps over several lines.
const QString longPrompt = QStringLiteral(
    "请为公司2026年度战略发布会制作一份演示文稿：回顾过去一年在华东、华南和西南三个大区的销售表现"
    "与客户增长，分析主要竞争对手的产品策略和价格变化，总结渠道合作、线上营销与售后服务中的经验和"
    "不足，提出下一年度的市场拓展目标、重点产品路线、团队建设计划与预算安排，并在结尾给出需要管理"
    "层决策的三个关键问题；每页配一张简洁的数据图表，整体风格稳重大方，适合在两百人的会场投影播放，"
    "时长控制在二十分钟以内，另附一页术语说明、一页联系方式和一页问答环节的提纲，问答提纲按财务、"
    "市场、产品和人力四个方面各列出两到三个可能被追问的问题及简短的回答要点。");

// The start of longPrompt that, in place of `prompt` in the outline on the page, gives the outline
// the most lines well under the box's 260 px limit, cut just after the first character of its
// last heading line: at the box's whole width (the side padding left out) the heading takes a line
// fewer, so a box measured there would end on the last line. Empty (a failure counted) when no
// start does so.
QString wrappedPrompt(QWidget& root, const QString& prompt, const QString& name) {
    auto* scroll = child<QAbstractScrollArea>(root, "ppt-result-outline-scroll");
    auto* outline = child<QLabel>(root, "ppt-result-outline");
    if (!scroll || !outline) {
        fail("no outline shows", name);
        return {};
    }
    QLabel measure;
    measure.setFont(outline->font());
    measure.setTextFormat(Qt::PlainText);
    measure.setWordWrap(true);
    measure.setTextInteractionFlags(outline->textInteractionFlags());
    const auto heightAt = [&](const QString& start, int width) {
        measure.setText(QString(outline->text()).replace(prompt, start));
        return measure.heightForWidth(width);
    };
    const int width = scroll->width() - 2 * 16;
    QString found;
    int tallest = 0;
    for (qsizetype n = 1; n <= longPrompt.size(); ++n) {
        const int height = heightAt(longPrompt.left(n), width);
        if (height + 2 * 16 > 250) break;
        if (height > tallest) {
            tallest = height;
            found = longPrompt.left(n);
        }
    }
    if (found.isEmpty() || heightAt(found, width + 2 * 16) >= tallest) {
        fail("no outline wraps so that its box's width holds it in a line fewer", name);
        return {};
    }
    return found;
}

QPointF middle(QWidget* w) { return QRectF(w->rect()).center(); }

void send(QWidget& root) {
    if (auto* control = child<InteractiveScale>(root, "ppt-send")) control->activate();
}

void typePrompt(QWidget& root, const QString& text) {
    if (auto* prompt = child<KitTextArea>(root, "ppt-prompt-field")) {
        prompt->setPlainText(text);
        prompt->moveCursor(QTextCursor::End);
    }
}

void pptStandinScenes(const SceneEnv& env, QSize size, const QString& tag) {
    const QString& s = env.theme;
    const auto app = standinApp(env, size);
    VorlaneApp& root = *app;
    if (!signInAsDemo(root)) return;
    auto* page = root.findChild<ChatPage*>();
    ChatController& chat = root.state().controllers().chat();
    PptController& ppt = root.state().controllers().ppt();
    if (size.width() < 700 && chat.shell().sidebarOpen()) chat.shell().toggleSidebar();
    page->selectDestination(AppDestination::pptEmployee);
    waitFor([&] { return root.findChild<PptWorkspace*>() != nullptr; });
    waitFor([&] { return !ppt.loading() && !ppt.templates().isEmpty(); });
    auto* workspace = root.findChild<PptWorkspace*>();
    if (!workspace) {
        fail("no slides page");
        return;
    }
    save(root, "ppt-hero-" + tag + s, 600);
    if (QWidget* chip = child<QWidget>(root, "ppt-mode-chip"))
        checkChevronAfterLabel(logicalShot(root), placeIn(chip, &root), "ppt-hero-" + tag + s);

    workspace->openModeMenu();
    save(root, "ppt-mode-menu-" + tag + s, 300);
    saveScreen(workspace->modeMenu(), child<QWidget>(root, "ppt-mode-chip"),
               "ppt-mode-menu-screen-" + tag + s);
    if (workspace->modeMenu()) workspace->modeMenu()->close();
    settle(200);

    typePrompt(root, QStringLiteral("2026 年第一季度销售复盘与下季度计划"));
    workspace->setPickedFiles({QStringLiteral("C:\\Users\\demo\\Documents\\一季度销售数据.xlsx"),
                               QStringLiteral("/home/demo/客户访谈纪要（完整版）.docx"),
                               QStringLiteral("/home/demo/竞品分析.pdf")});
    save(root, "ppt-chips-" + tag + s, 300);
    workspace->setPickedFiles({});

    workspace->setSettingsOpen(true);
    save(root, "ppt-settings-catalogue-" + tag + s, 500);
    if (auto* tabs = child<KitSegmentedControl>(root, "ppt-template-tabs"))
        tabs->segment(1)->click();
    spawn(
        ppt.uploadCustomTemplate(QByteArray("PK standin template"), QStringLiteral("新模板.pptx")));
    settle(200);
    save(root, "ppt-settings-own-uploading-" + tag + s, 400);
    waitFor([&] { return !ppt.uploadingTemplate(); }, 15000);
    ViewSync::flushAll();
    save(root, "ppt-settings-own-" + tag + s, 600);
    const QList<PptTemplateItem> own = ppt.customTemplates();
    if (!own.isEmpty()) {
        auto* tile = root.findChild<PptTemplateTile*>("ppt-template-tile-" + own.first().id);
        if (tile) {
            tile->openMenu();
            save(root, "ppt-tile-menu-" + tag + s, 300);
            saveScreen(tile->menu(), tile, "ppt-tile-menu-screen-" + tag + s);
            if (tile->menu()) {
                if (auto* rename = tile->menu()->findChild<QAbstractButton*>(
                        "ppt-template-rename-" + own.first().id))
                    rename->click();
            }
            save(root, "ppt-rename-" + tag + s, 500);
            closeDialogs(root, "ppt-rename-dialog");
            tile->openMenu();
            if (tile->menu()) {
                if (auto* remove = tile->menu()->findChild<QAbstractButton*>(
                        "ppt-template-delete-" + own.first().id))
                    remove->click();
            }
            save(root, "ppt-delete-" + tag + s, 500);
            closeDialogs(root, "app-confirm-dialog");
        }
    }
    workspace->setSettingsOpen(false);
    settle(300);

    typePrompt(root, QStringLiteral("2026 年第一季度销售复盘与下季度计划"));
    send(root);
    waitFor([&] { return ppt.phase() == PptPhase::outlining; }, 2000);
    save(root, "ppt-outlining-" + tag + s, 300);
    waitFor([&] { return ppt.phase() == PptPhase::generating; }, 5000);
    save(root, "ppt-generating-" + tag + s, 300);
    waitFor([&] { return ppt.phase() == PptPhase::completed; }, 15000);
    save(root, "ppt-result-" + tag + s, 500);
    checkOutlinePadding(root, "ppt-result-" + tag + s);

    ppt.showEditor();
    settle(200);
    if (size.width() < 700 && !chat.shell().sidebarOpen()) chat.shell().toggleSidebar();
}

void pptLocalScenes(const SceneEnv& env, QSize size, const QString& tag) {
    const QString& s = env.theme;
    PptController demo(std::make_shared<DemoPptRepository>());
    QTemporaryDir folder;
    auto control = std::make_shared<test::FakeVoiceRecorder::Control>();
    HostWindow window(size);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    PptWorkspaceEnvironment environment;
    environment.recorder = [control] { return std::make_unique<test::FakeVoiceRecorder>(control); };
    const QString path = folder.path();
    environment.voiceFolder = [path] { return path; };
    auto* workspace = new PptWorkspace(&demo, nullptr, {}, false, std::move(environment));
    column->addWidget(workspace);
    window.show();
    settle(300);
    window.activateWindow();

    // The controls under the pointer, pressed and with keyboard focus: hover on a document's
    // chip, the mode chip reached by Tab (the send control is a tap target: Enter sends), then
    // the chip and the send control pressed.
    const QString request = QStringLiteral("新员工入职培训");
    typePrompt(window, request);
    workspace->setPickedFiles(
        {QStringLiteral("/home/demo/培训手册.pdf"), QStringLiteral("/home/demo/制度汇编.docx")});
    settle(200);
    auto* modeChip = child<QWidget>(window, "ppt-mode-chip");
    auto* fileChip = child<QWidget>(window, "ppt-file-chip-1");
    auto* sendControl = child<QWidget>(window, "ppt-send");
    if (modeChip && fileChip && sendControl) {
        hover(fileChip, true);
        tabTo(window, modeChip, 120);
        save(window, "ppt-controls-hover-focus-" + tag + s, 300);
        hover(fileChip, false);
        sendMouse(fileChip, QEvent::MouseButtonPress, middle(fileChip));
        sendMouse(sendControl, QEvent::MouseButtonPress, middle(sendControl));
        save(window, "ppt-controls-pressed-" + tag + s, 200);
        // Released away from them: no tap.
        sendMouse(sendControl, QEvent::MouseButtonRelease, QPointF(-40, -40));
        sendMouse(fileChip, QEvent::MouseButtonRelease, QPointF(-40, -40));
    }
    // Tab reaches the documents' remove marks before the prompt.
    if (auto* remove = child<QWidget>(window, "ppt-file-chip-remove-1")) {
        tabTo(window, remove, 120);
        save(window, "ppt-chip-remove-focus-" + tag + s, 300);
    }
    workspace->setPickedFiles({});

    // The panel's controls: hover on a tile and a slide count, a tile pressed, one focused.
    workspace->setSettingsOpen(true);
    settle(400);
    const QList<PptTemplateTile*> tiles = window.findChildren<PptTemplateTile*>();
    auto* count = child<QWidget>(window, "ppt-slide-count-30");
    if (tiles.size() >= 3 && count) {
        hover(tiles.at(0), true);
        hover(count, true);
        sendMouse(tiles.at(1), QEvent::MouseButtonPress, middle(tiles.at(1)));
        tiles.at(2)->setFocus(Qt::TabFocusReason);
        save(window, "ppt-tiles-interaction-" + tag + s, 300);
        sendMouse(tiles.at(1), QEvent::MouseButtonRelease, QPointF(-40, -40));
        hover(tiles.at(0), false);
        hover(count, false);
    } else {
        fail("no tiles or slide count");
    }
    workspace->setSettingsOpen(false);
    settle(300);

    click(window, "ppt-voice");
    waitFor([&] { return workspace->voice()->isRecording(); }, 2000);
    save(window, "ppt-recording-" + tag + s, 300);
    spawn(workspace->voice()->cancelVoice());
    settle(200);
    send(window);
    waitFor([&] { return demo.phase() == PptPhase::completed; }, 4000);
    save(window, "ppt-result-demo-" + tag + s, 400);
    checkOutlinePadding(window, "ppt-result-demo-" + tag + s);

    // A long outline whose heading wraps, its last line barely begun, in a box under its limit.
    const QString wrapped = "ppt-result-demo-wrapped-" + tag + s;
    const QString prompt = wrappedPrompt(window, request, wrapped);
    if (prompt.isEmpty()) return;
    demo.showEditor();
    settle(200);
    typePrompt(window, prompt);
    send(window);
    waitFor([&] { return demo.phase() == PptPhase::completed; }, 4000);
    save(window, wrapped, 400);
    if (auto* scroll = child<QWidget>(window, "ppt-result-outline-scroll");
        scroll && scroll->height() >= 260)
        fail("the wrapped outline reaches the box's limit", wrapped);
    checkOutlinePadding(window, wrapped);
}

void pptScenes(const SceneEnv& env) {
    for (const PageSize& at : pageSizes(env, {599})) {
        // The main run names its two sizes; a variant its window's width.
        const QString tag = !env.full          ? at.tag + u'-'
                            : at.tag == u"599" ? QStringLiteral("narrow-")
                                               : QStringLiteral("wide-");
        pptLocalScenes(env, at.size, tag);
        if (env.standin) pptStandinScenes(env, at.size, tag);
    }
}

const SceneGroup group("ppt", pptScenes);

}  // namespace
