// The main window while studio controllers report progress: 1,000 notifications (five rounds) of
// the generation, music and download controllers, each followed by the view batch and the layouts
// and paints it asked for, with 50 conversations in the sidebar against none. The shell touches
// only what changed, so the sidebar's size must not matter: the benchmark fails above 1.1x.
#include "ScriptedChatRepository.h"
#include "app/AppControllers.h"
#include "app/destinations/AppDestinations.h"
#include "app/shell/ChatPage.h"
#include "app/shell/Destination.h"
#include "app/shell/sidebar/ChatSidebar.h"
#include "app/shell/sidebar/HistoryPanel.h"
#include "features/advisors/AdvisorCatalogue.h"
#include "features/chat/application/ChatController.h"
#include "features/downloads/application/DownloadController.h"
#include "features/employees/application/GenerationController.h"
#include "features/music/application/MusicController.h"
#include "features/profile/application/AccountController.h"
#include "features/profile/data/DemoAccountRepository.h"
#include "support/FakeEndpoints.h"
#include "support/ManualFrameClock.h"
#include "support/ManualTimerSource.h"
#include "ui/widgets/ViewSync.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace vorlane;
using namespace vorlane::test;

namespace {

constexpr int kNotifications = 1000;
constexpr int kRounds = 5;
// Calls one page gets in a row before the other has its turn. It divides the 5,000 calls evenly
// into 250 blocks.
constexpr int kBlock = 20;
constexpr int kWarmUp = 100;
const QSize kWindow(1440, 900);
const char* kNoRecords = "{\"code\":0,\"data\":{\"records\":[]}}";

class ListedRepository final : public ScriptedRepository {
public:
    explicit ListedRepository(int conversations)
        : ScriptedRepository(false), m_conversations(conversations) {}

protected:
    QCoro::Task<QList<ChatSessionSummary>> sessionList() override {
        QList<ChatSessionSummary> out;
        for (int i = 0; i < m_conversations; ++i) {
            ChatSessionSummary s;
            s.remoteId = QStringLiteral("s%1").arg(i);
            s.conversationId = QStringLiteral("c%1").arg(i);
            s.title = QStringLiteral("会话 %1：季度销售与预算复盘").arg(i);
            s.assistantType = vorlaneAdvisors().at(0).code;
            out.append(s);
        }
        co_return out;
    }

private:
    int m_conversations;
};

// The first pass delivers queued events, which may mark views for the batch; the batch then runs;
// the second pass handles the layout requests and paints that the batch posted. Without it that
// work would fall into the next timed call.
void settle() {
    QCoreApplication::processEvents();
    ViewSync::flushAll();
    QCoreApplication::processEvents();
}

// One main window over its own controllers.
struct Page {
    // Declared first, so it is destroyed last: the controllers are given the address of its
    // services.
    ServicesFixture f;
    std::shared_ptr<ListedRepository> repo;
    std::unique_ptr<AppControllers> controllers;
    std::unique_ptr<Destinations> destinations;
    AccountController account{std::make_shared<DemoAccountRepository>()};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ChatPage* page = nullptr;

    explicit Page(int conversations) : repo(std::make_shared<ListedRepository>(conversations)) {
        f.server.onApi("GET", "/front/aiAgent/session/page", FakeBackend::json(200, kNoRecords));
        f.server.onApi("GET", "/aiChatExport/page", FakeBackend::json(200, kNoRecords));
        f.signIn();
        controllers = std::make_unique<AppControllers>(&f.services, repo);
        // The session list is loaded before the page is built, so the rows are there when the
        // window first settles and main can count them.
        awaitTask(controllers->chat().conversations().loadSessions());
        destinations = makeAppDestinations(*controllers);
        ChatPageArgs args;
        args.controller = &controllers->chat();
        args.destinations = destinations.get();
        args.projectController = &controllers->projects();
        args.memoryController = &controllers->memory();
        args.account = &account;
        window->resize(kWindow);
        page = new ChatPage(std::move(args), window.get());
        page->setGeometry(QRect(QPoint(), kWindow));
        window->show();
        settle();
    }
    // The page goes first, since it was given the controllers, destinations and account by
    // address. Deleting it takes it out of its parent window, so the window does not delete it
    // again. The destinations were made from the controllers and so go before them.
    ~Page() {
        delete page;
        window.reset();
        destinations.reset();
        controllers.reset();
    }
    // One progress report of a studio, brought to the screen.
    void notify(int i) {
        // Calls rotate through the three controllers: 0 generation, 1 music, 2 downloads, 3
        // generation again. The signal is emitted without any change of state, so what is timed is
        // the reaction to it alone.
        switch (i % 3) {
            case 0:
                Q_EMIT controllers->generation().changed();
                break;
            case 1:
                Q_EMIT controllers->music().changed();
                break;
            default:
                Q_EMIT controllers->downloads().changed();
                break;
        }
        // What the notification made dirty is laid out and painted here.
        settle();
    }
};

// Sorts its own copy and needs at least one value. With an even count it takes the upper of the
// two middle values: of 5,000 it is the one at index 2,500.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is made, which chooses the platform then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ManualFrameClock clock;
    ManualTimerSource timers;
    Page full(50);
    Page empty(0);
    // Without the right rows the ratio would mean nothing, so this ends with 2, apart from the 1
    // of a missed goal.
    if (full.page->sidebar()->historyPanel()->ids().size() != 50 ||
        !empty.page->sidebar()->historyPanel()->ids().isEmpty()) {
        std::fprintf(stderr, "the sidebars do not hold 50 and 0 rows\n");
        return 2;
    }
    for (int i = 0; i < kWarmUp; ++i) {
        full.notify(i);
        empty.notify(i);
    }
    std::vector<double> withRows;
    std::vector<double> withoutRows;
    QElapsedTimer t;
    // Both pages get the same call numbers and so the same mix of controllers, in alternating
    // blocks so that drift of the machine reaches both medians alike.
    for (int done = 0; done < kNotifications * kRounds; done += kBlock) {
        for (Page* p : {&full, &empty}) {
            std::vector<double>& out = p == &full ? withRows : withoutRows;
            for (int i = 0; i < kBlock; ++i) {
                t.start();
                p->notify(done + i);
                out.push_back(double(t.nsecsElapsed()) / 1000.0);
            }
        }
    }
    const double a = median(withRows);
    const double b = median(withoutRows);
    // A median of 210 us against 200 us gives 1.05 and passes; 230 us gives 1.15 and fails.
    const double ratio = a / b;
    std::printf("studio notification, 50 sidebar rows: %.1f us median\n", a);
    std::printf("studio notification, no sidebar rows: %.1f us median\n", b);
    std::printf("ratio: %.2f (goal <= 1.1)\n", ratio);
    return ratio <= 1.1 ? 0 : 1;
}
