// The end of a session as the user meets it, on the real root window against the stand-in: a
// clip full screen when the user signs out, the account dialog whose memory load is answered
// 401, and the material library closed during an upload before a sign-out. Each picture is the
// whole screen, so that a window left over the sign-in page shows.
#include "Shots.h"
#include "StandinApp.h"
#include "StandinRoutes.h"
#include "app/AppControllers.h"
#include "app/VorlaneAppState.h"
#include "app/shell/ChatPage.h"
#include "core/async/Spawn.h"
#include "features/employees/application/GenerationController.h"
#include "features/employees/presentation/GenerationJobView.h"
#include "features/employees/presentation/GenerationMediaFrame.h"
#include "features/employees/presentation/GenerationWorkspace.h"
#include "features/employees/presentation/RemoteVideoPlayer.h"
#include "features/profile/application/AccountController.h"
#include "ui/kit/KitIconButton.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/ModalBarrier.h"
#include "ui/widgets/ViewSync.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

using namespace vorlane;

namespace shots {

namespace {

void saveScreen(const QString& name) {
    settle(400);
    savePicture(QGuiApplication::primaryScreen()->grabWindow(0), name);
}

// Fails when anything of the signed-in screen is still shown over the sign-in page.
void expectNothingLeft(VorlaneApp& root, const char* scene) {
    if (!waitFor([&] { return root.screen() == VorlaneApp::Screen::signIn; }))
        fail("the sign-in page did not show", QString::fromLatin1(scene));
    for (auto* barrier : root.findChildren<ModalBarrier*>()) {
        if (barrier->isVisible())
            fail("a dialog is left over the sign-in page", QString::fromLatin1(scene));
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != &root && w->isVisible())
            fail("a window is left over the sign-in page", w->objectName());
    }
}

GenerationWorkspace* openVideoStudio(VorlaneApp& root) {
    root.findChild<ChatPage*>()->selectDestination(AppDestination::videoEmployee);
    ViewSync::flushAll();
    settle(400);
    return root.findChild<GenerationWorkspace*>();
}

void fullScreenClip(const SceneEnv& env) {
    const auto app = standinApp(env, env.windowSize);
    VorlaneApp& root = *app;
    if (!signInAsDemo(root)) return;
    GenerationController& generation = root.state().controllers().generation();
    openVideoStudio(root);
    waitFor([&] { return !generation.jobsFor(GenerationKind::video).isEmpty(); });
    for (const GenerationJob& job : generation.jobsFor(GenerationKind::video)) {
        if (job.phase == GenerationPhase::completed)
            generation.selectJob(GenerationKind::video, job.id);
    }
    ViewSync::flushAll();
    auto* player = root.findChild<RemoteVideoPlayer*>(QStringLiteral("generation-video-player"));
    if (!player) {
        fail("no video player");
        return;
    }
    settle(1200);
    player->fullScreenButton()->click();
    player->playButton()->click();
    saveScreen(QStringLiteral("session-clip-fullscreen-") + env.theme);
    root.state().account().signOut();
    expectNothingLeft(root, "clip full screen");
    saveScreen(QStringLiteral("session-clip-fullscreen-signed-out-") + env.theme);
}

void accountDialogRejected(const SceneEnv& env) {
    standin::StandinSettings settings;
    settings.rejectOnce = "/app-user-memory/list";
    standin::StandinRoutes rejecting(0, settings);
    SceneEnv own = env;
    own.standin = &rejecting;
    const auto app = standinApp(own, env.windowSize);
    VorlaneApp& root = *app;
    if (!signInAsDemo(root)) return;
    if (auto* open = root.findChild<InteractiveScale*>(QStringLiteral("open-account-settings")))
        open->activate();
    settle(400);
    auto* memory = root.findChild<QWidget*>(QStringLiteral("profile-nav-memory"));
    if (!memory || !memory->isVisible())
        memory = root.findChild<QWidget*>(QStringLiteral("profile-chip-memory"));
    if (!memory) {
        fail("no memory section in the account dialog");
        return;
    }
    saveScreen(QStringLiteral("session-account-dialog-") + env.theme);
    pointerClick(memory);
    expectNothingLeft(root, "account dialog answered 401");
    saveScreen(QStringLiteral("session-account-dialog-401-") + env.theme);
}

void libraryUploadClosed(const SceneEnv& env) {
    const auto app = standinApp(env, env.windowSize);
    VorlaneApp& root = *app;
    if (!signInAsDemo(root)) return;
    GenerationController& generation = root.state().controllers().generation();
    GenerationWorkspace* page = openVideoStudio(root);
    if (!page) {
        fail("no video studio");
        return;
    }
    spawn(page->manageMaterials());
    settle(400);
    saveScreen(QStringLiteral("session-library-open-") + env.theme);
    // A large clip, as the dialog sends it, then at once the dialog closed and the user signed
    // out, before the upload is answered.
    spawn(generation.uploadStorageFile(QByteArray(16 << 20, 'v'),
                                       QStringLiteral("留在旧会话的素材.mp4"),
                                       QStringLiteral("video")));
    click(root, "material-dialog-close");
    root.state().account().signOut();
    expectNothingLeft(root, "library closed during an upload");
    settle(1500);
    if (!signInAsDemo(root)) return;
    page = openVideoStudio(root);
    if (!page) return;
    spawn(page->manageMaterials());
    settle(800);
    saveScreen(QStringLiteral("session-library-after-sign-in-") + env.theme);
    // Every type of the library, the clip's included.
    spawn(generation.loadStorageFiles(std::nullopt));
    settle(800);
    for (const StorageFileDto& file : generation.storageFiles()) {
        if (file.fileName.contains(QStringLiteral("旧会话")))
            fail("the old session's upload reached the library");
    }
}

const SceneGroup group("sessionend", [](const SceneEnv& env) {
    if (!env.full || !env.standin || env.theme != u"light") return;
    fullScreenClip(env);
    accountDialogRejected(env);
    libraryUploadClosed(env);
});

}  // namespace

}  // namespace shots
