// The main window over real controllers and the fake backend: its layout, the destinations and
// history actions, the message bar's memory, the scroll rule, the export road and the delete
// confirmation of the chat workspace.
#include "app/AppControllers.h"
#include "app/destinations/AppDestinations.h"
#include "app/shell/ChatPage.h"
#include "app/shell/Destination.h"
#include "app/shell/DestinationTransition.h"
#include "app/shell/sidebar/AccountBar.h"
#include "app/shell/sidebar/ChatSidebar.h"
#include "app/shell/sidebar/HistoryPanel.h"
#include "app/shell/sidebar/HistoryTile.h"
#include "app/shell/sidebar/ProjectPanel.h"
#include "app/shell/sidebar/SidebarGroupPanel.h"
#include "app/shell/sidebar/SidebarTiles.h"
#include "core/async/Spawn.h"
#include "core/network/BackendServices.h"
#include "features/chat/application/ChatController.h"
#include "features/chat/presentation/AssistantMessage.h"
#include "features/chat/presentation/ChatMessageView.h"
#include "features/chat/presentation/composer/ChatComposer.h"
#include "features/chat/presentation/page/ChatMainArea.h"
#include "features/downloads/application/DownloadController.h"
#include "features/employees/application/GenerationController.h"
#include "features/music/application/MusicController.h"
#include "features/ppt/application/PptController.h"
#include "features/profile/application/AccountController.h"
#include "features/profile/presentation/ProfileDialog.h"
#include "features/projects/application/ProjectController.h"
#include "support/FakeEndpoints.h"
#include "support/ListDestination.h"
#include "support/MainWindowFixture.h"
#include "support/ManualFrameClock.h"
#include "support/ViewProbe.h"
#include "ui/kit/KitIconButton.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/ModalBarrier.h"
#include "ui/widgets/SmoothScrollController.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"
#include "ui/widgets/ViewSync.h"
#include "ui/widgets/WorkspaceHeader.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <map>
#include <tuple>

using namespace vorlane;
using namespace vorlane::test;

Q_DECLARE_METATYPE(vorlane::AppDestination)

namespace {

const char* kCreated = R"({"code":0,"data":{"id":11}})";
const char* kRefused = R"({"code":1,"msg":"no"})";
const char* kDone = R"({"code":0,"data":null})";
const char* kImageJobs = R"({"code":0,"data":{"records":[
  {"id":1024,"sessionName":"猫","prompt":"一只猫","status":"FAILED"}]}})";
const char* kVideoJobs = R"({"code":0,"data":{"records":[
  {"id":2048,"sessionName":"海边","prompt":"海浪","state":"FAILED"}]}})";
const char* kEmptyObject = R"({"code":0,"data":{}})";
const char* kSlideTemplates =
    R"({"code":0,"data":{"records":[{"templateId":"tpl-1","name":"蓝色商务"}]}})";
const char* kNoCustomTemplates = R"({"code":0,"data":{"list":[]}})";
const char* kMusicTasks = R"({"code":0,"data":{"records":[
  {"taskId":"m-2","id":22,"originalPrompt":"夏夜","resources":[]}]}})";

// The window over three conversations: c1 (server id s1), c2 pinned (s2) and c3 not yet known
// to the server; then `extraSessions` conversations "e0", "e1", ...; with `retiredAdvisor` one
// more of an advisor the roster does not know.
struct Fixture : MainWindowFixture {
    explicit Fixture(QSize size = {1280, 800}, int extraSessions = 0, bool retiredAdvisor = false,
                     const std::function<void(Destinations&)>& more = {})
        : MainWindowFixture(setup(size, extraSessions, retiredAdvisor, more)) {}

    static Setup setup(QSize size, int extraSessions, bool retiredAdvisor,
                       const std::function<void(Destinations&)>& more) {
        Setup s;
        s.size = size;
        s.conversations = {
            listedConversation(QStringLiteral("s2"), QStringLiteral("c2"),
                               QStringLiteral("置顶会话"), true),
            listedConversation(QStringLiteral("s1"), QStringLiteral("c1"),
                               QStringLiteral("季度总结")),
            listedConversation(QString(), QStringLiteral("c3"), QStringLiteral("草稿"))};
        if (retiredAdvisor) {
            ChatSessionSummary retired = listedConversation(
                QStringLiteral("s9"), QStringLiteral("c9"), QStringLiteral("旧军师的会话"));
            retired.assistantType = QStringLiteral("RETIRED_ADVISOR");
            s.conversations << retired;
        }
        for (int i = 0; i < extraSessions; ++i)
            s.conversations << listedConversation(QStringLiteral("se%1").arg(i),
                                                  QStringLiteral("e%1").arg(i),
                                                  QStringLiteral("更多会话"));
        if (more) s.prepare = [more](MainWindowFixture& x) { more(*x.destinations); };
        return s;
    }

    // One image job, one video job and one music task from the backend.
    void loadStudios() {
        const FakeBackend::Handler image = FakeBackend::json(200, kImageJobs);
        const FakeBackend::Handler video = FakeBackend::json(200, kVideoJobs);
        f.server.onApi("GET", "/aiMaterialLog/page",
                       [image, video](const httplib::Request& req, httplib::Response& res) {
                           (req.get_param_value("materialType") == "IMAGE" ? image : video)(req,
                                                                                            res);
                       });
        f.server.onApi("GET", "/aiMusic/page", FakeBackend::json(200, kMusicTasks));
        awaitTask(controllers->generation().loadHistories());
        awaitTask(controllers->music().loadHistory());
        settle();
    }
    // The slides studio's catalogue, so that its page loads.
    void answerSlides() {
        f.server.onApi("GET", "/ppt/docmee/options", FakeBackend::json(200, kEmptyObject));
        f.server.onApi("GET", "/ppt/docmee/template/options", FakeBackend::json(200, kEmptyObject));
        f.server.onApi("POST", "/ppt/docmee/template/page",
                       FakeBackend::json(200, kSlideTemplates));
        f.server.onApi("GET", "/ppt/docmee/template/custom/page",
                       FakeBackend::json(200, kNoCustomTemplates));
    }
    int requestsTo(const std::string& part) const {
        int n = 0;
        for (const auto& r : f.server.requests()) n += r.path.find(part) != std::string::npos;
        return n;
    }
};

ChatHistoryItem turn(int i) {
    ChatHistoryItem item;
    item.recordId = QStringLiteral("r%1").arg(i);
    item.question = QStringLiteral("第 %1 个问题").arg(i);
    item.answer = QStringLiteral("第 %1 个回答。").arg(i).repeated(12);
    return item;
}

ChatReplyChunk piece(const QString& text) {
    ChatReplyChunk chunk;
    chunk.content = text;
    return chunk;
}

// A question sent and 30 short lines of its answer streamed in, each settled, the list following
// them; false without an answer stream.
bool streamShortLines(Fixture& x) {
    x.chat().transcript().send(QStringLiteral("问题"));
    x.settle(300);
    if (x.repo->sinks.isEmpty()) return false;
    for (int i = 0; i < 30; ++i) {
        x.repo->sinks.last().add(piece(QStringLiteral("第%1行的回答，内容不长。\n\n").arg(i)));
        x.settle(48);
    }
    return true;
}

// In a window 700 px high: c1 opened with 12 turns, a question sent and a long answer streaming
// in, followed to the end; `p` is the message list's scroll position.
void streamLongAnswer(Fixture& x, SmoothScrollPosition*& p) {
    for (int i = 0; i < 12; ++i) x.repo->history << turn(i);
    x.chat().transcript().openHistory(QStringLiteral("c1"));
    QTRY_VERIFY(x.chat().transcript().messages().size() >= 24);
    x.settle(200);
    x.chat().transcript().send(QStringLiteral("再来一个"));
    x.settle(200);
    QVERIFY(!x.repo->sinks.isEmpty());
    x.repo->sinks.last().add(piece(QStringLiteral("很长的回答。").repeated(80)));
    x.settle(200);
    p = x.page->scrollController()->position();
    QVERIFY(p && p->maxScrollExtent() > 500);
    QCOMPARE(p->pixels(), p->maxScrollExtent());
}

// The paint events one widget receives.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// The rows of the viewport's own paint events.
class PaintedRows : public QObject {
public:
    explicit PaintedRows(QWidget* viewport) { viewport->installEventFilter(this); }
    QRegion region;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(event)->region();
        return QObject::eventFilter(watched, event);
    }
};

// A failure the user caused in `destination`'s controller, with its text for the bar: a delete
// the server refuses in a studio, a track without its ids, a conversation the project cannot
// take, a download without an address.
void failIn(Fixture& x, AppDestination destination) {
    switch (destination) {
        case AppDestination::imageEmployee:
        case AppDestination::videoEmployee:
            awaitTask(x.controllers->generation().deleteJob(
                destination == AppDestination::imageEmployee ? GenerationKind::image
                                                             : GenerationKind::video,
                QStringLiteral("1024")));
            break;
        case AppDestination::musicEmployee:
            awaitTask(x.controllers->music().separateTrack(MusicTrackDto{}, false));
            break;
        case AppDestination::pptEmployee: {
            PptTemplateItem item;
            item.id = QStringLiteral("tpl-9");
            item.recordId = QStringLiteral("t9");
            awaitTask(x.controllers->ppt().deleteCustomTemplate(item));
            break;
        }
        case AppDestination::projectDocument: {
            ProjectSessionItem item;
            item.id = QStringLiteral("c1");
            awaitTask(x.controllers->projects().moveSession(item, QStringLiteral("f1")));
            break;
        }
        case AppDestination::downloadManager:
            awaitTask(x.controllers->downloads().download(DownloadItem{}));
            break;
        default:
            QFAIL("no failure for this destination");
    }
}

}  // namespace

class TestChatPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { MessageBar::hide(nullptr); }

    // The layout for the window's width and the controller's two flags.
    void layout_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("casting");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("overlay");  // the overlay's sidebar width; 0: no overlay
        QTest::addColumn<bool>("exit");
        QTest::addColumn<bool>("expand");  // the header's "展开侧栏"
        QTest::newRow("wide, open") << 1280 << true << false << 304 << 0 << false << false;
        QTest::newRow("wide, closed") << 1280 << false << false << 0 << 0 << false << true;
        QTest::newRow("wide, casting") << 1280 << true << true << 0 << 0 << true << false;
        QTest::newRow("wide from 600") << 600 << true << false << 304 << 0 << false << false;
        QTest::newRow("599, open: overlay") << 599 << true << false << 0 << 360 << false << false;
        QTest::newRow("599, closed") << 599 << false << false << 0 << 0 << false << true;
        QTest::newRow("320, open: overlay as wide as the window")
            << 320 << true << false << 0 << 320 << false << false;
        QTest::newRow("599, casting") << 599 << true << true << 0 << 0 << true << false;
        QTest::newRow("narrow, casting, closed") << 400 << false << true << 0 << 0 << true << false;
    }
    void layout() {
        QFETCH(int, width);
        QFETCH(bool, open);
        QFETCH(bool, casting);
        QFETCH(int, column);
        QFETCH(int, overlay);
        QFETCH(bool, exit);
        QFETCH(bool, expand);
        Fixture x(QSize(width, 800));
        if (!open) x.chat().shell().toggleSidebar();
        x.chat().shell().setCastingEnabled(casting);
        x.settle(400);
        QCOMPARE(x.chat().shell().sidebarOpen(), open);
        QCOMPARE(qRound(x.page->columnWidth()), column);
        QCOMPARE(x.page->column()->width(), column);
        QCOMPARE(x.page->overlayShown(), overlay > 0);
        if (overlay > 0) {
            QCOMPARE(x.page->sidebar()->parentWidget(), x.page->overlay());
            QCOMPARE(x.page->sidebar()->width(), overlay);
            auto* scrim = x.find<QWidget>(QStringLiteral("sidebar-scrim"));
            QCOMPARE(scrim->geometry(), QRect(overlay, 0, width - overlay, 800));
        }
        QCOMPARE(x.visible(QStringLiteral("casting-mode-exit")), exit);
        if (exit) QCOMPARE(x.page->castingExit()->geometry().topRight(), QPoint(width - 17, 10));
        QCOMPARE(x.visible(QStringLiteral("expand-sidebar")), expand);
        // The workspace fills what the column leaves.
        QCOMPARE(x.page->workspace()->width(), width - column);
    }

    // The column glides over 200 ms; the sidebar inside keeps its 304 px.
    void columnAnimates() {
        Fixture x;
        QCOMPARE(x.page->columnWidth(), 304.0);
        x.chat().shell().toggleSidebar();
        QVERIFY(!x.chat().shell().sidebarOpen());
        x.settle();
        QCOMPARE(x.page->columnTarget(), 0.0);
        x.settle(96);
        const qreal mid = x.page->columnWidth();
        QVERIFY2(mid > 0 && mid < 304, qPrintable(QString::number(mid)));
        QCOMPARE(x.page->sidebar()->width(), 304);
        QCOMPARE(x.page->sidebar()->x(), 0);
        x.settle(150);
        QCOMPARE(x.page->columnWidth(), 0.0);
        QVERIFY(!x.page->column()->isVisible());
        // The header's button opens it again.
        x.click(QStringLiteral("expand-sidebar"));
        QVERIFY(x.chat().shell().sidebarOpen());
        x.settle(250);
        QCOMPARE(x.page->columnWidth(), 304.0);
    }

    // The scrim closes the overlay; the exit button leaves casting without touching the flag.
    void scrimAndExit() {
        Fixture x(QSize(599, 800));
        QVERIFY(x.page->overlayShown());
        auto* scrim = x.find<QWidget>(QStringLiteral("sidebar-scrim"));
        QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(100, 300));
        QVERIFY(!x.chat().shell().sidebarOpen());
        x.settle();
        QVERIFY(!x.page->overlayShown());
        x.chat().shell().toggleSidebar();
        x.chat().shell().setCastingEnabled(true);
        x.settle();
        QVERIFY(!x.page->overlayShown());
        x.click(QStringLiteral("casting-mode-exit"));
        QVERIFY(!x.chat().shell().castingEnabled());
        QVERIFY(x.chat().shell().sidebarOpen());
        x.settle();
        QVERIFY(x.page->overlayShown());
    }

    // The exit is pressed from the keyboard too; a press on its shadow below the square is not a
    // press.
    void castingExitPresses_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("Enter") << "enter" << true;
        QTest::newRow("Space") << "space" << true;
        QTest::newRow("click in the square") << "square" << true;
        QTest::newRow("click on the shadow") << "shadow" << false;
    }
    void castingExitPresses() {
        QFETCH(QString, how);
        QFETCH(bool, leaves);
        Fixture x;
        x.chat().shell().setCastingEnabled(true);
        x.settle();
        CastingExitButton* exit = x.page->castingExit();
        QVERIFY(exit->isVisibleTo(x.window.get()));
        if (how == u"enter" || how == u"space") {
            exit->setFocus(Qt::TabFocusReason);
            QTest::keyClick(exit, how == u"enter" ? Qt::Key_Return : Qt::Key_Space);
        } else {
            QTest::mouseClick(exit, Qt::LeftButton, {},
                              how == u"square" ? QPoint(20, 20) : QPoint(20, 39));
        }
        QCOMPARE(x.chat().shell().castingEnabled(), !leaves);
    }

    // Only a change of destination makes a new workspace; its entrance runs once.
    void destinationTransition() {
        Fixture x;
        auto* first = x.page->transition();
        ChatMainArea* area = x.page->chatArea();
        QVERIFY(area);
        x.chat().shell().toggleSidebar();
        x.settle(300);
        QCOMPARE(x.page->transition(), first);
        QCOMPARE(x.page->chatArea(), area);
        x.page->selectDestination(AppDestination::pptEmployee);
        x.settle();
        DestinationTransition* t = x.page->transition();
        QVERIFY(t != first);
        QCOMPARE(t->destination(), AppDestination::pptEmployee);
        QCOMPARE(t->offset(), 7.0);
        QCOMPARE(t->opacity(), 0.92);
        x.settle(110);
        QVERIFY(t->offset() > 0 && t->offset() < 7);
        x.settle(150);
        QCOMPARE(t->offset(), 0.0);
        QCOMPARE(t->child()->x(), 0);
        // The slides page: its title and the expand button (the sidebar is closed).
        auto* header = t->child()->findChild<WorkspaceHeader*>();
        QCOMPARE(header->title(), QStringLiteral("PPT员工"));
        QVERIFY(header->button()->isVisibleTo(x.window.get()));
        // Without motion the next one shows at once.
        x.motion.disabled = true;
        x.page->selectDestination(AppDestination::chat);
        x.settle();
        QCOMPARE(x.page->transition()->offset(), 0.0);
        QVERIFY(!x.page->chatArea()->graphicsEffect());
    }

    // What choosing a destination calls, also when it is current already.
    void selectDestination_data() {
        QTest::addColumn<AppDestination>("destination");
        QTest::addColumn<QString>("page");  // the workspace's class
        QTest::addColumn<QString>("tile");  // the sidebar entry highlighted
        QTest::addColumn<int>("musicNotes");
        QTest::addColumn<int>("pptNotes");
        QTest::addColumn<int>("exportLoads");
        QTest::newRow("chat") << AppDestination::chat << "vorlane::ChatMainArea"
                              << "" << 0 << 0 << 0;
        QTest::newRow("image: its composer each time")
            << AppDestination::imageEmployee << "vorlane::GenerationWorkspace"
            << "employee-tile-image" << 0 << 0 << 0;
        QTest::newRow("video: its composer each time")
            << AppDestination::videoEmployee << "vorlane::GenerationWorkspace"
            << "employee-tile-video" << 0 << 0 << 0;
        QTest::newRow("music: its composer each time")
            << AppDestination::musicEmployee << "vorlane::MusicWorkspace"
            << "employee-tile-music" << 2 << 0 << 0;
        // The slides page loads its catalogue once when it is built: a start and an end.
        QTest::newRow("slides: its composer each time")
            << AppDestination::pptEmployee << "vorlane::PptWorkspace"
            << "employee-tile-ppt" << 0 << 4 << 0;
        QTest::newRow("downloads: reloaded each time")
            << AppDestination::downloadManager << "vorlane::DownloadWorkspace"
            << "sidebar-downloads" << 0 << 0 << 2;
        QTest::newRow("projects") << AppDestination::projectDocument << "vorlane::ProjectWorkspace"
                                  << "" << 0 << 0 << 0;
    }
    void selectDestination() {
        QFETCH(AppDestination, destination);
        QFETCH(QString, page);
        QFETCH(QString, tile);
        QFETCH(int, musicNotes);
        QFETCH(int, pptNotes);
        QFETCH(int, exportLoads);
        Fixture x;
        QSignalSpy music(&x.controllers->music(), &MusicController::changed);
        QSignalSpy ppt(&x.controllers->ppt(), &PptController::changed);
        const int loads = x.requestsTo("/aiChatExport/page");
        for (int i = 0; i < 2; ++i) {
            x.page->selectDestination(destination);
            x.settle();
            QTRY_VERIFY(!x.controllers->downloads().loading());
            QTRY_VERIFY(!x.controllers->ppt().loading());
        }
        QTRY_COMPARE(x.requestsTo("/aiChatExport/page") - loads, exportLoads);
        QCOMPARE(x.chat().shell().destination(), destination);
        QCOMPARE(x.page->transition()->destination(), destination);
        QCOMPARE(QString::fromLatin1(x.page->workspace()->metaObject()->className()), page);
        QCOMPARE(int(music.size()), musicNotes);
        QCOMPARE(int(ppt.size()), pptNotes);
        // Exactly the destination's own tile is highlighted.
        for (const std::unique_ptr<Destination>& d : x.destinations->all()) {
            if (SidebarTile* t = x.page->sidebar()->destinationTile(d->id()))
                QCOMPARE(t->isSelected(), t->objectName() == tile);
        }
    }

    // The history entries by destination, and the row actions on the chat controller.
    void historyEntries() {
        Fixture x;
        x.chat().transcript().openHistory(QStringLiteral("c1"));
        x.settle();
        const QList<SidebarHistoryEntry> entries = x.page->historyEntries();
        QCOMPARE(entries.size(), 3);
        // id, selected, pinned, canPin, canExport, canReorder
        const auto row = [](const SidebarHistoryEntry& e) {
            return QStringList{e.id(),
                               QString::number(e.selected()),
                               QString::number(e.pinned()),
                               QString::number(e.canPin()),
                               QString::number(e.canExport()),
                               QString::number(e.canReorder())}
                .join(u' ');
        };
        QCOMPARE(row(entries.at(0)), QStringLiteral("c2 0 1 1 1 0"));
        QCOMPARE(row(entries.at(1)), QStringLiteral("c1 1 0 1 1 1"));
        QCOMPARE(row(entries.at(2)), QStringLiteral("c3 0 0 0 1 0"));
        QCOMPARE(x.page->sidebar()->historyEntries(), entries);
        for (AppDestination d : {AppDestination::pptEmployee, AppDestination::downloadManager,
                                 AppDestination::projectDocument}) {
            x.page->selectDestination(d);
            x.settle();
            QVERIFY(x.page->historyEntries().isEmpty());
            QVERIFY(x.page->sidebar()->historyEntries().isEmpty());
        }
        x.page->selectDestination(AppDestination::musicEmployee);
        x.settle();
        // Music tasks have no rename.
        QVERIFY(!x.page->sidebar()->values().history->renamesHistory());
        QCOMPARE(x.page->sidebar()->values().history->id(), AppDestination::musicEmployee);
    }

    void historyActions_data() {
        QTest::addColumn<AppDestination>("destination");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("sessions");  // id:title after the action
        QTest::addColumn<QString>("open");
        const QString all = QStringLiteral("c2:置顶会话 c1:季度总结 c3:草稿");
        QTest::newRow("chat: open") << AppDestination::chat << "select" << all << "c3";
        QTest::newRow("chat: rename") << AppDestination::chat << "rename"
                                      << "c2:置顶会话 c1:季度总结 c3:新标题"
                                      << "-";
        QTest::newRow("chat: delete") << AppDestination::chat << "delete"
                                      << "c2:置顶会话 c1:季度总结"
                                      << "-";
        QTest::newRow("slides: nothing") << AppDestination::pptEmployee << "delete" << all << "-";
        QTest::newRow("downloads: nothing")
            << AppDestination::downloadManager << "rename" << all << "-";
        QTest::newRow("project: nothing")
            << AppDestination::projectDocument << "select" << all << "-";
    }
    void historyActions() {
        QFETCH(AppDestination, destination);
        QFETCH(QString, action);
        QFETCH(QString, sessions);
        QFETCH(QString, open);
        Fixture x;
        x.page->selectDestination(destination);
        x.settle();
        const QString id = QStringLiteral("c3");
        if (action == u"select") x.history().selectHistory(id);
        if (action == u"rename" && x.history().renamesHistory())
            x.history().renameHistory(id, QStringLiteral("新标题"));
        if (action == u"delete") x.history().deleteHistory(id);
        x.settle(50);
        QStringList shown;
        for (const ChatSession& s : x.chat().conversations().sessions())
            shown << s.id + u':' + s.title;
        QTRY_COMPARE(shown.join(u' '), sessions);
        QCOMPARE(x.chat().shell().selectedSessionId().value_or(QStringLiteral("-")), open);
    }

    // The studios' rows through the window: what the sidebar shows for each destination, the
    // menu each row offers, and the row operations of its destination. An operation a row does
    // not offer changes no row and asks the server for nothing.
    void studioHistoryActions_data() {
        QTest::addColumn<AppDestination>("destination");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("shown");   // the sidebar's rows before the action
        QTest::addColumn<QString>("offers");  // the row's menu entries; "-": no such row
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("rows");    // after the action
        QTest::addColumn<QString>("writes");  // what the action asked the server to change
        const QString jobOffers = QStringLiteral("rename delete");
        for (const auto& [d, name, row, title] :
             {std::tuple{AppDestination::imageEmployee, "image", "1024", "猫"},
              std::tuple{AppDestination::videoEmployee, "video", "2048", "海边"}}) {
            const QString id = QString::fromLatin1(row);
            const QString shown = id + u':' + QString::fromUtf8(title);
            QTest::addRow("%s: select", name)
                << d << id << shown << jobOffers << "select" << shown + u'*' << "";
            QTest::addRow("%s: rename", name) << d << id << shown << jobOffers << "rename"
                                              << id + QStringLiteral(":新标题") << "";
            // No pin entry.
            QTest::addRow("%s: pin", name) << d << id << shown << jobOffers << "pin" << shown << "";
            QTest::addRow("%s: delete", name) << d << id << shown << jobOffers << "delete"
                                              << ""
                                              << "DELETE /api/admin/aiMaterialLog";
        }
        const AppDestination music = AppDestination::musicEmployee;
        QTest::newRow("music: select") << music << "m-2"
                                       << "m-2:夏夜"
                                       << "delete"
                                       << "select"
                                       << "m-2:夏夜*"
                                       << "";
        // No rename or pin entry.
        for (const char* action : {"rename", "pin"})
            QTest::addRow("music: %s", action) << music << "m-2"
                                               << "m-2:夏夜"
                                               << "delete" << action << "m-2:夏夜"
                                               << "";
        QTest::newRow("music: delete") << music << "m-2"
                                       << "m-2:夏夜"
                                       << "delete"
                                       << "delete"
                                       << ""
                                       << "DELETE /api/admin/aiMusic/22";
        // The conversations' repository is the test's own: it asks no server.
        QTest::newRow("chat: pin") << AppDestination::chat << "c1"
                                   << "c2:置顶会话^ c1:季度总结 c3:草稿"
                                   << "pin export rename delete"
                                   << "pin"
                                   << "c1:季度总结^ c2:置顶会话^ c3:草稿"
                                   << "";
        // No rows: nothing to offer, and the operations reach no conversation either.
        for (AppDestination d : {AppDestination::pptEmployee, AppDestination::downloadManager,
                                 AppDestination::projectDocument}) {
            for (const char* action : {"select", "rename", "pin", "delete"})
                QTest::addRow("%s: %s, no rows", qPrintable(destinationText(d)), action)
                    << d << "c1"
                    << ""
                    << "-" << action << ""
                    << "";
        }
    }
    void studioHistoryActions() {
        QFETCH(AppDestination, destination);
        QFETCH(QString, id);
        QFETCH(QString, shown);
        QFETCH(QString, offers);
        QFETCH(QString, action);
        QFETCH(QString, rows);
        QFETCH(QString, writes);
        Fixture x;
        x.loadStudios();
        answerApi(x.f.server, "DELETE", "/aiMaterialLog", 200, kDone);
        answerApi(x.f.server, "DELETE", "/aiMusic/22", 200, kDone);
        answerApi(x.f.server, "PUT", "/session/user/s1/pin", 200, kDone);
        x.page->selectDestination(destination);
        x.settle(50);
        QTRY_VERIFY(!x.controllers->downloads().loading());
        QTRY_VERIFY(!x.controllers->ppt().loading());
        QCOMPARE(x.rows(), shown);
        HistoryTile* row = x.page->sidebar()->historyPanel()->row(id);
        QCOMPARE(row ? row->menuValues().join(u' ') : QStringLiteral("-"), offers);
        QCOMPARE(x.history().renamesHistory(), offers.contains(QStringLiteral("rename")));
        const std::size_t before = x.f.server.requests().size();
        // Also what the row does not offer: the destination's operation must do nothing.
        if (action == u"select") x.history().selectHistory(id);
        if (action == u"rename") x.history().renameHistory(id, QStringLiteral("新标题"));
        if (action == u"pin") x.history().togglePinned(id);
        if (action == u"delete") x.history().deleteHistory(id);
        x.settle(50);
        QTRY_COMPARE(x.rows(), rows);
        QCOMPARE(x.chat().shell().destination(), destination);
        QStringList sent;
        const auto all = x.f.server.requests();
        for (std::size_t i = before; i < all.size(); ++i)
            if (all[i].method != "GET") sent << requestLine(all[i]);
        QCOMPARE(sent.join(u' '), writes);
    }

    // A failure the user caused shows its text each time, also the same text twice in a row;
    // a notification that sets no text shows nothing again.
    void repeatedFailureShowsAgain_data() {
        QTest::addColumn<AppDestination>("destination");
        QTest::addColumn<QString>("text");
        QTest::newRow("music: a track without its ids")
            << AppDestination::musicEmployee << "音乐详情尚未加载完成，请稍后再试";
        QTest::newRow("downloads: a file without an address")
            << AppDestination::downloadManager << "文件暂不可下载";
    }
    void repeatedFailureShowsAgain() {
        QFETCH(AppDestination, destination);
        QFETCH(QString, text);
        Fixture x;
        x.page->selectDestination(destination);
        x.settle(50);
        QTRY_VERIFY(!x.controllers->downloads().loading());
        x.settle(50);
        MessageBar::hide(x.window.get());
        QStringList seen;
        for (int i = 0; i < 2; ++i) {
            failIn(x, destination);
            x.settle();
            seen << x.bar();
            MessageBar::hide(x.window.get());
            // Notifications meanwhile (a poll, a progress report) set nothing.
            Q_EMIT x.controllers->music().changed();
            Q_EMIT x.controllers->downloads().changed();
            x.settle();
            QCOMPARE(x.bar(), QString());
        }
        QCOMPARE(seen, (QStringList{text, text}));
    }

    // A destination's text shows when its controller sets it while the destination is current;
    // set while the chat shows it shows neither then nor when the destination is entered later.
    void destinationTextOnTheBar_data() {
        QTest::addColumn<AppDestination>("destination");  // whose controller fails
        QTest::addColumn<bool>("current");
        QTest::addColumn<QString>("bar");
        struct Failure {
            AppDestination destination;
            const char* name;
            const char* text;
        };
        const Failure failures[] = {
            {AppDestination::imageEmployee, "image: a delete refused", "生成记录删除失败"},
            {AppDestination::videoEmployee, "video: a delete refused", "生成记录删除失败"},
            {AppDestination::musicEmployee, "music: a track without its ids",
             "音乐详情尚未加载完成，请稍后再试"},
            {AppDestination::pptEmployee, "slides: a template delete refused", "模板删除失败"},
            {AppDestination::projectDocument, "projects: moving a conversation", "会话移动失败"},
            {AppDestination::downloadManager, "downloads: a download refused", "文件暂不可下载"},
        };
        for (bool current : {true, false}) {
            for (const Failure& f : failures)
                QTest::addRow("%s, %s", f.name, current ? "current" : "not current")
                    << f.destination << current
                    << (current ? QString::fromUtf8(f.text) : QString());
        }
    }
    void destinationTextOnTheBar() {
        QFETCH(AppDestination, destination);
        QFETCH(bool, current);
        QFETCH(QString, bar);
        Fixture x;
        x.answerSlides();
        if (current) x.page->selectDestination(destination);
        x.settle(50);
        QTRY_VERIFY(!x.controllers->downloads().loading());
        QTRY_VERIFY(!x.controllers->ppt().loading());
        x.settle(50);
        MessageBar::hide(x.window.get());
        failIn(x, destination);
        x.settle();
        QCOMPARE(x.bar(), bar);
        if (current) return;
        QCOMPARE(x.chat().shell().destination(), AppDestination::chat);
        // Entering the destination afterwards does not bring the old text back.
        x.page->selectDestination(destination);
        x.settle(300);
        QTRY_VERIFY(!x.controllers->downloads().loading());
        QTRY_VERIFY(!x.controllers->ppt().loading());
        x.settle();
        QCOMPARE(x.bar(), QString());
    }

    // An eighth destination registered in the test alone: its tile in its group, its highlight,
    // its history rows, its page and its text, with nothing else touched. The sidebar holds the
    // seven destinations of the program in their order before it.
    void registeredDestinationAppears() {
        const auto extra = AppDestination(100);
        test::ListDestination* added = nullptr;
        Fixture x({1280, 800}, 0, false, [&](Destinations& all) {
            auto fake = std::make_unique<test::ListDestination>(
                extra, DestinationTile{DestinationTile::Group::employees,
                                       QStringLiteral("assets/images/original/g_image.png"),
                                       QStringLiteral("测试员工"),
                                       QStringLiteral("employee-tile-test"), 10});
            added = fake.get();
            all.add(std::move(fake));
        });
        added->setEntries({SidebarHistoryEntry::forGenerationJob(QStringLiteral("t1"),
                                                                 QStringLiteral("第一项"), false),
                           SidebarHistoryEntry::forGenerationJob(QStringLiteral("t2"),
                                                                 QStringLiteral("第二项"), true)});
        ChatSidebar* sidebar = x.page->sidebar();
        // The order of the program's destinations, the extra one after them.
        QList<AppDestination> order;
        for (Destination* d : x.destinations->inSidebarOrder()) order << d->id();
        QCOMPARE(order, (QList<AppDestination>{
                            AppDestination::chat, AppDestination::imageEmployee,
                            AppDestination::videoEmployee, AppDestination::musicEmployee,
                            AppDestination::pptEmployee, AppDestination::downloadManager,
                            AppDestination::projectDocument, extra}));
        // ... and so they stand in the sidebar, top to bottom.
        const auto top = [&](const QString& key) {
            auto* w = sidebar->findChild<QWidget*>(key);
            return w ? w->mapTo(sidebar, QPoint(0, 0)).y() : -1;
        };
        const QStringList keys{
            QStringLiteral("sidebar-advisor-panel"), QStringLiteral("employee-tile-image"),
            QStringLiteral("employee-tile-video"),   QStringLiteral("employee-tile-music"),
            QStringLiteral("employee-tile-ppt"),     QStringLiteral("employee-tile-test"),
            QStringLiteral("sidebar-downloads"),     QStringLiteral("project-panel")};
        for (qsizetype i = 1; i < keys.size(); ++i)
            QVERIFY2(top(keys.at(i - 1)) >= 0 && top(keys.at(i - 1)) < top(keys.at(i)),
                     qPrintable(keys.at(i)));
        SidebarTile* tile = sidebar->destinationTile(extra);
        QVERIFY(tile);
        QCOMPARE(tile->label(), QStringLiteral("测试员工"));
        QVERIFY(sidebar->employeePanel()->isAncestorOf(tile));
        QVERIFY(!tile->isSelected());

        // Chosen in the sidebar.
        QTest::mouseClick(tile, Qt::LeftButton);
        x.settle(300);
        QCOMPARE(x.chat().shell().destination(), extra);
        QVERIFY(tile->isSelected());
        QVERIFY(!sidebar->destinationTile(AppDestination::imageEmployee)->isSelected());
        QCOMPARE(sidebar->historyPanel()->ids(),
                 (QStringList{QStringLiteral("t1"), QStringLiteral("t2")}));
        QCOMPARE(x.rows(), QStringLiteral("t1:第一项 t2:第二项*"));
        QWidget* page = x.page->workspace();
        QCOMPARE(page->objectName(), QStringLiteral("list-destination-page"));
        QCOMPARE(page->findChild<WorkspaceHeader*>()->title(), QStringLiteral("测试员工"));
        // Its page hears the sidebar flag like every page.
        x.chat().shell().toggleSidebar();
        x.settle(300);
        QVERIFY(x.visible(QStringLiteral("expand-sidebar")));
        // Its text shows while it is current.
        added->setMessage(QStringLiteral("测试失败"));
        x.settle();
        QCOMPARE(x.bar(), QStringLiteral("测试失败"));
    }

    // Opening and closing the sidebar, casting on and off and an error text leave the message
    // views alone: no view is made and the list is not brought in line again (casting restyles
    // the views there are in place).
    void shellChangesLeaveTheMessages() {
        Fixture x;
        x.motion.disabled = true;
        for (int i = 0; i < 3; ++i) x.repo->history << turn(i);
        x.chat().transcript().openHistory(QStringLiteral("c1"));
        QTRY_COMPARE(x.chat().transcript().messages().size(), 6);
        x.settle(300);
        ChatMainArea* area = x.page->chatArea();
        QVERIFY(!area->builtMessageIds().isEmpty());
        const int reconciles = area->reconcileCount();
        ViewProbe views(area->messageList()->widget());
        x.chat().shell().toggleSidebar();
        x.settle(300);
        x.chat().shell().toggleSidebar();
        x.settle(300);
        x.chat().shell().setError(QStringLiteral("会话记录加载失败"));
        x.settle();
        QCOMPARE(x.bar(), QStringLiteral("会话记录加载失败"));
        x.chat().shell().clearError();
        x.settle();
        x.chat().shell().setCastingEnabled(true);
        x.settle(300);
        x.chat().shell().setCastingEnabled(false);
        x.settle(300);
        QCOMPARE(views.created(), 0);
        QCOMPARE(area->reconcileCount(), reconciles);
        QCOMPARE(x.page->chatArea(), area);
    }

    // The message bar stands centred on the page of the destination, above its composer, at
    // both widths of the sidebar column.
    void messageBarStandsOnThePage_data() {
        QTest::addColumn<AppDestination>("destination");
        QTest::addColumn<QString>("composer");
        QTest::addColumn<bool>("open");
        for (bool open : {true, false}) {
            const char* sidebar = open ? "sidebar open" : "sidebar closed";
            QTest::addRow("chat, %s", sidebar) << AppDestination::chat << "chat-composer" << open;
            QTest::addRow("image, %s", sidebar)
                << AppDestination::imageEmployee << "generation-composer" << open;
            QTest::addRow("video, %s", sidebar)
                << AppDestination::videoEmployee << "generation-composer" << open;
            QTest::addRow("music, %s", sidebar)
                << AppDestination::musicEmployee << "music-composer" << open;
            QTest::addRow("slides, %s", sidebar)
                << AppDestination::pptEmployee << "ppt-composer" << open;
            QTest::addRow("downloads, %s", sidebar)
                << AppDestination::downloadManager << "" << open;
        }
    }
    void messageBarStandsOnThePage() {
        QFETCH(AppDestination, destination);
        QFETCH(QString, composer);
        QFETCH(bool, open);
        Fixture x;
        x.motion.disabled = true;
        if (!open) x.chat().shell().toggleSidebar();
        x.page->selectDestination(destination);
        x.settle(300);
        QTRY_VERIFY(!x.controllers->downloads().loading());
        x.settle(50);
        MessageBar::show(x.window.get(), QStringLiteral("一条提示"));
        x.settle();
        MessageBar* bar = MessageBar::of(x.window.get());
        QVERIFY(bar && bar->isVisible());
        const auto inWindow = [&](QWidget* w) {
            return QRect(w->mapTo(x.window.get(), QPoint(0, 0)), w->size());
        };
        const QRect box = inWindow(bar);
        const QRect page = inWindow(x.page->workspace());
        QVERIFY2(
            std::abs(box.center().x() - page.center().x()) <= 1,
            qPrintable(
                QStringLiteral("bar %1, page %2").arg(box.center().x()).arg(page.center().x())));
        QVERIFY(page.contains(box));
        if (composer.isEmpty()) return;
        auto* c = x.page->workspace()->findChild<QWidget*>(composer);
        QVERIFY(c && c->isVisible());
        QVERIFY2(!box.intersects(inWindow(c)),
                 qPrintable(QStringLiteral("bar bottom %1, composer top %2")
                                .arg(box.bottom())
                                .arg(inWindow(c).top())));
    }

    // The same text twice in a row shows one bar; a notification without it in between, two.
    void presentError_data() {
        QTest::addColumn<QStringList>("texts");  // "-" is a notification without a text
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("same twice") << QStringList{"甲", "甲"} << QStringList{"甲"};
        QTest::newRow("cleared between") << QStringList{"甲", "-", "甲"} << QStringList{"甲", "甲"};
        QTest::newRow("another between")
            << QStringList{"甲", "乙", "甲"} << QStringList{"甲", "乙", "甲"};
        QTest::newRow("nothing") << QStringList{"-", "-"} << QStringList{};
    }
    void presentError() {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, shown);
        Fixture x;
        QStringList seen;
        for (const QString& t : texts) {
            x.page->presentError(t == u"-" ? std::nullopt : std::optional<QString>(t));
            // Shown only after the next frame.
            QCOMPARE(x.bar(), QString());
            x.settle();
            if (!x.bar().isEmpty()) seen << x.bar();
            MessageBar::hide(x.window.get());
        }
        QCOMPARE(seen, shown);
    }

    // The chat controller's error through the listener: a pin that cannot be synchronised. It
    // stays set over later notifications and shows once; the same failure again after the
    // operation cleared it shows a second bar.
    void controllerErrorShownOnce() {
        Fixture x;
        const QString text = QStringLiteral("会话同步尚未完成，暂时无法置顶");
        awaitTask(x.chat().conversations().toggleHistoryPinned(QStringLiteral("c3")));
        x.settle();
        QCOMPARE(x.bar(), text);
        MessageBar::hide(x.window.get());
        x.chat().shell().toggleSidebar();
        x.chat().shell().toggleSidebar();
        x.settle(250);
        QCOMPARE(x.chat().shell().errorMessage(), std::optional<QString>(text));
        QCOMPARE(x.bar(), QString());
        awaitTask(x.chat().conversations().toggleHistoryPinned(QStringLiteral("c3")));
        x.settle();
        QCOMPARE(x.bar(), text);
    }

    // A history that fails to load, opened from the welcome or from another conversation: the
    // bar says "聊天记录加载失败" and the conversation says it too, in place of the advisor's
    // welcome of an empty chat. Opening it again loads it and shows its messages.
    void failedHistoryIsShown_data() {
        QTest::addColumn<bool>("fromConversation");
        QTest::newRow("from the welcome") << false;
        QTest::newRow("from another conversation") << true;
    }
    void failedHistoryIsShown() {
        QFETCH(bool, fromConversation);
        Fixture x;
        x.motion.disabled = true;
        const QString failed = QStringLiteral("聊天记录加载失败");
        if (fromConversation) {
            x.repo->history << turn(1);
            x.chat().transcript().openHistory(QStringLiteral("c2"));
            QTRY_COMPARE(x.chat().transcript().messages().size(), 2);
            x.settle(300);
        }
        x.repo->failHistory = true;
        x.chat().transcript().openHistory(QStringLiteral("c1"));
        QTRY_VERIFY(!x.chat().transcript().isLoadingHistory(QStringLiteral("c1")));
        x.settle(300);
        QCOMPARE(x.bar(), failed);
        ChatMainArea* area = x.page->chatArea();
        QVERIFY(area->historyFailedNote()->isVisible());
        QCOMPARE(area->historyFailedNote()->text(), failed);
        QVERIFY(!area->welcome() || !area->welcome()->isVisible());
        QVERIFY(!area->messageList()->isVisible());
        QVERIFY(area->composer()->isVisible());

        MessageBar::hide(x.window.get());
        x.repo->failHistory = false;
        x.repo->history = {turn(2)};
        x.chat().transcript().openHistory(QStringLiteral("c1"));
        QTRY_COMPARE(x.chat().transcript().messages().size(), 2);
        x.settle(300);
        QVERIFY(!area->historyFailedNote()->isVisible());
        QVERIFY(area->messageList()->isVisible());
        QCOMPARE(x.bar(), QString());
        // A new chat of the advisor shows its welcome again.
        x.chat().shell().selectAdvisor(x.chat().shell().selectedAdvisorIndex() == 0 ? 1 : 0);
        x.settle(300);
        QVERIFY(area->welcome() && area->welcome()->isVisible());
        QVERIFY(!area->historyFailedNote()->isVisible());
    }

    // Within 84 px of the end the list follows a streamed answer; further up it stays; a new
    // message scrolls to the end with an animation; requests in one frame merge.
    void scrollRule() {
        Fixture x(QSize(1280, 700));
        for (int i = 0; i < 12; ++i) x.repo->history << turn(i);
        x.chat().transcript().openHistory(QStringLiteral("c1"));
        QTRY_VERIFY(x.chat().transcript().messages().size() >= 24);
        x.settle();
        QVERIFY(x.page->chatArea()->isScrollAnimating() ||
                x.page->scrollController()->offset() > 0);
        x.settle(200);
        SmoothScrollPosition* p = x.page->scrollController()->position();
        QVERIFY(p && p->maxScrollExtent() > 500);
        QCOMPARE(p->pixels(), p->maxScrollExtent());

        // A question: the count changes, the scroll animates to the new end.
        x.chat().transcript().send(QStringLiteral("再来一个"));
        x.settle();
        QVERIFY(x.page->chatArea()->isScrollAnimating());
        x.settle(200);
        QVERIFY(!x.page->chatArea()->isScrollAnimating());
        QCOMPARE(p->pixels(), p->maxScrollExtent());

        // Streamed text at the end: followed at once, without an animation.
        QVERIFY(!x.repo->sinks.isEmpty());
        x.repo->sinks.last().add(piece(QStringLiteral("很长的回答。").repeated(80)));
        x.settle();
        QVERIFY(!x.page->chatArea()->isScrollAnimating());
        QCOMPARE(p->pixels(), p->maxScrollExtent());

        // Further up than 84 px: it stays.
        x.page->scrollController()->jumpTo(p->maxScrollExtent() - 200);
        const double kept = p->pixels();
        x.repo->sinks.last().add(piece(QStringLiteral("更多内容。").repeated(80)));
        x.settle(200);
        QCOMPARE(p->pixels(), kept);
        QVERIFY(p->maxScrollExtent() - p->pixels() > 84);

        // Several requests before a frame: one scroll, animated since one asked for it.
        x.page->chatArea()->scheduleScrollToBottom(false);
        x.page->chatArea()->scheduleScrollToBottom(true);
        x.page->chatArea()->scheduleScrollToBottom(false);
        QVERIFY(x.page->chatArea()->scrollScheduled());
        x.settle();
        QVERIFY(!x.page->chatArea()->scrollScheduled());
        QVERIFY(x.page->chatArea()->isScrollAnimating());
        x.settle(200);
        QCOMPARE(p->pixels(), p->maxScrollExtent());
        x.repo->sinks.last().close();
        x.settle();
    }

    // While the page follows a streamed answer, height that settles after its scroll (a table or
    // a code block laid out late) leaves the end more than 84 px away: the next chunk still
    // follows. The user's own scroll up stops the following.
    void followsLateLayout_data() {
        QTest::addColumn<bool>("userScrolled");
        QTest::addColumn<bool>("follows");
        QTest::addRow("late layout") << false << true;
        QTest::addRow("user scrolled up") << true << false;
    }
    void followsLateLayout() {
        QFETCH(bool, userScrolled);
        QFETCH(bool, follows);
        Fixture x(QSize(1280, 700));
        SmoothScrollPosition* p = nullptr;
        streamLongAnswer(x, p);
        if (QTest::currentTestFailed()) return;

        const int jump = 122;
        if (userScrolled) {
            p->applyUserDrag(-jump);
        } else {
            ChatMessageView* answer =
                x.page->chatArea()->messageView(x.chat().transcript().messages().last().id);
            QVERIFY(answer);
            answer->setMinimumHeight(answer->height() + jump);
        }
        x.settle(200);
        QVERIFY2(p->maxScrollExtent() - p->pixels() > ChatMainArea::nearEnd,
                 qPrintable(QStringLiteral("%1 of %2").arg(p->pixels()).arg(p->maxScrollExtent())));
        const double kept = p->pixels();

        x.repo->sinks.last().add(piece(QStringLiteral("再补一句。")));
        x.settle(200);
        if (follows)
            QCOMPARE(p->pixels(), p->maxScrollExtent());
        else
            QCOMPARE(p->pixels(), kept);
        x.repo->sinks.last().close();
        x.settle();
    }

    // The notification that ends an answer adds its action row: within 84 px of the end the list
    // follows it above the composer; scrolled further up it stays.
    void answerEndFollowed_data() {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("fromEnd");  // px above the end when the answer ends
        QTest::addColumn<bool>("follows");
        for (const char* ending : {"finished", "failed"}) {
            QTest::addRow("%s at the end", ending) << QString::fromLatin1(ending) << 0 << true;
            QTest::addRow("%s 60 px up", ending) << QString::fromLatin1(ending) << 60 << true;
            QTest::addRow("%s 200 px up", ending) << QString::fromLatin1(ending) << 200 << false;
        }
    }
    void answerEndFollowed() {
        QFETCH(QString, ending);
        QFETCH(int, fromEnd);
        QFETCH(bool, follows);
        Fixture x(QSize(1280, 700));
        SmoothScrollPosition* p = nullptr;
        streamLongAnswer(x, p);
        if (QTest::currentTestFailed()) return;
        x.page->scrollController()->jumpTo(p->maxScrollExtent() - fromEnd);
        const double kept = p->pixels();
        const double extent = p->maxScrollExtent();

        if (ending == u"finished") x.repo->sinks.last().close();
        if (ending == u"failed")
            x.repo->sinks.last().addException(ApiException(QStringLiteral("断开"), 502));
        x.settle(200);
        QVERIFY(!x.chat().transcript().isGenerating());
        // The ending made the list longer.
        QVERIFY2(p->maxScrollExtent() > extent,
                 qPrintable(QStringLiteral("%1 -> %2").arg(extent).arg(p->maxScrollExtent())));
        ChatMainArea* area = x.page->chatArea();
        ChatMessageView* answer = area->messageView(x.chat().transcript().messages().last().id);
        QVERIFY(answer && answer->assistantMessage());
        // The ending reached the answer's view.
        QVERIFY(answer->assistantMessage()->message() == x.chat().transcript().messages().last());
        QVERIFY(answer->assistantMessage()->actions());
        const int answerBottom = answer->mapTo(area, QPoint(0, answer->height())).y();
        const int composerTop =
            area->composer()->mapTo(area, QPoint(0, ChatComposer::shadowMargins().top())).y();
        if (follows) {
            QCOMPARE(p->pixels(), p->maxScrollExtent());
            QVERIFY2(answerBottom <= composerTop,
                     qPrintable(QStringLiteral("the answer ends at %1, the composer starts at %2")
                                    .arg(answerBottom)
                                    .arg(composerTop)));
        } else {
            QCOMPARE(p->pixels(), kept);
        }
    }

    // The list ends right after its last message and the bottom padding: a wrapped question
    // reserves no height beyond its lines.
    void listEndsAtItsLastMessage() {
        Fixture x(QSize(1280, 800));
        x.chat().transcript().send(QStringLiteral(
            "帮我总结一下本季度的销售情况，并给出三条改进建议，再列出需要跟进的客户。"));
        x.settle(250);
        ChatMainArea* area = x.page->chatArea();
        QVERIFY(area);
        QWidget* content = area->messageList()->widget();
        const QList<ChatMessageView*> views = content->findChildren<ChatMessageView*>();
        QCOMPARE(views.size(), 2);
        int bottom = 0;
        for (ChatMessageView* v : views)
            bottom = std::max(bottom, v->mapTo(content, QPoint(0, v->height())).y());
        const int viewport = area->messageList()->viewport()->height();
        QVERIFY2(
            content->height() <= std::max(bottom + ChatMainArea::listPadding.bottom(), viewport),
            qPrintable(QStringLiteral("content %1, last message ends at %2, viewport %3")
                           .arg(content->height())
                           .arg(bottom)
                           .arg(viewport)));
        QVERIFY(!x.repo->sinks.isEmpty());
        x.repo->sinks.last().close();
        x.settle();
    }

    void exportOutcomes_data() {
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<QString>("choice");  // a format row, or "barrier"
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("bar");
        QTest::addColumn<AppDestination>("destination");
        QTest::addColumn<int>("creates");
        QTest::newRow("dismissed")
            << "c1"
            << "barrier" << 200 << QByteArray(kCreated) << "" << AppDestination::chat << 0;
        QTest::newRow("no server id")
            << "c3"
            << "export-format-md" << 200 << QByteArray(kCreated) << "会话同步尚未完成，暂时无法导出"
            << AppDestination::chat << 0;
        QTest::newRow("created") << "c1"
                                 << "export-format-docx" << 200 << QByteArray(kCreated)
                                 << "会话导出任务已创建" << AppDestination::downloadManager << 1;
        QTest::newRow("refused: the download controller's text at once")
            << "c1"
            << "export-format-xlsx" << 200 << QByteArray(kRefused) << "创建会话导出任务失败"
            << AppDestination::chat << 1;
    }
    void exportOutcomes() {
        QFETCH(QString, conversation);
        QFETCH(QString, choice);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, bar);
        QFETCH(AppDestination, destination);
        QFETCH(int, creates);
        Fixture x;
        answerApi(x.f.server, "POST", "/aiChatExport/create/s1", status, answer);
        spawn(x.page->exportHistory(conversation));
        x.settle(200);
        QVERIFY(x.find<QWidget>(QStringLiteral("export-format-dialog")));
        if (choice == u"barrier")
            x.tapBarrier();
        else
            x.click(choice);
        x.settle(200);
        QTRY_COMPARE(x.bar(), bar);
        QCOMPARE(x.chat().shell().destination(), destination);
        QCOMPARE(x.requestsTo("/aiChatExport/create"), creates);
    }

    // The delete confirmation: only "确定" deletes the question with its answer.
    void deleteTurn_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("left");
        QTest::newRow("confirm") << "delete-turn-confirm" << 2;
        QTest::newRow("cancel") << "delete-turn-cancel" << 4;
        QTest::newRow("barrier") << "barrier" << 4;
    }
    void deleteTurn() {
        QFETCH(QString, choice);
        QFETCH(int, left);
        Fixture x;
        x.repo->history << turn(1) << turn(2);
        x.chat().transcript().openHistory(QStringLiteral("c1"));
        QTRY_COMPARE(x.chat().transcript().messages().size(), 4);
        x.settle(300);
        ChatMainArea* area = x.page->chatArea();
        QCOMPARE(area->messageIds().size(), 4);
        const QString id = x.chat().transcript().messages().at(0).id;
        area->confirmDeleteTurn(id);
        x.settle(200);
        QVERIFY(x.find<QWidget>(QStringLiteral("delete-turn-dialog")));
        QCOMPARE(x.barrier()->options().color, QColor::fromRgba(0x8C000000));
        if (choice == u"barrier")
            x.tapBarrier();
        else
            x.click(choice);
        x.settle(200);
        QTRY_COMPARE(int(x.chat().transcript().messages().size()), left);
        x.settle();
        QCOMPARE(area->messageIds().size(), left);
        if (left == 2) QCOMPARE(x.repo->deletedRecords, QStringList{QStringLiteral("r1")});
    }

    // The list: one view per message keyed by id, reused in place; the welcome when empty.
    void messageListInPlace() {
        Fixture x;
        ChatMainArea* area = x.page->chatArea();
        QVERIFY(area->welcome());
        QVERIFY(!area->messageList()->isVisible());
        x.repo->history << turn(1);
        x.chat().transcript().openHistory(QStringLiteral("c1"));
        QTRY_COMPARE(x.chat().transcript().messages().size(), 2);
        x.settle(300);
        QVERIFY(!area->welcome());
        QVERIFY(area->messageList()->isVisible());
        const QStringList ids = area->messageIds();
        ChatMessageView* first = area->messageView(ids.at(0));
        QCOMPARE(first->objectName(), QStringLiteral("chat-message-") + ids.at(0));
        x.chat().transcript().send(QStringLiteral("下一个"));
        x.settle();
        QCOMPARE(area->messageIds().size(), 4);
        QCOMPARE(area->messageView(ids.at(0)), first);
        QCOMPARE(x.page->chatArea(), area);
        // 730 wide at most; 960 while casting.
        QCOMPARE(first->width(), ChatMainArea::columnWidth);
        x.chat().shell().setCastingEnabled(true);
        x.settle(300);
        QCOMPARE(first->width(), ChatMainArea::castingColumnWidth);
        x.repo->sinks.last().close();
        x.settle();
    }

    // A streamed answer in a conversation with 50 sidebar rows: no sidebar widget is created or
    // painted and the shell is not rebuilt.
    void streamingLeavesTheShellAlone() {
        Fixture x({1280, 800}, 47);
        QCOMPARE(x.page->sidebar()->historyPanel()->ids().size(), 50);
        x.chat().transcript().openHistory(QStringLiteral("c1"));
        x.settle(300);
        x.chat().transcript().send(QStringLiteral("问题"));
        x.settle(300);
        QVERIFY(!x.repo->sinks.isEmpty());
        const int rebuilds = x.page->rebuildCount();
        DestinationTransition* transition = x.page->transition();
        ViewProbe sidebar(x.page->sidebar());
        for (int i = 0; i < 200; ++i) {
            x.repo->sinks.last().add(piece(QStringLiteral("一段回答。")));
            x.settle(16);
        }
        QCOMPARE(sidebar.created(), 0);
        QCOMPARE(sidebar.paints(), 0);
        QCOMPARE(x.page->rebuildCount(), rebuilds);
        QCOMPARE(x.page->transition(), transition);
        x.repo->sinks.last().close();
        x.settle();
    }

    // Chunks that come faster than the frames: the transcript takes each at once, the message
    // list paints at most once per frame, and each frame shows what came before it.
    void streamingPaintsOncePerFrame_data() {
        QTest::addColumn<int>("chunksPerFrame");
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
        QTest::newRow("eight") << 8;
    }
    void streamingPaintsOncePerFrame() {
        QFETCH(int, chunksPerFrame);
        Fixture x({1280, 800}, 0);
        x.chat().transcript().send(QStringLiteral("问题"));
        x.settle(300);
        QVERIFY(!x.repo->sinks.isEmpty());
        QWidget* viewport = x.page->chatArea()->messageList()->viewport();
        PaintCount list(viewport);
        constexpr int frames = 6;
        QString streamed;
        for (int frame = 0; frame < frames; ++frame) {
            for (int k = 0; k < chunksPerFrame; ++k) {
                const QString text = QStringLiteral("第%1段回答。").arg(frame * 10 + k);
                streamed += text;
                x.repo->sinks.last().add(piece(text));
                QCoreApplication::processEvents();
                QCOMPARE(x.chat().transcript().messages().last().content.toString(), streamed);
            }
            x.clock.advance(16);
            QCoreApplication::processEvents();
        }
        QVERIFY(list.paints > 0);
        QVERIFY2(list.paints <= frames + 1, qPrintable(QString::number(list.paints)));
        x.repo->sinks.last().close();
        x.settle();
    }

    // An answer streamed in while the list follows its end: after every frame the window shows
    // what painting all of it again shows, though a scroll copies what stays in view.
    void streamedFramesShowAFullRepaint_data() {
        QTest::addColumn<QString>("chunk");
        QTest::addColumn<int>("chunks");
        QTest::newRow("lines") << QStringLiteral("第%1行的回答，内容不长。\n\n") << 40;
        QTest::newRow("one paragraph")
            << QStringLiteral("一段很长的回答继续写下去，第%1句还在同一段里。") << 60;
        QTest::newRow("list and table")
            << QStringLiteral(
                   "- 第%1条要点，**加粗**和`代码`\n\n| 项 | 值 |\n|---|---|\n| a%1 | b |\n\n")
            << 30;
    }
    void streamedFramesShowAFullRepaint() {
        QFETCH(QString, chunk);
        QFETCH(int, chunks);
        Fixture x({1280, 800}, 0);
        x.chat().transcript().send(QStringLiteral("问题"));
        x.settle(300);
        QVERIFY(!x.repo->sinks.isEmpty());
        QScreen* screen = x.window->screen();
        const auto same = [&] {
            const QImage shown = screen->grabWindow(x.window->winId())
                                     .toImage()
                                     .convertToFormat(QImage::Format_RGB32);
            const QImage painted = x.window->grab().toImage().convertToFormat(QImage::Format_RGB32);
            return shown.size() == painted.size() && shown == painted;
        };
        QScrollBar* bar = x.page->chatArea()->messageList()->verticalScrollBar();
        int scrolled = 0;
        for (int i = 0; i < chunks; ++i) {
            const int before = bar->value();
            x.repo->sinks.last().add(piece(chunk.arg(i)));
            // The chunk's frame and the next few, each painted.
            for (int frame = 0; frame < 4; ++frame) {
                QCoreApplication::processEvents();
                x.clock.advance(16);
            }
            QCoreApplication::processEvents();
            if (bar->value() != before) ++scrolled;
            QVERIFY2(same(), qPrintable(QStringLiteral("after chunk %1").arg(i)));
        }
        // The list followed the answer down.
        QVERIFY(scrolled > chunks / 4);
        // Scrolled back up while it streams on, in steps of no whole line.
        for (int step = 0; step < 6 && bar->value() > 0; ++step) {
            bar->setValue(bar->value() - 137);
            x.repo->sinks.last().add(piece(chunk.arg(chunks + step)));
            for (int frame = 0; frame < 4; ++frame) {
                QCoreApplication::processEvents();
                x.clock.advance(16);
            }
            QCoreApplication::processEvents();
            QVERIFY2(same(), qPrintable(QStringLiteral("after step %1 up").arg(step)));
        }
        x.repo->sinks.last().close();
        x.settle();
    }

    // A chunk that adds a line while the list follows its end: the list moves up by the line and
    // paints what came in and what lies under the composer, not the lines that only moved.
    void followedLinePaintsWhatComesIn() {
        Fixture x({1280, 800}, 0);
        QVERIFY(streamShortLines(x));
        QScrollBar* bar = x.page->chatArea()->messageList()->verticalScrollBar();
        QWidget* viewport = x.page->chatArea()->messageList()->viewport();
        QVERIFY(bar->value() > 0);
        PaintedRows painted(viewport);
        const int before = bar->value();
        x.repo->sinks.last().add(piece(QStringLiteral("再多一行的回答。\n\n")));
        x.settle(48);
        QVERIFY(bar->value() > before);
        const int rows = painted.region.boundingRect().height();
        QVERIFY2(rows > 0, "the list painted nothing");
        QVERIFY2(
            rows < viewport->height() / 2,
            qPrintable(QStringLiteral("%1 of %2 rows painted").arg(rows).arg(viewport->height())));
        x.repo->sinks.last().close();
        x.settle();
    }

    // Reading higher up while the answer streams on below the view: its chunks grow the list
    // out of sight, and nothing in view is painted again.
    void chunksBelowTheViewPaintNothingInIt() {
        Fixture x({1280, 800}, 0);
        QVERIFY(streamShortLines(x));
        QScrollBar* bar = x.page->chatArea()->messageList()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(0);
        x.settle(300);
        ViewProbe probe(x.page->chatArea()->messageList()->viewport());
        const int range = bar->maximum();
        for (int i = 0; i < 5; ++i) {
            x.repo->sinks.last().add(piece(QStringLiteral("后面又一行回答。\n\n")));
            x.settle(48);
        }
        QVERIFY(bar->maximum() > range);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(probe.paints(), 0);
        x.repo->sinks.last().close();
        x.settle();
    }

    // Moving the highlight to another conversation repaints its row and the one it left.
    void selectionRepaintsTwoRows() {
        Fixture x({1280, 800}, 47);
        x.chat().transcript().openHistory(QStringLiteral("c1"));
        x.settle(300);
        ChatSidebar* sidebar = x.page->sidebar();
        // The history rows in view.
        sidebar->scrollController()->jumpTo(sidebar->historyPanel()->y());
        x.settle(300);
        std::map<QString, std::unique_ptr<ViewProbe>> rows;
        for (const QString& id : sidebar->historyPanel()->ids())
            rows[id] = std::make_unique<ViewProbe>(
                static_cast<QWidget*>(sidebar->historyPanel()->row(id)));
        ViewProbe all(sidebar);
        x.history().selectHistory(QStringLiteral("e0"));
        x.settle(300);
        QStringList painted;
        for (const auto& [id, probe] : rows) {
            if (probe->paints() > 0) painted << id;
        }
        painted.sort();
        QCOMPARE(painted, (QStringList{QStringLiteral("c1"), QStringLiteral("e0")}));
        QCOMPARE(all.created(), 0);
    }

    // A studio's status polls and a download's progress reports while the chat shows: nothing
    // in the sidebar or the shell is rebuilt or painted.
    void studioNotificationsRebuildNothing() {
        Fixture x({1280, 800}, 47);
        x.settle(300);
        const int rebuilds = x.page->rebuildCount();
        ViewProbe sidebar(x.page->sidebar());
        for (int i = 0; i < 100; ++i) {
            Q_EMIT x.controllers->generation().changed();
            Q_EMIT x.controllers->music().changed();
            Q_EMIT x.controllers->downloads().changed();
            x.settle();
        }
        x.settle(50);
        QCOMPARE(sidebar.created(), 0);
        QCOMPARE(sidebar.paints(), 0);
        QCOMPARE(x.page->rebuildCount(), rebuilds);
    }

    // The load's notice shows once when the window opens; an error after it that clears does not
    // bring it back, nor does later work.
    void loadNoticeShowsOnce() {
        const QString notice =
            QStringLiteral("部分历史会话引用了已停用或未知的军师，未加载这些会话");
        Fixture x({1280, 800}, 0, true);
        QCOMPARE(x.chat().shell().noticeMessage(), std::optional<QString>(notice));
        QCOMPARE(x.bar(), notice);
        MessageBar::hide(x.window.get());
        awaitTask(x.chat().conversations().toggleHistoryPinned(QStringLiteral("c3")));
        x.settle();
        QCOMPARE(x.bar(), QStringLiteral("会话同步尚未完成，暂时无法置顶"));
        MessageBar::hide(x.window.get());
        // The next operation clears the error.
        awaitTask(x.chat().transcript().deleteTurn(QStringLiteral("no-such-message")));
        x.settle(50);
        QVERIFY(!x.chat().shell().errorMessage());
        x.chat().transcript().openHistory(QStringLiteral("c1"));
        x.chat().transcript().send(QStringLiteral("问题"));
        x.settle(200);
        QCOMPARE(x.bar(), QString());
        x.repo->sinks.last().close();
        x.settle();
    }

    // The narrow window's overlay starts without the search text of its last opening.
    void overlayStartsFresh() {
        Fixture x({500, 800});
        QVERIFY(x.page->overlayShown());
        auto* search = x.find<QLineEdit>(QStringLiteral("sidebar-history-search"));
        QVERIFY(search);
        search->setText(QStringLiteral("季度"));
        x.settle();
        QCOMPARE(x.page->sidebar()->query(), QStringLiteral("季度"));
        x.chat().shell().toggleSidebar();
        x.settle(300);
        QVERIFY(!x.page->overlayShown());
        x.chat().shell().toggleSidebar();
        x.settle(300);
        QVERIFY(x.page->overlayShown());
        QCOMPARE(search->text(), QString());
        QCOMPARE(x.page->sidebar()->query(), QString());
        QCOMPARE(x.page->sidebar()->historyPanel()->ids().size(), 3);
    }

    // A saved name shows in the account bar and in the open account dialog at once.
    void savedNameShowsEverywhere() {
        Fixture x;
        spawn(x.page->showProfile());
        x.settle(200);
        ProfileDialog* dialog = x.page->profileDialog();
        QVERIFY(dialog);
        awaitTask(x.account.updateProfile(QStringLiteral("王五"), std::nullopt));
        x.settle(50);
        QCOMPARE(x.page->sidebar()->accountBar()->displayName(), QStringLiteral("王五"));
        QCOMPARE(dialog->displayName(), QStringLiteral("王五"));
    }

    // The account dialog: the page's values when it opens, the theme modes that follow, the
    // voice and casting going to the chat controller, and signing out.
    void profileDialog() {
        Fixture x;
        x.chat().shell().setSpeechVoice(QStringLiteral("alex"));
        x.settle();
        spawn(x.page->showProfile());
        x.settle(200);
        ProfileDialog* dialog = x.page->profileDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->geometry(), x.window->rect());
        QCOMPARE(dialog->displayName(), QStringLiteral("林晓"));
        QCOMPARE(dialog->voice(), QStringLiteral("alex"));
        QVERIFY(!dialog->castingEnabled());
        x.account.setThemeMode(AppThemeMode::dark);
        QCOMPARE(dialog->themeMode(), AppThemeMode::dark);
        QCOMPARE(x.find<QAbstractButton>(QStringLiteral("profile-theme-button"))->text(),
                 QStringLiteral("深色"));
        x.click(QStringLiteral("profile-voice-button"));
        x.settle(200);
        x.click(QStringLiteral("profile-voice-female"));
        x.settle(200);
        QCOMPARE(x.chat().shell().speechVoice(), QString());
        x.click(QStringLiteral("profile-sign-out"));
        x.settle(200);
        QCOMPARE(x.logouts, 0);
        x.click(QStringLiteral("app-confirm-confirm"));
        x.settle(200);
        QCOMPARE(x.logouts, 1);
        x.settle(200);
        QTRY_VERIFY(!x.page->profileDialog());
    }

    // The page goes while one of its dialogs or menus is open: nothing of it stays on the window.
    void layersGoWithThePage_data() {
        QTest::addColumn<QString>("open");
        QTest::newRow("export-format dialog") << "export";
        QTest::newRow("account dialog") << "account";
        QTest::newRow("a menu of the account dialog") << "account menu";
        QTest::newRow("a history row's menu") << "history menu";
    }
    void layersGoWithThePage() {
        QFETCH(QString, open);
        Fixture x;
        if (open == u"export") {
            spawn(x.page->exportHistory(QStringLiteral("c1")));
        } else if (open == u"history menu") {
            x.click(QStringLiteral("history-menu-c1"));
        } else {
            spawn(x.page->showProfile());
            x.settle(200);
            if (open == u"account menu") x.click(QStringLiteral("profile-voice-button"));
        }
        x.settle(200);
        const auto openWindows = [] {
            QStringList out;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowType() == Qt::Popup) out << w->objectName();
            return out;
        };
        QCOMPARE(!x.barrier(), open == u"history menu");
        QCOMPARE(openWindows().isEmpty(), open == u"export" || open == u"account");
        delete x.page;
        x.page = nullptr;
        QVERIFY(!x.barrier() || !x.barrier()->isVisible());
        QTRY_VERIFY(!x.barrier());
        QTRY_COMPARE(openWindows(), QStringList());
    }
};

QTEST_MAIN(TestChatPage)
#include "tst_chatpage.moc"
