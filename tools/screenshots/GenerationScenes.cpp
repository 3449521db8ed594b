// The image and video studio at 1280x800 and at a width with a compact toolbar: both editors
// with references, each video mode, both settings panels, the mode menu, polishing, recording,
// the foreground notice, each result phase, the viewer at 1x and 2.5x, the warning toast and the
// material library with its confirmation; against the stand-in, signed in as a new user, the
// seeded clip in the player, paused and playing, and the composer's controls under hover, focus
// and press.
#include "Shots.h"
#include "StandinApp.h"
#include "app/AppControllers.h"
#include "app/shell/ChatPage.h"
#include "core/async/Spawn.h"
#include "features/chat/application/ChatController.h"
#include "features/employees/application/GenerationController.h"
#include "features/employees/data/DemoGenerationRepository.h"
#include "features/employees/presentation/GenerationComposer.h"
#include "features/employees/presentation/GenerationResultView.h"
#include "features/employees/presentation/GenerationWorkspace.h"
#include "features/employees/presentation/MaterialLibraryDialog.h"
#include "ui/files/ComposerFilePicker.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextArea.h"
#include "ui/theme/Contrast.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/ViewSync.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>

using namespace vorlane;
using namespace shots;

namespace {

QByteArray picture(QColor colour) {
    QImage image(120, 120, QImage::Format_ARGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setBrush(Qt::white);
    p.drawEllipse(30, 30, 60, 60);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct Page {
    Page(QSize size, GenerationKind kind)
        : controller(std::make_shared<DemoGenerationRepository>()), host(size) {
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new GenerationWorkspace(kind, &controller, nullptr, {}, true);
        layout->addWidget(page);
        host.show();
        ViewSync::flushAll();
        settle(200);
    }
    ~Page() { delete page; }
    void flush(int ms = 200) {
        ViewSync::flushAll();
        settle(ms);
        ViewSync::flushAll();
    }

    GenerationController controller;
    HostWindow host;
    GenerationWorkspace* page = nullptr;
};

void editorScenes(const SceneEnv& env, QSize size, const QString& tag) {
    const QString s = env.theme;
    {
        Page p(size, GenerationKind::image);
        save(p.host, QStringLiteral("generation-image-editor-%1-").arg(tag) + s);
        p.page->composer()->promptField()->setPlainText(
            QStringLiteral("一只白色陶瓷咖啡杯，木质桌面，自然窗光"));
        p.flush();
        save(p.host, QStringLiteral("generation-image-prompt-%1-").arg(tag) + s);
        if (env.full) {
            p.page->composer()->settingsButton()->click();
            p.flush(400);
            save(p.host, QStringLiteral("generation-image-panel-%1-").arg(tag) + s);
            p.page->composer()->settingsButton()->click();
            p.flush(400);
            spawn(p.page->optimizePrompt());
            p.flush(100);
            save(p.host, QStringLiteral("generation-image-polishing-%1-").arg(tag) + s, 100);
            settle(900);
            p.page->startGeneration();
            p.flush(100);
            save(p.host, QStringLiteral("generation-image-foreground-%1-").arg(tag) + s, 200);
            p.page->showWarning(QStringLiteral("请先输入图片提示词"));
            save(p.host, QStringLiteral("generation-toast-%1-").arg(tag) + s, 300);
            settle(3200);
            p.flush();
            save(p.host, QStringLiteral("generation-image-completed-%1-").arg(tag) + s, 600);
        }
    }
    {
        Page p(size, GenerationKind::video);
        save(p.host, QStringLiteral("generation-video-editor-%1-").arg(tag) + s);
        if (env.full) {
            p.page->composer()->modeChip()->click();
            p.flush(300);
            saveWithMenu(p.host, p.page->composer()->modeMenu(),
                         QStringLiteral("generation-video-mode-menu-%1-").arg(tag) + s);
            if (auto* menu = p.page->composer()->modeMenu()) menu->dismiss();
            p.flush(300);
        }
        p.page->composer()->settingsButton()->click();
        p.flush(400);
        save(p.host, QStringLiteral("generation-video-panel-%1-").arg(tag) + s);
        // Every control of the panel stands inside the window.
        for (const char* name : {"generation-settings-close", "manage-materials-button",
                                 "generation-audio-switch", "generation-choice-15s"}) {
            QWidget* w = child<QWidget>(p.host, name);
            if (!w) continue;
            const QRect shown(w->mapTo(&p.host, QPoint(0, 0)), w->size());
            if (!p.host.rect().contains(shown))
                fail("a settings control is out of view", QString::fromLatin1(name) + u' ' + tag);
        }
        p.page->composer()->settingsButton()->click();
        p.flush(400);
    }
}

void referenceScenes(const SceneEnv& env, QSize size, const QString& tag) {
    if (!env.full) return;
    const QString s = env.theme;
    // The slots filled by hand: the page takes picked bytes as they come from a dialog.
    struct Picker : ComposerFilePicker {
        QByteArray next;
        QString name;
        QCoro::Task<std::optional<QString>> pickImage(QWidget*) override { co_return name; }
        QCoro::Task<QStringList> pickFiles(QWidget*) override { co_return QStringList(); }
        QCoro::Task<std::optional<QString>> pickFile(QWidget*, QString, QStringList) override {
            co_return name;
        }
        std::optional<QByteArray> readFile(const QString&) override { return next; }
    };
    auto picker = std::make_shared<Picker>();
    Page p(size, GenerationKind::video);
    p.page->setFilePicker(picker);
    picker->name = QStringLiteral("first.png");
    picker->next = picture(QColor(0x4a, 0x90, 0xe2));
    spawn(p.page->pickReferenceImage());
    p.flush();
    picker->name = QStringLiteral("last.png");
    picker->next = picture(QColor(0xe2, 0x7a, 0x4a));
    spawn(p.page->pickLastFrameImage());
    p.page->composer()->promptField()->setPlainText(QStringLiteral("海浪拍打礁石，镜头缓慢推进"));
    p.flush();
    save(p.host, QStringLiteral("generation-video-first-last-%1-").arg(tag) + s);
    p.page->selectVideoMode(QStringLiteral("参考图"));
    picker->name = QStringLiteral("clip.mp4");
    picker->next = QByteArray("clip");
    spawn(p.page->pickReferenceVideo());
    p.flush();
    save(p.host, QStringLiteral("generation-video-reference-%1-").arg(tag) + s);
}

void resultScenes(const SceneEnv& env, QSize size, const QString& tag) {
    const QString s = env.theme;
    {
        Page p(size, GenerationKind::image);
        p.controller.selectJob(GenerationKind::image, QStringLiteral("image-original-coffee"));
        p.flush(400);
        save(p.host, QStringLiteral("generation-result-image-%1-").arg(tag) + s);
        if (env.full) {
            auto viewer = showGenerationImageViewer(
                p.page, QStringLiteral("assets/images/original/generated_coffee.png"), nullptr,
                std::nullopt);
            settle(400);
            save(p.host, QStringLiteral("generation-viewer-1x-%1-").arg(tag) + s);
            if (auto* v = p.host.findChild<GenerationImageViewer*>("generation-image-viewer")) {
                v->setTransform(2.5, QPointF(-0.75 * v->width(), -0.75 * v->height()));
            }
            save(p.host, QStringLiteral("generation-viewer-2_5x-%1-").arg(tag) + s);
            if (auto* v = p.host.findChild<GenerationImageViewer*>("generation-image-viewer")) {
                v->requestClose();
            }
            settle(400);
        }
    }
    {
        Page p(size, GenerationKind::video);
        p.controller.selectJob(GenerationKind::video, QStringLiteral("video-original-1"));
        p.flush(400);
        save(p.host, QStringLiteral("generation-result-failed-%1-").arg(tag) + s);
        // State texts on the frame's fixed light grey read at 4.5:1.
        const QColor frameFill = QColor::fromRgb(0xE9E9E9);
        if (auto* text = p.host.findChild<KitText*>(QStringLiteral("generation-error-text"))) {
            if (contrastRatio(text->color(), frameFill) < 4.5)
                fail("the failure text does not read on the frame", text->color().name());
        }
        p.controller.selectJob(GenerationKind::video, QStringLiteral("video-original-2"));
        p.flush(400);
        save(p.host, QStringLiteral("generation-result-running-%1-").arg(tag) + s);
        if (auto* notice = p.host.findChild<GenerationProgressNotice*>(
                QStringLiteral("generation-progress"))) {
            if (contrastRatio(notice->color(), frameFill) < 4.5)
                fail("the progress text does not read on the frame", notice->color().name());
        }
    }
}

void libraryScenes(const SceneEnv& env, QSize size, const QString& tag) {
    if (!env.full) return;
    const QString s = env.theme;
    Page p(size, GenerationKind::video);
    auto running = p.page->manageMaterials();
    spawn(std::move(running));
    p.flush(400);
    save(p.host, QStringLiteral("generation-library-empty-%1-").arg(tag) + s);
    for (int i = 0; i < 5; ++i) {
        spawn(p.controller.uploadStorageFile(
            QByteArray("x"), QStringLiteral("人像素材 %1 一个较长的文件名.png").arg(i + 1),
            QStringLiteral("image")));
    }
    p.flush(400);
    save(p.host, QStringLiteral("generation-library-grid-%1-").arg(tag) + s);
    if (auto* dialog = p.host.findChild<MaterialLibraryDialog*>("material-library-dialog")) {
        if (!dialog->shownTiles().isEmpty()) {
            spawn(dialog->remove(dialog->shownTiles().first()->file()));
            p.flush(400);
            save(p.host, QStringLiteral("generation-library-confirm-%1-").arg(tag) + s);
        }
    }
}

// The video page against the stand-in: its finished clip in the player, then its editor's
// composer controls under the pointer and the keyboard.
void standinScenes(const SceneEnv& env, QSize size, const QString& tag) {
    if (!env.standin) return;
    const QString s = env.theme;
    const auto app = standinApp(env, size);
    VorlaneApp& root = *app;
    if (!signInAsDemo(root)) return;
    auto* window = root.findChild<ChatPage*>();
    ChatController& chat = root.state().controllers().chat();
    GenerationController& generation = root.state().controllers().generation();
    if (size.width() < 800 && chat.shell().sidebarOpen()) chat.shell().toggleSidebar();
    window->selectDestination(AppDestination::videoEmployee);
    waitFor([&] { return !generation.jobsFor(GenerationKind::video).isEmpty(); });
    std::optional<QString> clip;
    for (const GenerationJob& job : generation.jobsFor(GenerationKind::video)) {
        if (job.phase == GenerationPhase::completed) clip = job.id;
    }
    if (!clip) {
        fail("no finished video in the stand-in's history");
        return;
    }
    generation.selectJob(GenerationKind::video, *clip);
    ViewSync::flushAll();
    auto* player = root.findChild<RemoteVideoPlayer*>(QStringLiteral("generation-video-player"));
    if (!player) {
        fail("no video player");
        return;
    }
    settle(1500);  // the first frame
    save(root, QStringLiteral("generation-player-paused-%1-").arg(tag) + s, 300);
    // The frame's download button stands clear of the player's control bar.
    QWidget* download = child<QWidget>(root, "generation-download-button");
    QWidget* controls = child<QWidget>(root, "generation-video-controls");
    if (download && controls) {
        const QRect button(download->mapTo(&root, QPoint(0, 0)), download->size());
        const QRect bar(controls->mapTo(&root, QPoint(0, 0)), controls->size());
        if (button.intersects(bar)) fail("the download button lies on the player's controls", tag);
    }
    hover(player->playButton(), true);
    pointerClick(player->playButton());
    settle(1200);
    save(root, QStringLiteral("generation-player-playing-%1-").arg(tag) + s, 100);
    hover(player->playButton(), false);
    pointerClick(player->playButton());
    if (!env.full) return;

    generation.showEditor(GenerationKind::video);
    ViewSync::flushAll();
    settle(400);
    auto* page = root.findChild<GenerationWorkspace*>();
    if (!page || !page->composer()->modeChip()) {
        fail("no video editor");
        return;
    }
    page->composer()->promptField()->setPlainText(QStringLiteral("雨后的石板街，霓虹倒影"));
    ViewSync::flushAll();
    hover(page->composer()->settingsButton(), true);
    tabTo(root, page->composer()->modeChip(), 120);
    save(root, QStringLiteral("generation-hover-focus-%1-").arg(tag) + s, 300);
    hover(page->composer()->settingsButton(), false);
    QWidget* send = page->composer()->sendButton();
    hover(send, true);
    sendMouse(send, QEvent::MouseButtonPress, QPointF(send->width() / 2.0, send->height() / 2.0));
    save(root, QStringLiteral("generation-press-%1-").arg(tag) + s, 120);
    sendMouse(send, QEvent::MouseButtonRelease, QPointF(-40, -40));
    hover(send, false);
    settle(200);
}

const SceneGroup group("generation", [](const SceneEnv& env) {
    for (const PageSize& at : pageSizes(env, {430})) {
        editorScenes(env, at.size, at.tag);
        referenceScenes(env, at.size, at.tag);
        resultScenes(env, at.size, at.tag);
        libraryScenes(env, at.size, at.tag);
        standinScenes(env, at.size, at.tag);
    }
});

}  // namespace
