// The music studio against the stand-in, signed in as a new user would be, at 1280x800 and
// 599x800: the empty page, lyrics mode with the settings panel, a recording, a song being
// generated, the error line, a finished task's list playing, a busy row, the actions menu, the
// extension dialog and the error line of a song sent while an extension waits for its task.
#include "Checks.h"
#include "Shots.h"
#include "StandinApp.h"
#include "StandinRoutes.h"
#include "app/AppControllers.h"
#include "app/shell/ChatPage.h"
#include "core/async/Spawn.h"
#include "features/chat/application/ChatController.h"
#include "features/music/application/MusicController.h"
#include "features/music/presentation/MusicTrackList.h"
#include "features/music/presentation/MusicWorkspace.h"
#include "media/VoiceInput.h"
#include "support/FakeMediaPlayer.h"
#include "support/FakeVoiceRecorder.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitTextArea.h"
#include "ui/widgets/DialogRoute.h"
#include "ui/widgets/ModalBarrier.h"
#include "ui/widgets/ViewSync.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>

using namespace vorlane;
using namespace shots;

namespace {

void shootAt(const SceneEnv& env, QSize size, const QString& tag) {
    const QString s = env.theme;
    const QString suffix = tag + u'-' + s;
    // A microphone that records silence and a player that plays nothing aloud.
    const VoiceRecorderFactory savedRecorder = voiceRecorderFactory();
    auto mic = std::make_shared<vorlane::test::FakeVoiceRecorder::Control>();
    voiceRecorderFactory() = [mic] {
        return std::make_unique<vorlane::test::FakeVoiceRecorder>(mic);
    };
    vorlane::test::FakeMediaPlayers players;

    const auto app = standinApp(env, size);
    VorlaneApp& root = *app;
    if (!signInAsDemo(root)) {
        voiceRecorderFactory() = savedRecorder;
        return;
    }
    auto* window = root.findChild<ChatPage*>();
    ChatController& chat = root.state().controllers().chat();
    MusicController& music = root.state().controllers().music();
    window->selectDestination(AppDestination::musicEmployee);
    if (size.width() < 800 && chat.shell().sidebarOpen()) chat.shell().toggleSidebar();
    waitFor([&] { return !music.loadingHistory(); });
    settle(400);
    auto* page = root.findChild<MusicWorkspace*>();
    if (!page) {
        fail("no music page");
        voiceRecorderFactory() = savedRecorder;
        return;
    }
    save(root, QStringLiteral("music-empty-") + suffix, 500);
    // The mode chip: its label, then its arrow.
    if (QWidget* trigger = child<QWidget>(root, "music-mode-trigger"))
        checkChevronAfterLabel(logicalShot(root), placeIn(trigger, &root),
                               QStringLiteral("music-empty-") + suffix);
    // On a dark page the stage behind the picture reads as a blue glow, not a grey slab: the
    // lightest pixel of the platform's ends is not a light neutral grey.
    if (env.mode == AppThemeMode::dark) {
        // A short page leaves the picture out (the heading and its line show alone).
        QWidget* hero = child<QWidget>(root, "music-empty-picture");
        if (hero && hero->isVisible()) {
            const QImage shot = logicalShot(root);
            const QPoint origin = hero->mapTo(&root, QPoint(0, 0));
            QColor lightest(Qt::black);
            // Beside the studio's picture, over the platform's ends.
            for (int y = hero->height() - 60; y < hero->height() - 20; ++y) {
                for (int x = 90; x < hero->width() - 90; x += 2) {
                    if (x > 150 && x < hero->width() - 150) continue;
                    const QColor c = shot.pixelColor(origin + QPoint(x, y));
                    if (c.lightness() > lightest.lightness()) lightest = c;
                }
            }
            const int spread = std::max({lightest.red(), lightest.green(), lightest.blue()}) -
                               std::min({lightest.red(), lightest.green(), lightest.blue()});
            if (lightest.lightness() > 90 && spread < 24)
                fail("the dark stage shows a grey slab", lightest.name() + u' ' + suffix);
        }
    }

    // Lyrics mode with the settings panel, two chips and a style.
    page->setMode(true);
    ViewSync::flushAll();
    click(root, "music-settings-trigger");
    for (const QString& chip : {QStringLiteral("摇滚"), QStringLiteral("R&B")}) {
        if (auto* b = root.findChild<QAbstractButton*>(QStringLiteral("music-style-chip-") + chip))
            b->click();
    }
    ViewSync::flushAll();
    if (auto* style = child<KitTextArea>(root, "music-style-field"))
        style->setPlainText(QStringLiteral("温暖的吉他，慢节奏"));
    save(root, QStringLiteral("music-lyrics-panel-") + suffix, 500);
    // The empty state stands between the header and the open panel, clear of both.
    {
        QWidget* header = root.findChild<QWidget*>(QStringLiteral("music-header"));
        QWidget* text = child<QWidget>(root, "music-empty-text");
        QWidget* box = child<QWidget>(root, "music-composer");
        QWidget* top = child<QWidget>(root, "music-empty-heading");
        if (header && text && box && top) {
            const int headerBottom = header->mapTo(&root, QPoint(0, header->height())).y();
            const int textBottom = text->mapTo(&root, QPoint(0, text->height())).y();
            const int boxTop = box->mapTo(&root, QPoint(0, 0)).y();
            const int topY = top->mapTo(&root, QPoint(0, 0)).y();
            // Where the room above the panel is too short for the heading, its line and 16 px
            // on each side (a short window), they slide up behind the header and end on the
            // panel's edge, not under it.
            const bool roomy = boxTop - headerBottom >= textBottom - topY + 32;
            if (roomy ? topY < headerBottom || boxTop - textBottom < 16 : textBottom > boxTop)
                fail("the empty state crowds the open panel",
                     QStringLiteral("heading %1, header %2, text %3, panel %4 ")
                             .arg(topY)
                             .arg(headerBottom)
                             .arg(textBottom)
                             .arg(boxTop) +
                         suffix);
        }
    }
    if (auto* chip = root.findChild<QWidget*>(QStringLiteral("music-style-chip-流行")))
        chip->setFocus(Qt::TabFocusReason);
    if (auto* male = root.findChild<QWidget*>(QStringLiteral("music-gender-m"))) {
        hover(male, true);
        sendMouse(male, QEvent::MouseButtonPress, QPointF(male->width() / 2.0, 10));
        save(root, QStringLiteral("music-panel-press-") + suffix, 300);
        sendMouse(male, QEvent::MouseButtonRelease, QPointF(-40, -40));
        hover(male, false);
    }
    click(root, "music-settings-close");
    if (auto* prompt = child<KitTextArea>(root, "music-prompt-field")) {
        prompt->setPlainText(QStringLiteral("[Verse]\n晚风吹过街角的灯\n我们把心事写成歌"));
        prompt->setFocus(Qt::TabFocusReason);
    }
    save(root, QStringLiteral("music-lyrics-focus-") + suffix, 400);

    // A recording of a few seconds.
    click(root, "music-record-start");
    waitFor([&] { return page->voiceInput()->isRecording(); });
    settle(2100);
    save(root, QStringLiteral("music-recording-") + suffix, 100);
    click(root, "music-record-cancel");
    waitFor([&] { return !page->voiceInput()->isRecording(); });

    // A song submitted: the page shows that it is generated.
    page->setMode(false);
    if (auto* prompt = child<KitTextArea>(root, "music-prompt-field"))
        prompt->setPlainText(QStringLiteral("一首关于海边日落的民谣，温柔的女声"));
    ViewSync::flushAll();
    if (auto* send = root.findChild<QWidget*>(QStringLiteral("music-send-button")))
        hover(send, true);
    save(root, QStringLiteral("music-ready-hover-") + suffix, 300);
    // Keyboard focus and a press on the composer's controls; each press ends away from its
    // control, so nothing runs.
    const auto focusAndPress = [&](const char* focused, const char* pressed, const QString& name) {
        auto* f = root.findChild<QWidget*>(QString::fromLatin1(focused));
        auto* p = root.findChild<QWidget*>(QString::fromLatin1(pressed));
        if (!f || !p) {
            fail("no composer control", QString::fromLatin1(!f ? focused : pressed));
            return;
        }
        root.activateWindow();
        f->setFocus(Qt::TabFocusReason);
        const QPointF inside(p->width() / 2.0, p->height() / 2.0);
        hover(p, true);
        sendMouse(p, QEvent::MouseButtonPress, inside);
        save(root, name + suffix, 300);
        sendMouse(p, QEvent::MouseButtonRelease, QPointF(-40, -40));
        hover(p, false);
        settle(200);
    };
    if (auto* send = root.findChild<QWidget*>(QStringLiteral("music-send-button")))
        hover(send, false);
    focusAndPress("music-mode-trigger", "music-send-button", QStringLiteral("music-press-send-"));
    focusAndPress("music-polish-button", "music-record-start",
                  QStringLiteral("music-press-voice-"));
    focusAndPress("music-record-start", "music-polish-button",
                  QStringLiteral("music-press-polish-"));
    page->setMode(true);
    ViewSync::flushAll();
    focusAndPress("music-settings-trigger", "music-mode-trigger",
                  QStringLiteral("music-press-mode-"));
    page->setMode(false);
    ViewSync::flushAll();
    if (auto* prompt = child<KitTextArea>(root, "music-prompt-field"))
        prompt->setPlainText(QStringLiteral("一首关于海边日落的民谣，温柔的女声"));
    MusicSongRequest song;
    song.prompt = QStringLiteral("一首关于海边日落的民谣，温柔的女声");
    song.vocalGender = QStringLiteral("f");
    spawn(music.generate(song));
    waitFor([&] { return music.generating(); });
    save(root, QStringLiteral("music-generating-") + suffix, 500);

    // A second song while the first runs: the error line.
    song.prompt = QStringLiteral("又一首");
    song.vocalGender.clear();
    spawn(music.generate(song));
    save(root, QStringLiteral("music-error-") + suffix, 500);

    // A finished task: its list, one track playing.
    waitFor([&] {
        for (const auto& h : music.history())
            if (h.taskId == u"music-seed") return true;
        return false;
    });
    music.selectHistory(QStringLiteral("music-seed"));
    settle(600);
    const QStringList keys = page->trackList()->keys();
    if (keys.size() < 2) {
        fail("the seeded task shows no tracks", keys.join(u' '));
    } else {
        click(root, qPrintable(QStringLiteral("music-track-play-") + keys.first()));
        if (auto* player = players.last()) player->finishOpen();
        save(root, QStringLiteral("music-playing-") + suffix, 700);

        // A busy row: the music video's answer held back.
        auto& server = env.standin->server();
        // A gate of its own per run: a released gate stays open.
        const std::string gate = ("music-shot-" + suffix).toStdString();
        server.onApi("POST", "/aiMusic/video",
                     server.held(gate, vorlane::test::FakeBackend::json(
                                           200, R"({"code":0,"data":"mv-shot"})")));
        MusicTrackRow* second = page->trackList()->row(keys.at(1));
        if (second) {
            click(root, qPrintable(QStringLiteral("music-track-actions-") + keys.at(1)));
            if (auto* item = root.findChild<QAbstractButton*>(
                    QStringLiteral("music-track-actions-") + keys.at(1) + QStringLiteral("-video")))
                item->click();
            settle(300);
            save(root, QStringLiteral("music-busy-") + suffix, 300);
            server.release(gate);
            waitFor([&] { return !page->busyKey(); });
            settle(300);
        }

        // The actions menu of the first row.
        if (MusicTrackRow* first = page->trackList()->row(keys.first())) {
            click(root, qPrintable(QStringLiteral("music-track-actions-") + keys.first()));
            settle(300);
            if (KitMenu* menu = first->openMenu()) {
                saveWithMenu(root, menu, QStringLiteral("music-menu-") + suffix, 300);
                menu->dismiss();
            } else {
                fail("the actions menu did not open");
            }
            settle(300);
            // The extension dialog with its own title and style.
            click(root, qPrintable(QStringLiteral("music-track-actions-") + keys.first()));
            settle(300);
            if (auto* item =
                    root.findChild<QAbstractButton*>(QStringLiteral("music-track-actions-") +
                                                     keys.first() + QStringLiteral("-extend")))
                item->click();
            settle(400);
            click(root, "music-extend-keep");
            save(root, QStringLiteral("music-extend-") + suffix, 400);
            if (QWidget* dialog = root.findChild<QWidget*>(QStringLiteral("music-extend-dialog")))
                closeDialogRoute(dialog, ModalBarrier::dismissed);
            settle(300);
        }

        // An extension waiting for its task id, then a song sent: refused with the error line.
        // The held answer is a failure, so nothing is followed after it.
        const std::string extendGate = ("music-extend-shot-" + suffix).toStdString();
        server.onApi("POST", "/aiMusic/extend",
                     server.held(extendGate, vorlane::test::FakeBackend::json(
                                                 500, R"({"code":500,"msg":"held"})")));
        const QList<MusicTrackDto> tracks = music.tracks();
        if (!tracks.isEmpty()) {
            spawn(music.extendTrack(tracks.first(), std::nullopt, true, QString()));
            if (!waitFor([&] { return music.busy(); }))
                fail("the extension was not submitted", suffix);
            song.prompt = QStringLiteral("等延长时再来一首");
            spawn(music.generate(song));
            save(root, QStringLiteral("music-error-extending-") + suffix, 500);
            if (music.errorMessage() != QStringLiteral("有任务正在生成中，请稍后再试"))
                fail("a song sent while an extension waits is not refused",
                     music.errorMessage().value_or(QString()) + u' ' + suffix);
            if (QWidget* line = child<QWidget>(root, "music-error-line")) {
                const QImage shot = logicalShot(root);
                const QRect box = placeIn(line, &root);
                if (!line->isVisible() ||
                    inkBounds(shot, box, shot.pixelColor(box.topLeft()), 40).isNull())
                    fail("the error line does not show", suffix);
            }
            server.release(extendGate);
            waitFor([&] { return !music.busy(); });
            settle(300);
        }
    }
    voiceRecorderFactory() = savedRecorder;
}

const SceneGroup group("music", [](const SceneEnv& env) {
    if (!env.standin) return;
    for (const PageSize& at : pageSizes(env, {599})) shootAt(env, at.size, at.tag);
});

}  // namespace
