// The projects page in the main window, signed in against the stand-in: no project open, an
// empty project, a project with cards (a pinned one, a two-line title) at 1280x800 with the
// sidebar open and closed and at 599x800 (with the empty project and the move dialog too), a
// hovered card, the focused search field and the move dialog.
#include "Shots.h"
#include "StandinApp.h"
#include "StandinRoutes.h"
#include "app/VorlaneApp.h"
#include "app/shell/ChatPage.h"
#include "core/async/Spawn.h"
#include "core/async/TimerSource.h"
#include "core/network/BackendServices.h"
#include "core/network/FolderApi.h"
#include "features/chat/application/ChatController.h"
#include "features/profile/application/AccountController.h"
#include "features/projects/application/ProjectController.h"
#include "features/projects/presentation/ProjectWorkspace.h"
#include "features/projects/presentation/ProjectWorkspaceParts.h"
#include "ui/kit/KitSearchField.h"
#include "ui/widgets/DialogRoute.h"
#include "ui/widgets/ModalBarrier.h"

#include <QAbstractButton>
#include <QPointer>

#include <memory>

using namespace vorlane;
using namespace shots;

namespace {

// The stand-in's project with conversations, and one without.
const QString kProject = QStringLiteral("2001");
const QString kEmptyProject = QStringLiteral("2004");
// Its first 20 characters name the conversation: two lines on a card.
const QString kLongQuestion =
    QStringLiteral("明年门店扩张的节奏与选址标准怎么定才稳妥？请结合现金流给出建议。");

bool hasLongTitle(const ProjectController& projects) {
    for (const ProjectSessionItem& item : projects.sessions())
        if (kLongQuestion.startsWith(item.title)) return true;
    return false;
}

// Starts a conversation with a long question and files it in the project, once per run.
QCoro::Task<> fileLongConversation(QPointer<ChatController> chat,
                                   QPointer<BackendServices> services, std::shared_ptr<bool> done) {
    if (!chat || !services) co_return;
    chat->shell().selectAdvisor(0);
    chat->transcript().send(kLongQuestion);
    const std::optional<QString> conversation = chat->shell().selectedSessionId();
    if (!conversation) co_return;
    while (chat && chat->transcript().isGenerating())
        co_await TimerSource::current().delay(std::chrono::milliseconds(50));
    if (!chat || !services) co_return;
    const std::optional<QString> record =
        co_await chat->conversations().databaseIdFor(*conversation);
    if (!record || !services) co_return;
    co_await services->folders().moveSession(*record, kProject);
    *done = true;
}

void projectScenes(const SceneEnv& env) {
    if (!env.standin) return;
    const QString& s = env.theme;
    const QSize size = env.full ? QSize(1280, 800) : env.windowSize;
    const auto app = standinApp(env, size);
    VorlaneApp& root = *app;
    if (!signInAsDemo(root)) return;
    auto* page = root.findChild<ChatPage*>();
    ChatController& chat = root.state().controllers().chat();
    ProjectController& projects = root.state().controllers().projects();
    if (!waitFor([&] { return !projects.loading() && !projects.folders().isEmpty(); }))
        fail("no project tree");

    // Fresh: no project open.
    page->selectDestination(AppDestination::projectDocument);
    save(root, QStringLiteral("projects-none-") + s, 500);

    // A conversation with a long title in the project, made as a user would: asked in the chat,
    // then filed. Once per run: the stand-in keeps it.
    spawn(projects.openFolder(kProject));
    waitFor([&] { return !projects.loadingSessions(); });
    if (!hasLongTitle(projects)) {
        auto done = std::make_shared<bool>(false);
        spawn(fileLongConversation(&chat, root.state().services(), done),
              [](std::exception_ptr) { fail("could not file the long conversation"); });
        if (!waitFor([&] { return *done; }, 20000)) fail("filing the long conversation timed out");
        page->selectDestination(AppDestination::projectDocument);
        spawn(projects.openFolder(kProject));
        if (!waitFor([&] { return !projects.loadingSessions() && hasLongTitle(projects); }))
            fail("the long conversation is not in the project");
    }

    spawn(projects.openFolder(kEmptyProject));
    waitFor([&] { return !projects.loadingSessions(); });
    save(root, QStringLiteral("projects-empty-") + s, 400);

    spawn(projects.openFolder(kProject));
    waitFor([&] { return !projects.loadingSessions(); });
    save(root, QStringLiteral("projects-cards-") + s, 400);

    auto* workspace = root.findChild<ProjectWorkspace*>();
    if (!workspace) {
        fail("no projects page");
        return;
    }
    const QStringList ids = workspace->cardIds();
    if (ids.size() < 2) fail("too few cards", ids.join(u' '));
    if (SessionCard* card = ids.isEmpty() ? nullptr : workspace->card(ids.at(1))) {
        hover(card, true);
        save(root, QStringLiteral("projects-hover-") + s, 200);
        hover(card, false);
    }
    tabTo(root, workspace->searchField(), 120);
    save(root, QStringLiteral("projects-focus-") + s, 200);
    root.setFocus(Qt::OtherFocusReason);

    if (!ids.isEmpty()) {
        click(root, qPrintable(QStringLiteral("project-session-move-") + ids.first()));
        save(root, QStringLiteral("projects-move-") + s, 400);
        // Dismissed: nothing moves.
        if (QWidget* dialog = root.findChild<QWidget*>(QStringLiteral("project-move-dialog")))
            closeDialogRoute(dialog, ModalBarrier::dismissed);
        settle(300);
    }

    chat.shell().toggleSidebar();
    save(root, QStringLiteral("projects-closed-") + s, 500);
    chat.shell().toggleSidebar();
    settle(400);

    if (!env.full) return;
    // Narrow: the sidebar would cover the page as an overlay; closed, the page shows.
    root.resize(599, 800);
    settle(300);
    if (chat.shell().sidebarOpen()) chat.shell().toggleSidebar();
    save(root, QStringLiteral("projects-narrow-") + s, 500);
    if (!ids.isEmpty()) {
        click(root, qPrintable(QStringLiteral("project-session-move-") + ids.first()));
        save(root, QStringLiteral("projects-narrow-move-") + s, 400);
        if (QWidget* dialog = root.findChild<QWidget*>(QStringLiteral("project-move-dialog")))
            closeDialogRoute(dialog, ModalBarrier::dismissed);
        settle(300);
    }
    spawn(projects.openFolder(kEmptyProject));
    waitFor([&] { return !projects.loadingSessions(); });
    save(root, QStringLiteral("projects-narrow-empty-") + s, 400);
    spawn(projects.openFolder(kProject));
    waitFor([&] { return !projects.loadingSessions(); });
    chat.shell().toggleSidebar();
    root.resize(1280, 800);
    settle(300);
}

const SceneGroup group("projects", projectScenes);

}  // namespace
