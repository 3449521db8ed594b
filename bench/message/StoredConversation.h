/*
 * Builds a signed-in chat window over a scripted repository and a fake backend, so that what is
 * measured depends only on the turn count and window size. The generated turns go into the
 * repository, the controllers read from it, and the page shows the controllers' state. The
 * constructor loads the session list before it creates the page. A separate event filter counts
 * paint events in a chosen widget tree.
 */
#pragma once

// One stored conversation for the benchmarks of the main window: the server's list holds just it,
// and its history is turns of 1 to 4 KB of mixed Markdown (lists, tables, code).
#include "MessageText.h"
#include "ScriptedChatRepository.h"
#include "app/AppControllers.h"
#include "app/destinations/AppDestinations.h"
#include "app/shell/ChatPage.h"
#include "app/shell/Destination.h"
#include "features/advisors/AdvisorCatalogue.h"
#include "features/chat/application/ChatController.h"
#include "features/profile/application/AccountController.h"
#include "features/profile/data/DemoAccountRepository.h"
#include "support/FakeEndpoints.h"

#include <QEvent>
#include <QList>
#include <QRandomGenerator>
#include <QSize>
#include <QWidget>

#include <memory>

namespace vorlane::bench {

inline const char* kNoRecords = "{\"code\":0,\"data\":{\"records\":[]}}";

class OneConversation final : public test::ScriptedRepository {
public:
    OneConversation() : ScriptedRepository(false) {}

protected:
    QCoro::Task<QList<ChatSessionSummary>> sessionList() override {
        ChatSessionSummary s;
        s.remoteId = QStringLiteral("s1");
        s.conversationId = QStringLiteral("c1");
        s.title = QStringLiteral("季度销售与预算复盘");
        s.assistantType = vorlaneAdvisors().at(0).code;
        co_return QList<ChatSessionSummary>{s};
    }
};

inline QList<ChatHistoryItem> storedTurns(int turns) {
    QList<ChatHistoryItem> out;
    // The fixed seed gives the same sequence of answer lengths for the same number of turns, so
    // runs can be compared.
    QRandomGenerator rng(400);
    for (int i = 0; i < turns; ++i) {
        ChatHistoryItem item;
        item.recordId = QStringLiteral("r%1").arg(i);
        item.question =
            QStringLiteral("问题 %1：请解释一下这个表格里的数字，并给出下一步的建议？").arg(i);
        // bounded(3072) yields 0 to 3071, so the target is 1024 to 4095 characters, and the cut at
        // a line end can only shorten it. The turn number picks the first section: turn 2 starts
        // at section 14.
        item.answer = answerOf(1024 + int(rng.bounded(3072)), i);
        out.append(item);
    }
    return out;
}

// The main window over its controllers and a fake backend whose list holds one conversation of
// `turns` stored turns (not opened yet), shown at `size`.
struct StoredConversationWindow {
    StoredConversationWindow(int turns, QSize size) {
        f.server.onApi("GET", "/front/aiAgent/session/page",
                       test::FakeBackend::json(200, kNoRecords));
        f.server.onApi("GET", "/aiChatExport/page", test::FakeBackend::json(200, kNoRecords));
        f.signIn();
        repo->history = storedTurns(turns);
        controllers = std::make_unique<AppControllers>(&f.services, repo);
        test::awaitTask(controllers->chat().conversations().loadSessions());
        destinations = makeAppDestinations(*controllers);
        ChatPageArgs args;
        args.controller = &controllers->chat();
        args.destinations = destinations.get();
        args.projectController = &controllers->projects();
        args.memoryController = &controllers->memory();
        args.account = &account;
        window->resize(size);
        page = new ChatPage(std::move(args), window.get());
        page->setGeometry(QRect(QPoint(), size));
        window->show();
    }
    // Deletes the page with its parent window while the account, destinations and controllers it
    // points to still exist.
    ~StoredConversationWindow() { window.reset(); }

    ChatController& chat() const { return controllers->chat(); }

    // Declared first, so destroyed last: the controllers hold a pointer to its services.
    test::ServicesFixture f;
    std::shared_ptr<OneConversation> repo = std::make_shared<OneConversation>();
    std::unique_ptr<AppControllers> controllers;
    std::unique_ptr<Destinations> destinations;
    AccountController account{std::make_shared<DemoAccountRepository>()};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Owned by the window as its Qt parent, so it is not deleted separately.
    ChatPage* page = nullptr;
};

// Counts the paints of anything below one widget.
class Paints : public QObject {
public:
    // Does not install itself. To see the descendants' events it has to be installed on the
    // application, since a filter on the root receives only the root's own.
    explicit Paints(QWidget* root) : m_root(root) {}
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The root's own paints count too. The widget check comes before the cast because other
        // objects can receive paint events.
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            (watched == m_root || m_root->isAncestorOf(static_cast<QWidget*>(watched))))
            ++count;
        // Lets every event through, so counting does not change the painting.
        return false;
    }

private:
    QWidget* m_root;
};

}  // namespace vorlane::bench
