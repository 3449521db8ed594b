// The image and video studio at 1280x800 and at a width with a compact toolbar: both editors
// with references, each video mode, both settings panels, the mode menu, polishing, recording,
// the foreground notice, each result phase, the viewer at 1x and 2.5x, the warning toast and the
// material library (also in a window made smaller) with its confirmation; against the stand-in,
// signed in as a new user, the seeded clip in the player, paused and playing, its volume bar and
// its seek bar at either end focused and hovered, and the composer's controls under hover, focus
// and press.
#include "Checks.h"
#include "Shots.h"
#include "StandinApp.h"
#include "app/AppControllers.h"
#include "app/shell/ChatPage.h"
#include "core/async/Spawn.h"
#include "features/chat/application/ChatController.h"
#include "features/employees/application/GenerationController.h"
#include "features/employees/data/DemoGenerationRepository.h"
#include "features/employees/presentation/GenerationComposer.h"
#include "features/employees/presentation/GenerationImageViewer.h"
#include "features/employees/presentation/GenerationJobView.h"
#include "features/employees/presentation/GenerationMediaFrame.h"
#include "features/employees/presentation/GenerationProgressNotice.h"
#include "features/employees/presentation/GenerationWorkspace.h"
#include "features/employees/presentation/MaterialLibraryDialog.h"
#include "features/employees/presentation/RemoteVideoPlayer.h"
#include "ui/files/ComposerFilePicker.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitSegmentedControl.h"
#include "ui/kit/KitSlider.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextArea.h"
#include "ui/theme/Contrast.h"
#include "ui/widgets/AppConfirmDialog.h"
#include "ui/widgets/EmployeeHeroGraphic.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/ViewSync.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

using namespace vorlane;
using namespace shots;

namespace {

QByteArray picture(QColor colour) {
    QImage image(120, 120, QImage::Format_ARGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setBrush(Qt::white);
    p.drawEllipse(30, 30, 60, 60);
    // The painter has to finish before the image is encoded below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The smallest rectangle holding the pixels of `area` in `shot` that `pick` takes.
QRect pixelsWhere(const QImage& shot, const QRect& area, const std::function<bool(QColor)>& pick) {
    QRect found;
    // Clipping to the picture keeps each pixel read in range; an area wholly outside it gives an
    // empty rectangle and the loops do not run.
    const QRect inside = area & shot.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            // Each hit widens the rectangle: pixels (3,5) and (7,6) give one at 3,5 of 5 x 2.
            if (pick(shot.pixelColor(x, y))) found |= QRect(x, y, 1, 1);
        }
    }
    // With no pixel taken this is a null rectangle of width and height 0, which the callers' size
    // checks then reject.
    return found;
}

// The first row of each run of rows of `area` holding ink (a pixel far from `ground`).
QList<int> inkRowStarts(const QImage& shot, const QRect& area, const QColor& ground) {
    // With ink in rows 10 to 20 and 36 to 46 the result is 10 and 36. The area is not clipped
    // here, so it has to lie within the picture.
    QList<int> starts;
    bool inside = false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        bool ink = false;
        // The row is left at its first ink pixel, as one is enough to count it.
        for (int x = area.left(); x <= area.right() && !ink; ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Lightness runs from 0 to 255, so faint smoothing at the edge of a glyph, 60 or less
            // from the ground, is not ink.
            ink = std::abs(c.lightness() - ground.lightness()) > 60;
        }
        // Only the step from a blank row to an inked one opens a run; the rows after it belong to
        // the same line of text.
        if (ink && !inside) starts << y;
        inside = ink;
    }
    return starts;
}

// The widget's rectangle in the coordinates of `root`, which must be one of its ancestors; this is
// what lets a widget's place index the root's picture.
QRect shownRect(QWidget* w, QWidget* root) { return {w->mapTo(root, QPoint(0, 0)), w->size()}; }

// The job view's prompt lines stand 26.4 px apart (16 px text, line height 1.65), measured as
// the mean step between the lines' first rows of ink.
void checkPromptPitch(QWidget& root, const QString& name) {
    auto* prompt = root.findChild<QWidget*>(QStringLiteral("generation-job-prompt"));
    if (!prompt) return fail("no job prompt", name);
    const QImage shot = logicalShot(root);
    const QRect area = shownRect(prompt, &root);
    // The ground colour comes from the area's top left pixel, which therefore must not be covered
    // by text.
    const QList<int> starts = inkRowStarts(shot, area, shot.pixelColor(area.topLeft()));
    // Three starts give at least two steps to average.
    if (starts.size() < 3) return fail("too few prompt lines to measure", name);
    // Single steps fall on whole pixels, 26 or 27, and the mean evens that out: starts 100, 126,
    // 153 and 179 give 79 / 3 = 26.33, within the 0.8 allowed.
    const double pitch = double(starts.last() - starts.first()) / double(starts.size() - 1);
    if (std::abs(pitch - 26.4) > 0.8)
        fail("the prompt's lines are not 26.4 px apart", QString::number(pitch) + u' ' + name);
}

// The media frame's shadow (0x0A000000, 20 px blur) shows 6 px past its left edge and is gone
// 34 px out; on the light page only, where a 4 % shadow can be told from the page.
void checkFrameShadow(QWidget& root, const SceneEnv& env, const QString& name) {
    if (env.mode != AppThemeMode::light) return;
    auto* frame = root.findChild<QWidget*>(QStringLiteral("generation-media-frame"));
    if (!frame) return fail("no media frame", name);
    const QImage shot = logicalShot(root);
    const QRect box = shownRect(frame, &root);
    // Sampled 60 px down the left side, away from the top corner, where the shadow is weaker.
    const int y = box.top() + 60;
    const int near = shot.pixelColor(box.left() - 6, y).lightness();
    const int far = shot.pixelColor(box.left() - 34, y).lightness();
    // The page beyond the shadow must be lighter than the page beside the frame. Black at 0x0A of
    // 255 darkens white by about 10 levels at full strength and by less towards the rim, so a
    // difference of 2 is enough.
    if (far - near < 2)
        fail("the frame's shadow does not show past its edge",
             QStringLiteral("%1 against %2 ").arg(near).arg(far) + name);
}

// The "AI" badge stands out from the frame at 3:1 and its text from the badge, as measured.
void checkBadge(QWidget& root, const QString& name) {
    auto* badge = root.findChild<QWidget*>(QStringLiteral("generation-ai-badge"));
    if (!badge) return fail("no AI badge", name);
    const QImage shot = logicalShot(root);
    const QRect box = shownRect(badge, &root);
    // Two pixels in from the left edge at half height lies on the badge's fill, ahead of its text;
    // 6 px outside the edge lies on what surrounds it.
    const QColor fill = shot.pixelColor(box.left() + 2, box.center().y());
    const QColor frame = shot.pixelColor(box.left() - 6, box.center().y());
    // The second ratio holds the fill against plain white as the text's colour; the glyphs
    // themselves are not sampled.
    if (contrastRatio(fill, frame) < 3.0 || contrastRatio(fill, Qt::white) < 3.0)
        fail("the AI badge does not stand out", fill.name() + u' ' + frame.name() + u' ' + name);
}

// On a dark page the stage behind the hero's picture reads as a blue glow, not a light grey slab:
// the lightest pixel over the platform's ends, beside the picture, is not a light neutral grey.
void checkDarkStage(QWidget& root, const SceneEnv& env, const QString& name) {
    if (env.mode != AppThemeMode::dark) return;
    auto* hero = root.findChild<EmployeeHeroGraphic*>();
    if (!hero) return fail("no hero graphic", name);
    const QImage shot = logicalShot(root);
    const QPoint origin = hero->mapTo(&root, QPoint(0, 0));
    // Starting from black lets the first lighter pixel take over. If no pixel is sampled it stays
    // black and the check passes.
    QColor lightest(Qt::black);
    // The band is 50 rows high and ends 10 px above the hero's bottom edge.
    for (int y = hero->height() - 60; y < hero->height() - 10; ++y) {
        for (int x = 40; x < hero->width() - 40; x += 2) {
            // Leaves out the picture in the middle: in a hero 600 px wide, x runs from 40 to 200
            // and from 400 to 558.
            if (std::abs(x - hero->width() / 2) < 100) continue;
            const QColor c = shot.pixelColor(origin + QPoint(x, y));
            if (c.lightness() > lightest.lightness()) lightest = c;
        }
    }
    // The distance between the strongest and the weakest channel tells grey from blue:
    // (120,122,125) has 5 and fails, while (60,110,190) has 130 and passes although it is as
    // light.
    const int spread = std::max({lightest.red(), lightest.green(), lightest.blue()}) -
                       std::min({lightest.red(), lightest.green(), lightest.blue()});
    if (lightest.lightness() > 90 && spread < 24)
        fail("the dark stage shows a grey slab", lightest.name() + u' ' + name);
}

// One workspace in a window of its own, over a fresh demo repository, so jobs and uploads of one
// scene do not reach the next. The constructor shows the window and settles it, so a scene can
// save its first picture at once.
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
    // The page holds a pointer to the controller, so it goes first, while controller and window
    // are both whole. Deleting it also takes it out of the window's children, which rules out a
    // second delete.
    ~Page() { delete page; }
    // Brings the views up to date, lets events and animations run for `ms`, then syncs again for
    // changes that came in meanwhile. Scenes call it between a change and its picture.
    void flush(int ms = 200) {
        ViewSync::flushAll();
        settle(ms);
        ViewSync::flushAll();
    }

    // Declared ahead of the window so that it is built before it and destroyed after it.
    GenerationController controller;
    HostWindow host;
    GenerationWorkspace* page = nullptr;
};

void editorScenes(const SceneEnv& env, QSize size, const QString& tag) {
    const QString s = env.theme;
    {
        // The image page lives in its own block and is gone before the video page is built.
        Page p(size, GenerationKind::image);
        save(p.host, QStringLiteral("generation-image-editor-%1-").arg(tag) + s);
        checkDarkStage(p.host, env, QStringLiteral("generation-image-editor-%1-").arg(tag) + s);
        p.page->composer()->promptField()->setPlainText(
            QStringLiteral("一只白色陶瓷咖啡杯，木质桌面，自然窗光"));
        p.flush();
        save(p.host, QStringLiteral("generation-image-prompt-%1-").arg(tag) + s);
        if (env.full) {
            p.page->composer()->settingsButton()->click();
            p.flush(400);
            save(p.host, QStringLiteral("generation-image-panel-%1-").arg(tag) + s);
            // The same button opens and closes the panel; without this second click the panel
            // would stay open in the pictures that follow.
            p.page->composer()->settingsButton()->click();
            p.flush(400);
            // Started without waiting for its end, so the picture about 200 ms later catches the
            // polishing under way.
            spawn(p.page->optimizePrompt());
            p.flush(100);
            save(p.host, QStringLiteral("generation-image-polishing-%1-").arg(tag) + s, 100);
            // Leaves the polishing time to end before a generation is started with the prompt.
            settle(900);
            p.page->startGeneration();
            p.flush(100);
            save(p.host, QStringLiteral("generation-image-foreground-%1-").arg(tag) + s, 200);
            p.page->showWarning(QStringLiteral("请先输入图片提示词"));
            save(p.host, QStringLiteral("generation-toast-%1-").arg(tag) + s, 300);
            // The card on screen, its yellow fill and border, is 376 x 64 at 17 px.
            {
                const QImage shot = logicalShot(p.host);
                // Looks for yellow in the top 120 rows: red at least 20 above blue, and bright. A
                // fill like (255,247,220) is 35 apart and counts, while white and neutral greys
                // are 0 apart and do not.
                const QRect card = pixelsWhere(shot, QRect(0, 0, shot.width(), 120), [](QColor c) {
                    return c.red() - c.blue() >= 20 && c.red() > 180;
                });
                // The card is centred: in a window 1280 px wide its left edge is at (1280 - 376) /
                // 2 = 452. The comparison is exact, so one stray yellow pixel in the searched rows
                // fails it too.
                const QRect expected((p.host.width() - 376) / 2, 17, 376, 64);
                if (card != expected)
                    fail("the toast's card is not 376 x 64 at 17 px", QStringLiteral("%1,%2 %3x%4 ")
                                                                              .arg(card.x())
                                                                              .arg(card.y())
                                                                              .arg(card.width())
                                                                              .arg(card.height()) +
                                                                          tag);
            }
            // The wait covers both the toast and the generation started above, so that the next
            // picture shows the finished result without the warning.
            settle(3200);
            p.flush();
            save(p.host, QStringLiteral("generation-image-completed-%1-").arg(tag) + s, 600);
        }
    }
    {
        Page p(size, GenerationKind::video);
        save(p.host, QStringLiteral("generation-video-editor-%1-").arg(tag) + s);
        if (QWidget* chip = p.page->composer()->modeChip())
            checkChevronAfterLabel(logicalShot(p.host), placeIn(chip, &p.host),
                                   QStringLiteral("generation-video-editor-%1-").arg(tag) + s);
        if (env.full) {
            p.page->composer()->modeChip()->click();
            p.flush(300);
            saveWithMenu(p.host, p.page->composer()->modeMenu(),
                         QStringLiteral("generation-video-mode-menu-%1-").arg(tag) + s);
            // Closed before the settings button is used, so that the menu does not lie over the
            // panel's picture.
            if (auto* menu = p.page->composer()->modeMenu()) menu->dismiss();
            p.flush(300);
        }
        // The video panel is pictured in every run, the image panel only in a full one.
        p.page->composer()->settingsButton()->click();
        p.flush(400);
        save(p.host, QStringLiteral("generation-video-panel-%1-").arg(tag) + s);
        // Every control of the panel stands inside the window.
        for (const char* name : {"generation-settings-close", "manage-materials-button",
                                 "generation-audio-switch", "generation-choice-15s"}) {
            QWidget* w = child<QWidget>(p.host, name);
            // A control that is not found is passed over; the loop judges the place of those that
            // are there.
            if (!w) continue;
            const QRect shown(w->mapTo(&p.host, QPoint(0, 0)), w->size());
            // The whole rectangle has to fit, so a control one pixel past the window's edge fails.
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
        // Each pick ends at once with the prepared name and no dialog, so `name` and `next` must
        // be set before the page is asked to pick.
        QCoro::Task<std::optional<QString>> pickImage(QWidget*) override { co_return name; }
        QCoro::Task<QStringList> pickFiles(QWidget*) override { co_return QStringList(); }
        QCoro::Task<std::optional<QString>> pickFile(QWidget*, QString, QStringList) override {
            co_return name;
        }
        // The path is ignored; whatever was last put in `next` is the file's content.
        std::optional<QByteArray> readFile(const QString&) override { return next; }
    };
    // Shared with the page, which lets the scene change name and bytes between picks.
    auto picker = std::make_shared<Picker>();
    Page p(size, GenerationKind::video);
    p.page->setFilePicker(picker);
    picker->name = QStringLiteral("first.png");
    picker->next = picture(QColor(0x4a, 0x90, 0xe2));
    spawn(p.page->pickReferenceImage());
    p.flush();
    picker->name = QStringLiteral("last.png");
    // A second colour tells the last frame from the first in the picture.
    picker->next = picture(QColor(0xe2, 0x7a, 0x4a));
    spawn(p.page->pickLastFrameImage());
    p.page->composer()->promptField()->setPlainText(QStringLiteral("海浪拍打礁石，镜头缓慢推进"));
    p.flush();
    save(p.host, QStringLiteral("generation-video-first-last-%1-").arg(tag) + s);
    // The mode is switched before the clip is picked, as the first and last frame above belong to
    // another mode.
    p.page->selectVideoMode(QStringLiteral("参考图"));
    picker->name = QStringLiteral("clip.mp4");
    // These four bytes are no playable video; the scene needs just a named file with content.
    picker->next = QByteArray("clip");
    spawn(p.page->pickReferenceVideo());
    p.flush();
    save(p.host, QStringLiteral("generation-video-reference-%1-").arg(tag) + s);
}

void resultScenes(const SceneEnv& env, QSize size, const QString& tag) {
    const QString s = env.theme;
    {
        Page p(size, GenerationKind::image);
        // The job is chosen by its id in the demo repository; the ids used in this function have
        // to match the ones there.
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
                // An offset of (1 - 2.5) / 2 = -0.75 of the size keeps the enlarged picture
                // centred: a viewer 1000 px wide shows 2500 px starting at -750, with 750 px cut
                // off on either side.
                v->setTransform(2.5, QPointF(-0.75 * v->width(), -0.75 * v->height()));
            }
            save(p.host, QStringLiteral("generation-viewer-2_5x-%1-").arg(tag) + s);
            // The viewer is looked up afresh for each step, so a viewer that has gone in the
            // meantime is skipped and no old pointer is used.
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
        // The checks get the name of the picture just saved, so a failure points to the image that
        // shows it.
        checkFrameShadow(p.host, env, QStringLiteral("generation-result-failed-%1-").arg(tag) + s);
        checkBadge(p.host, QStringLiteral("generation-result-failed-%1-").arg(tag) + s);
        // State texts on the frame's fixed light grey read at 4.5:1.
        const QColor frameFill = QColor::fromRgb(0xE9E9E9);
        if (auto* text = p.host.findChild<KitText*>(QStringLiteral("generation-error-text"))) {
            if (contrastRatio(text->color(), frameFill) < 4.5)
                fail("the failure text does not read on the frame", text->color().name());
        }
        // The same page moves on to another job, which replaces the failed one in the view.
        p.controller.selectJob(GenerationKind::video, QStringLiteral("video-original-2"));
        p.flush(400);
        save(p.host, QStringLiteral("generation-result-running-%1-").arg(tag) + s);
        // This job's prompt has to wrap to three lines or more at each width, or the pitch cannot
        // be measured.
        checkPromptPitch(p.host, QStringLiteral("generation-result-running-%1-").arg(tag) + s);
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
    // The call runs on while the library is open, so it is spawned and the scene goes on to
    // picture and use the dialog.
    spawn(std::move(running));
    p.flush(400);
    save(p.host, QStringLiteral("generation-library-empty-%1-").arg(tag) + s);
    // Five uploads with long names fill the grid and put the tiles' labels under pressure. The
    // single byte of content is no image.
    for (int i = 0; i < 5; ++i) {
        spawn(p.controller.uploadStorageFile(
            QByteArray("x"), QStringLiteral("人像素材 %1 一个较长的文件名.png").arg(i + 1),
            QStringLiteral("image")));
    }
    p.flush(400);
    save(p.host, QStringLiteral("generation-library-grid-%1-").arg(tag) + s);
    if (auto* dialog = p.host.findChild<MaterialLibraryDialog*>("material-library-dialog")) {
        const QImage shot = logicalShot(p.host);
        // Each type shows its icon before its label: ink 16 + 8 px left of the label's text.
        for (int i = 0; i < dialog->typeChoice()->count(); ++i) {
            KitButton* segment = dialog->typeChoice()->segment(i);
            const QRect box = shownRect(segment, &p.host);
            const int label = segment->fontMetrics().horizontalAdvance(segment->text());
            // Read for each segment, 3 px in from its corner, since the chosen segment can have
            // another fill than the rest.
            const QColor ground = shot.pixelColor(box.left() + 3, box.top() + 3);
            // The outer 2 px are left out so that a border does not count as ink.
            const QRect ink = pixelsWhere(shot, box.adjusted(2, 2, -2, -2), [&](QColor c) {
                return std::abs(c.lightness() - ground.lightness()) > 60;
            });
            // A label 28 px wide needs ink over at least 28 + 16 + 8 - 3 = 49 px, which the text
            // alone does not reach; the 3 px are slack for blank margins in the glyphs and the
            // icon.
            if (ink.width() < label + 16 + 8 - 3)
                fail("a material type has no icon", segment->text() + u' ' + tag);
        }
        // Tiles of at most 170 px, the first at the top left of the grid.
        const QList<MaterialTile*> tiles = dialog->shownTiles();
        if (auto* grid = p.host.findChild<QWidget*>(QStringLiteral("material-grid-scroll"))) {
            for (MaterialTile* tile : tiles) {
                if (tile->width() > 170)
                    fail("a material tile is wider than 170 px", QString::number(tile->width()));
            }
            // Both tops are taken in window coordinates, so they are equal only if no gap lies
            // above the first tile and the grid is not scrolled.
            if (!tiles.isEmpty() &&
                shownRect(tiles.first(), &p.host).top() != shownRect(grid, &p.host).top())
                fail("the material grid does not start at the top", tag);
        }
    }
    // Run at this one size, because 720 x 520 would widen the narrow window instead of shrinking
    // it.
    if (tag == u"1280") {
        // The window made smaller with the library open: the dialog takes the window's size less
        // 40 px and shows whole.
        p.host.resize(720, 520);
        p.flush(400);
        save(p.host, QStringLiteral("generation-library-shrunk-%1-").arg(tag) + s);
        if (auto* dialog = child<QWidget>(p.host, "material-library-dialog")) {
            const QRect shown = placeIn(dialog, &p.host);
            // 720 - 40 = 680 and 520 - 40 = 480 are the largest sizes allowed.
            if (!p.host.rect().contains(shown) || shown.width() > 680 || shown.height() > 480)
                fail("the material library does not shrink with the window",
                     QStringLiteral("%1x%2 at %3,%4 in 720x520 ")
                             .arg(shown.width())
                             .arg(shown.height())
                             .arg(shown.x())
                             .arg(shown.y()) +
                         s);
        }
        // Back to the scene's own size, so that the confirmation below is pictured at the width
        // its name gives.
        p.host.resize(size);
        p.flush(400);
    }
    if (auto* dialog = p.host.findChild<MaterialLibraryDialog*>("material-library-dialog")) {
        if (!dialog->shownTiles().isEmpty()) {
            // The removal asks first, and nothing here answers: the scene ends with the question
            // open and the file not confirmed for removal.
            spawn(dialog->remove(dialog->shownTiles().first()->file()));
            p.flush(400);
            save(p.host, QStringLiteral("generation-library-confirm-%1-").arg(tag) + s);
            // The filled "删除" stands out from its card, in the dark theme as well.
            auto* confirm = p.host.findChild<AppConfirmDialog*>();
            if (confirm && confirm->confirmButton()) {
                const QImage shot = logicalShot(p.host);
                QWidget* button = confirm->confirmButton();
                const QRect box = shownRect(button, &p.host);
                // Near the button's top left corner, clear of the centred label; the card is read
                // 8 px to the left of the button.
                const QColor fill = shot.pixelColor(box.left() + 8, box.top() + 6);
                const QColor card = shot.pixelColor(box.left() - 8, box.center().y());
                if (contrastRatio(fill, card) < 1.5)
                    fail("the confirm button does not stand out from its card",
                         fill.name() + u' ' + card.name() + u' ' + tag);
            }
        }
    }
}

// What focus or hover adds to `idle` in `bar` keeps off the bar's edge rows and columns: the
// knob's halo and its focus ring show whole; a failure counted under `name` otherwise.
void checkHaloWhole(const QImage& idle, const QImage& shown, const QRect& bar,
                    const QString& name) {
    // Four strips one pixel thick. QRect's right() and bottom() are the last column and row inside
    // the bar, so the strips lie on the bar itself.
    const QRect edges[] = {
        QRect(bar.left(), bar.top(), bar.width(), 1),
        QRect(bar.left(), bar.bottom(), bar.width(), 1),
        QRect(bar.left(), bar.top(), 1, bar.height()),
        QRect(bar.right(), bar.top(), 1, bar.height()),
    };
    int cut = 0;
    // Corners belong to two strips and can count twice, which does no harm since a single pixel
    // already fails.
    for (const QRect& edge : edges) cut += differingPixels(idle, shown, edge, 4);
    if (cut > 0)
        fail("the knob's halo is cut at its bar's edge",
             QStringLiteral("%1 edge pixels ").arg(cut) + name);
}

// A player bar reached by Tab, then under the pointer without the focus, saved as `scene`;
// both show the knob's halo whole, and the focus ring tells them apart.
void barScenes(QWidget& root, QWidget* bar, const QString& scene, const QString& name) {
    tabTo(root, bar, 200);
    save(root, QStringLiteral("generation-player-focus-") + scene, 300);
    const QImage focused = logicalShot(root);
    // The root takes the focus so that the ring is gone before the bar is hovered; otherwise the
    // two pictures would not differ by it.
    root.setFocus(Qt::OtherFocusReason);
    hover(bar, true);
    save(root, QStringLiteral("generation-player-hover-") + scene, 300);
    const QImage hovered = logicalShot(root);
    hover(bar, false);
    settle(300);
    // The resting picture comes last, after the hover has had time to fade, and serves both halo
    // checks as the ground to compare with.
    const QImage idle = logicalShot(root);
    const QRect place = placeIn(bar, &root);
    // The ring, 1.5 px inside a 10 px halo, spans some 50 pixels.
    const int ringed = differingPixels(focused, hovered, place, 40);
    // Focus and hover both draw the halo, so the ring is what sets them apart; 30 of its roughly
    // 50 pixels are enough to pass.
    if (ringed < 30)
        fail("keyboard focus on a player bar looks like hover",
             QStringLiteral("%1 pixels apart ").arg(ringed) + name);
    checkHaloWhole(idle, focused, place, QStringLiteral("focused ") + name);
    checkHaloWhole(idle, hovered, place, QStringLiteral("hovered ") + name);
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
    // In a narrow window the sidebar is closed first, so that it does not take the page's room.
    if (size.width() < 800 && chat.shell().sidebarOpen()) chat.shell().toggleSidebar();
    window->selectDestination(AppDestination::videoEmployee);
    // The history arrives later than the sign-in. If it stays empty, the search below finds no
    // clip and reports that.
    waitFor([&] { return !generation.jobsFor(GenerationKind::video).isEmpty(); });
    std::optional<QString> clip;
    for (const GenerationJob& job : generation.jobsFor(GenerationKind::video)) {
        // The loop does not stop at a hit, so with several finished jobs the last one in the list
        // is used.
        if (job.phase == GenerationPhase::completed) clip = job.id;
    }
    if (!clip) {
        fail("no finished video in the stand-in's history");
        return;
    }
    generation.selectJob(GenerationKind::video, *clip);
    // The player is looked up after the views have taken over the selected job.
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
    // Playing on for a while moves the picture and the seek bar away from the paused scene.
    settle(1200);
    save(root, QStringLiteral("generation-player-playing-%1-").arg(tag) + s, 100);
    hover(player->playButton(), false);
    // The second click pauses again. The bar scenes compare pictures pixel by pixel, which needs a
    // clip that stands still.
    pointerClick(player->playButton());
    if (!env.full) return;

    // The volume bar (full, its knob at the right end), then the seek bar at either end, by
    // keyboard and under the pointer.
    if (QWidget* volume = child<QWidget>(root, "generation-video-volume")) {
        settle(300);
        barScenes(root, volume, QStringLiteral("volume-%1-").arg(tag) + s,
                  QStringLiteral("volume ") + tag + u'-' + s);
    }
    if (QWidget* seek = player->seekBar()) {
        for (const auto& [key, end] : {std::pair(Qt::Key_Home, QStringLiteral("start")),
                                       std::pair(Qt::Key_End, QStringLiteral("end"))}) {
            // barScenes leaves the focus on the root, so each round has to bring it back to the
            // seek bar before its key.
            tabTo(root, seek, 200);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(seek, &press);
            settle(600);  // the seek
            // The cast relies on seekBar() being a KitSlider; its value runs from 0 at the start
            // to 1 at the end.
            const double at = static_cast<KitSlider*>(seek)->value();
            // Home must give 0 and End 1, within 0.005. Off the ends, the halo checks that follow
            // would miss the places where a cut is likeliest.
            if (std::abs(at - (key == Qt::Key_End ? 1.0 : 0.0)) > 0.005)
                fail("the seek bar's knob is not at its end",
                     QStringLiteral("%1 at the %2 ").arg(at).arg(end) + tag + u'-' + s);
            // Both parts are filled in one call, giving names such as seek-start-1280- followed by
            // the theme.
            barScenes(root, seek, QStringLiteral("seek-%1-%2-").arg(end, tag) + s,
                      QStringLiteral("seek at the %1 ").arg(end) + tag + u'-' + s);
        }
    }

    // Leaves the clip for the editor, whose composer the remaining pictures show.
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
    // One picture holds both states: the settings button under the pointer and the mode chip with
    // the keyboard focus.
    hover(page->composer()->settingsButton(), true);
    tabTo(root, page->composer()->modeChip(), 120);
    save(root, QStringLiteral("generation-hover-focus-%1-").arg(tag) + s, 300);
    hover(page->composer()->settingsButton(), false);
    QWidget* send = page->composer()->sendButton();
    hover(send, true);
    sendMouse(send, QEvent::MouseButtonPress, QPointF(send->width() / 2.0, send->height() / 2.0));
    save(root, QStringLiteral("generation-press-%1-").arg(tag) + s, 120);
    // Released well outside the button, so that the press does not end as a click and start a
    // generation.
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
