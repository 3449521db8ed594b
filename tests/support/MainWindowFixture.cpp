/*
 * Builds the main window over a scripted backend, drives it as a user would and reads back what it
 * shows. The constructor goes from canned answers to sign-in, controllers, loaded conversations
 * and destinations, and only then makes the page, which holds plain pointers to these. Animation
 * time moves only in settle(), so a test calls it after an action whose effect is posted or
 * animated.
 */
#include "support/MainWindowFixture.h"

#include "app/destinations/AppDestinations.h"
#include "app/shell/sidebar/ChatSidebar.h"
#include "features/advisors/AdvisorCatalogue.h"
#include "features/chat/application/ChatController.h"
#include "features/profile/data/DemoAccountRepository.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/ModalBarrier.h"
#include "ui/widgets/ViewSync.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QStringList>
#include <QTest>

namespace vorlane::test {

namespace {

const char* kNoRecords = R"({"code":0,"data":{"records":[]}})";

}  // namespace

ChatSessionSummary listedConversation(const QString& remoteId, const QString& id,
                                      const QString& title, bool pinned) {
    ChatSessionSummary summary;
    summary.remoteId = remoteId;
    summary.conversationId = id;
    summary.title = title;
    summary.pinned = pinned;
    summary.assistantType = vorlaneAdvisors().at(0).code;
    return summary;
}

MainWindowFixture::MainWindowFixture(Setup setup)
    : repo(std::make_shared<ListedConversations>(std::move(setup.conversations))),
      account(std::make_shared<DemoAccountRepository>()),
      window(std::make_unique<QWidget>()) {
    // Both answers are in place before the sign-in and the controllers, so a list request made by
    // a later step already finds an empty page.
    f.server.onApi("GET", "/front/aiAgent/session/page", FakeBackend::json(200, kNoRecords));
    f.server.onApi("GET", "/aiChatExport/page", FakeBackend::json(200, kNoRecords));
    f.signIn();
    controllers = std::make_unique<AppControllers>(&f.services, repo);
    awaitTask(chat().conversations().loadSessions());
    destinations = makeAppDestinations(*controllers);
    // At this point the conversations are loaded and the window exists but is hidden; `page` is
    // still null and the account has no profile yet.
    if (setup.prepare) setup.prepare(*this);
    AccountProfileDto profile;
    profile.nickname = QStringLiteral("林晓");
    account.setProfile(profile);
    QObject::connect(&account, &AccountController::signOutRequested, [this] { ++logouts; });
    ChatPageArgs args;
    args.controller = &controllers->chat();
    args.destinations = destinations.get();
    args.projectController = &controllers->projects();
    args.memoryController = &controllers->memory();
    args.account = &account;
    window->resize(setup.size);
    page = new ChatPage(std::move(args), window.get());
    page->setGeometry(QRect(QPoint(), setup.size));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Steps of 16 ms from 0 to 288 make 19 frames, so the clock ends 304 ms further on.
    settle(300);
}

MainWindowFixture::~MainWindowFixture() {
    // Answers still streaming end first, so that nothing arrives for a page that is gone.
    for (const StreamSink<ChatReplyChunk>& sink : repo->sinks) sink.close();
    QCoreApplication::processEvents();
    // The page goes while the destinations and controllers it points to still live. Deleting it
    // also takes it out of its parent, so the window does not delete it again.
    delete page;
    window.reset();
    destinations.reset();
    controllers.reset();
}

void MainWindowFixture::resize(QSize size) const {
    window->resize(size);
    // No layout ties the page to the window, so its geometry is set by hand.
    page->setGeometry(QRect(QPoint(), size));
}

void MainWindowFixture::settle(int ms) const {
    QCoreApplication::processEvents();
    // Pending syncs are applied before the first frame. With `ms` 0 no frame follows; with 20
    // there are two, 32 ms in all.
    ViewSync::flushAll();
    for (int t = 0; t < ms; t += 16) {
        clock.advance(16);
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
}

bool MainWindowFixture::visible(const QString& key) const {
    auto* w = find<QWidget>(key);
    // Asks about the widget and its parents below the window; an unknown key counts as not
    // visible.
    return w && w->isVisibleTo(window.get());
}

QString MainWindowFixture::bar() const {
    MessageBar* b = MessageBar::of(window.get());
    return b ? b->text() : QString();
}

void MainWindowFixture::click(const QString& key) const {
    auto* b = find<QAbstractButton>(key);
    // A failed check leaves only this function: the failure is recorded, but the calling test runs
    // on.
    QVERIFY2(b, qPrintable(key));
    QTest::mouseClick(b, Qt::LeftButton);
}

ModalBarrier* MainWindowFixture::barrier() const { return window->findChild<ModalBarrier*>(); }

void MainWindowFixture::tapBarrier() const {
    ModalBarrier* b = barrier();
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, 4));
}

Destination& MainWindowFixture::history() const { return *page->sidebar()->values().history; }

QString MainWindowFixture::rows() const {
    QStringList out;
    for (const SidebarHistoryEntry& e : page->sidebar()->visibleEntries()) {
        QString row = e.id() + u':' + e.title();
        // The star comes before the caret: a selected, pinned row reads "7:Plan*^".
        if (e.selected()) row += u'*';
        if (e.pinned()) row += u'^';
        out << row;
    }
    return out.join(u' ');
}

}  // namespace vorlane::test
