#pragma once

#include "app/AppControllers.h"
#include "app/shell/ChatPage.h"
#include "app/shell/Destination.h"
#include "features/chat/ScriptedChatRepository.h"
#include "features/profile/application/AccountController.h"
#include "support/FakeEndpoints.h"
#include "support/ManualFrameClock.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace vorlane {
class ModalBarrier;
}

namespace vorlane::test {

// A backend chat repository whose conversation list is given by the test.
class ListedConversations final : public ScriptedRepository {
public:
    explicit ListedConversations(QList<ChatSessionSummary> listed = {})
        : ScriptedRepository(false), listed(std::move(listed)) {}

    QList<ChatSessionSummary> listed;

protected:
    QCoro::Task<QList<ChatSessionSummary>> sessionList() override {
        const QList<ChatSessionSummary> out = listed;
        co_return out;
    }
};

// A conversation of the roster's first advisor as the server lists it; `remoteId` "" for one the
// server does not know yet.
ChatSessionSummary listedConversation(const QString& remoteId, const QString& id,
                                      const QString& title, bool pinned = false);

// The main window over the program's controllers, the fake backend (signed in, the conversation
// and export lists empty) and a chat repository with the given conversations, loaded; shown in a
// window of its own, its frames stepped by hand. The account is named "林晓".
class MainWindowFixture {
public:
    struct Setup {
        QSize size{1280, 800};
        QList<ChatSessionSummary> conversations;
        // Runs once the destinations are made, before the window is: further answers of the
        // server, loads, destinations of the test, motion.
        std::function<void(MainWindowFixture&)> prepare;
    };

    explicit MainWindowFixture(Setup setup);
    virtual ~MainWindowFixture();
    MainWindowFixture(const MainWindowFixture&) = delete;
    MainWindowFixture& operator=(const MainWindowFixture&) = delete;

    ChatController& chat() const { return controllers->chat(); }
    void resize(QSize size) const;
    // Posted work, the pending syncs and then frames of 16 ms for `ms`.
    void settle(int ms = 0) const;

    template <class W>
    W* find(const QString& key) const {
        return window->findChild<W*>(key);
    }
    bool visible(const QString& key) const;
    // The message bar's text; "" when none shows.
    QString bar() const;
    void click(const QString& key) const;
    ModalBarrier* barrier() const;
    // A tap on the barrier away from its card.
    void tapBarrier() const;
    // The destination whose history rows the sidebar shows.
    Destination& history() const;
    // The sidebar's rows: "id:title", "*" when selected, "^" when pinned.
    QString rows() const;

    mutable ManualFrameClock clock;
    FakeMotionPreference motion;
    ServicesFixture f;
    std::shared_ptr<ListedConversations> repo;
    std::unique_ptr<AppControllers> controllers;
    std::unique_ptr<Destinations> destinations;
    AccountController account;
    std::unique_ptr<QWidget> window;
    ChatPage* page = nullptr;
    // The account's sign-out requests.
    int logouts = 0;
};

}  // namespace vorlane::test
