/*
 * Drives a ChatController and checks its conversation list, transcripts, selection and messages
 * after answers, refusals, delays and sign-out. Apart from the demonstration case, a test builds a
 * Fixture, adds or replaces handlers on its fake server, then awaits or polls the controller's
 * work. Calls pass through ApiChatRepository to that server, so both the visible state and the
 * recorded requests can be compared. Most expectations derive from kSessions, which loads as c-3,
 * c-1, c-2 with server ids 11, 12 and 14. A handler must be registered before the call that needs
 * it, and a later one for the same method and path takes over.
 */
#include "core/network/AgentApi.h"
#include "core/network/SessionApi.h"
#include "features/chat/application/ChatController.h"
#include "features/chat/data/ApiChatRepository.h"
#include "features/chat/data/MockChatRepository.h"
#include "support/FakeEndpoints.h"
#include "support/ItemIds.h"

#include <QSignalSpy>
#include <QTest>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

// Answer bodies carry their own code next to the HTTP status: 0 here, 1 in the refusal below.
const char* kOk = R"({"code":0,"data":null})";
// Sent together with HTTP status 500. The tests expect the controller's own Chinese text for the
// failed operation, not the msg given here.
const char* kRefused = R"({"code":1,"msg":"no"})";

// c-1 and c-2 are plain, c-3 is pinned, c-x has an unknown advisor.
const char* kSessions = R"({"code":0,"data":{"records":[
  {"id":11,"conversationId":"c-3","assistantType":"ORVS_HR","sessionName":"置顶","pinTime":5},
  {"id":12,"conversationId":"c-1","assistantType":"ORVS_DESK","sessionName":"一"},
  {"id":13,"conversationId":"c-x","assistantType":"GONE","sessionName":"未知"},
  {"id":14,"conversationId":"c-2","assistantType":"ORVS_FINANCE","sessionName":"二"}]}})";

// The records are out of time order on purpose, and r0 has neither a time nor an answer. A record
// becomes a "user-" and an "assistant-" message with its recordId, but an empty answerText gives
// no assistant message, so these three records make five messages.
const char* kHistory = R"({"code":0,"data":{"records":[
  {"recordId":"r2","questionText":"问2","answerText":"答2","createTime":"2024-05-02T00:00:00Z"},
  {"recordId":"r0","questionText":"问0","answerText":"","createTime":null},
  {"recordId":"r1","questionText":"问1","answerText":"答1","createTime":"2024-05-01T00:00:00Z"}]}})";

// An empty page of records. It also serves as an empty history where a test needs a conversation
// without earlier messages.
const char* kNoAttachments = R"({"code":0,"data":{"records":[]}})";
// A roster of two without names, in which ORVS_HR stands at index 1. In the built-in roster the
// same code stands at index 14, and that difference is what the advisor tests rely on.
const char* kAgents =
    R"({"code":0,"data":[{"id":"7","code":"ORVS_FINANCE"},{"id":"9","code":"ORVS_HR"}]})";

// The first avatar has a port that is not a number.
const char* kOddAvatars =
    "{\"code\":0,\"data\":["
    "{\"id\":\"31\",\"code\":\"X_ONE\",\"name\":\"甲\",\"avatar\":\"https:\\/\\/h:,43\\/a.png\"},"
    "{\"id\":\"32\",\"code\":\"X_TWO\",\"name\":\"乙\",\"avatar\":\"/img/b.png\"}]}";

// A signed-in fake server with a controller on top. Tests that need other answers register them
// after construction, which replaces the defaults set here.
struct Fixture {
    Fixture() {
        f.signIn();
        // Loading the list is the first step of nearly every test, so its answer is ready before a
        // controller exists. A test that needs it to fail or arrive late registers this path
        // again.
        f.server.onApi("GET", "/front/aiAgent/session/page", FakeBackend::json(200, kSessions));
        f.server.onApi("GET", "/front/aiAgent/attachment/all/page",
                       FakeBackend::json(200, kNoAttachments));
    }
    // The controller is created on first use, so a test can finish its handlers first. Later calls
    // return the same object with its state intact.
    ChatController& controller() {
        if (!c) {
            c = std::make_unique<ChatController>(std::make_shared<ApiChatRepository>(f.services));
        }
        return *c;
    }
    // Waits for the session list, so the caller starts with c-3, c-1, c-2 and with the notice
    // about the skipped c-x already set. Tests that must act while the list is still loading use
    // controller() instead.
    ChatController& loaded() {
        awaitTask(controller().conversations().loadSessions());
        return *c;
    }
    // Counts recorded requests whose method and full path match exactly. The path is given without
    // the "/api/admin" prefix, in the same form as for onApi, so one string can serve for both.
    int count(const std::string& method, const std::string& path) const {
        int n = 0;
        for (const auto& r : f.server.requests()) {
            if (r.method == method && r.path == "/api/admin" + path) ++n;
        }
        return n;
    }
    // The order of these two members matters: members are destroyed in reverse, so the controller
    // goes before the services its repository was built from.
    ServicesFixture f;
    std::unique_ptr<ChatController> c;
};

// Message ids in transcript order. Comparing them checks order, merging and missing messages at
// once, without repeating the texts.
QStringList messageIds(const ChatController& c, const QString& conversationId) {
    QStringList out;
    for (const auto& m : c.transcript().messages(conversationId)) out << m.id;
    return out;
}

// One server-sent event: a data line closed by a blank line. Without the second newline the event
// would not be complete and a reader would go on waiting for the rest.
std::string sse(const char* json) { return std::string("data: ") + json + "\n\n"; }

// Returns a copy, so it shows the state at the time of the call and must be fetched again after a
// change. An unknown id gives a default-constructed session instead of a failure.
ChatSession sessionOf(const ChatController& c, const QString& id) {
    for (const auto& s : c.conversations().sessions()) {
        if (s.id == id) return s;
    }
    return {};
}

}  // namespace

namespace {
// Expected sort bodies. They name server ids, not conversation ids: moving c-1 (12) down behind
// c-2 (14) is sent as 12 "after" 14.
const char* kRow0 = R"({"currentId":12,"targetId":14,"position":"after"})";
// A move up names the row that is pushed down: c-2 (14) placed in front of c-1 (12) is sent as 14
// "before" 12.
const char* kRow1 = R"({"currentId":14,"targetId":12,"position":"before"})";
// The refused move is the same move up, so the body is the same; the refusal comes after the
// request was sent.
const char* kRow2 = R"({"currentId":14,"targetId":12,"position":"before"})";
}  // namespace

// Qt Test runs the private slots one after another. A slot ending in _data is not a test itself
// but fills the table for the slot of the same name, which then runs once per row and reads its
// columns with QFETCH. A fresh Fixture is built inside the test function, so no server or
// controller state passes from one row or test to the next.
class TestChatController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void demonstrationConversations() {
        // With the mock repository the conversations are there right after construction; no load
        // is started or awaited before the first check.
        ChatController c(std::make_shared<MockChatRepository>(0ms, 0ms));
        QCOMPARE(ids(c.conversations().sessions()),
                 (QStringList{"chat-original-1", "chat-original-2", "chat-original-3"}));
        const auto s = c.conversations().sessions();
        QCOMPARE(s.at(0).title, QStringLiteral("先获客验证付费需求"));
        // A long title is shortened: 13 characters are kept and an ellipsis follows. The nine
        // characters of the title before it fit and stay whole.
        QCOMPARE(s.at(1).title, QStringLiteral("把这句话写得更有画面感：今…"));
        QCOMPARE(s.at(2).title, QStringLiteral("我们想重新激活半年没有下单…"));
        QCOMPARE(s.at(1).advisorIndex, 4);
        QCOMPARE(s.at(2).advisorIndex, 2);
        QCOMPARE(messageIds(c, s.at(2).id), (QStringList{"original-user-3", "original-ai-3"}));
        QCOMPARE(c.transcript().messages(s.at(1).id).at(1).content,
                 QStringLiteral("午后的阳光越过窗沿，像一层温热的蜂蜜，安静地铺满整张桌子。"));
        QVERIFY(c.transcript()
                    .messages(s.at(0).id)
                    .at(1)
                    .content.startsWith(QStringLiteral(
                        "预算有限时，建议先验证获客，再决定产品投入。\n\n• **第一步")));
        QVERIFY(!s.at(0).remoteId);

        // Remote operations and the sign-out leave the demonstration alone.
        QSignalSpy spy(&c, &ChatController::changed);
        awaitTask(c.conversations().loadSessions());
        c.clearRemoteState();
        // Counted before openHistory below, because the zero is meant for the load and the
        // sign-out alone.
        QCOMPARE(spy.count(), 0);
        QCOMPARE(c.conversations().sessions().size(), 3);
        c.transcript().openHistory(QStringLiteral("chat-original-3"));
        // Opening a conversation also selects its advisor, here the index 2 checked on the session
        // above.
        QCOMPARE(c.shell().selectedAdvisorIndex(), 2);
        QCOMPARE(c.shell().selectedSessionId(),
                 std::optional<QString>(QStringLiteral("chat-original-3")));
        // The demonstration messages are already present, so opening the conversation starts no
        // load.
        QVERIFY(!c.transcript().isLoadingHistory(QStringLiteral("chat-original-3")));
    }

    void loadSessionsSkipsUnknownAdvisors() {
        Fixture x;
        ChatController& c = x.loaded();
        // The server sent four records. c-x names the code GONE, which is not in the roster, so it
        // is left out while the others keep the server's order.
        QCOMPARE(ids(c.conversations().sessions()), (QStringList{"c-3", "c-1", "c-2"}));
        QCOMPARE(c.shell().noticeMessage(),
                 std::optional<QString>(
                     QStringLiteral("部分历史会话引用了已停用或未知的军师，未加载这些会话")));
        const ChatSession pinned = c.conversations().sessions().at(0);
        // The numeric id 11 of the answer is kept as the text "11". It is separate from the
        // conversation id c-3, and some requests are addressed with one and some with the other.
        QCOMPARE(pinned.remoteId, std::optional<QString>(QStringLiteral("11")));
        QCOMPARE(pinned.advisorIndex, 14);
        // The pinned flag comes from the record: c-3 is the one with a pinTime.
        QVERIFY(pinned.pinned);
        QVERIFY(!c.conversations().loadingSessions());
        // Skipping a conversation is reported as a notice. The load itself succeeded, so the error
        // message must stay empty.
        QVERIFY(!c.shell().errorMessage());
    }

    void loadSessionsFailureKeepsTheList() {
        Fixture x;
        ChatController& c = x.loaded();
        // Replaces the answer of the first, successful load. The second load then fails with three
        // conversations already on screen, and they must survive it.
        x.f.server.onApi("GET", "/front/aiAgent/session/page", FakeBackend::json(500, kRefused));
        awaitTask(c.conversations().loadSessions());
        QCOMPARE(c.shell().errorMessage(),
                 std::optional<QString>(QStringLiteral("会话记录加载失败")));
        QCOMPARE(c.conversations().sessions().size(), 3);
        QVERIFY(!c.conversations().loadingSessions());
    }

    void historyLoadsOnceInTimeOrder() {
        Fixture x;
        x.f.server.onApi("GET", "/front/aiAgent/session/history", FakeBackend::json(200, kHistory));
        ChatController& c = x.loaded();
        c.transcript().openHistory(QStringLiteral("c-2"));
        QCOMPARE(c.shell().selectedAdvisorIndex(), 2);
        QCOMPARE(c.shell().selectedSessionId(), std::optional<QString>(QStringLiteral("c-2")));
        // No event loop runs between the call and this check, so openHistory has to raise the
        // loading flag before it returns. The repeated call on the next line depends on that flag.
        QVERIFY(c.transcript().isLoadingHistory(QStringLiteral("c-2")));
        c.transcript().openHistory(QStringLiteral("c-2"));  // no second load while loading
        QTRY_VERIFY_WITH_TIMEOUT(c.transcript().isHistoryLoaded(QStringLiteral("c-2")), 5000);
        // r0 has no time and keeps its place; r1 and r2 are put in time order around it.
        QCOMPARE(messageIds(c, QStringLiteral("c-2")),
                 (QStringList{"user-r1", "assistant-r1", "user-r0", "user-r2", "assistant-r2"}));
        // A loaded conversation is opened from memory. A new load would raise the flag at once, as
        // seen above, so checking it right after the call is enough.
        c.transcript().openHistory(QStringLiteral("c-2"));
        QVERIFY(!c.transcript().isLoadingHistory(QStringLiteral("c-2")));
        // Three calls of openHistory, one request: the second call met a load in progress and the
        // third a finished one.
        QCOMPARE(x.count("GET", "/front/aiAgent/session/history"), 1);
    }

    void failedHistoryIsRetried() {
        Fixture x;
        x.f.server.onApi("GET", "/front/aiAgent/session/history", FakeBackend::json(500, kRefused));
        ChatController& c = x.loaded();
        c.transcript().openHistory(QStringLiteral("c-1"));
        // Waits for the end of loading, not for isHistoryLoaded, since a failed load never reaches
        // that state.
        QTRY_VERIFY_WITH_TIMEOUT(!c.transcript().isLoadingHistory(QStringLiteral("c-1")), 5000);
        QCOMPARE(c.shell().errorMessage(),
                 std::optional<QString>(QStringLiteral("聊天记录加载失败")));
        QVERIFY(!c.transcript().isHistoryLoaded(QStringLiteral("c-1")));
        // The conversation is marked as not loaded, not left as an empty chat.
        QVERIFY(c.transcript().isHistoryFailed(QStringLiteral("c-1")));
        // The failure belongs to one conversation. c-2 was never opened and must not be shown as
        // failed.
        QVERIFY(!c.transcript().isHistoryFailed(QStringLiteral("c-2")));
        x.f.server.onApi("GET", "/front/aiAgent/session/history", FakeBackend::json(200, kHistory));
        // Opening the conversation again is the retry. The failed mark has to go as soon as the
        // new attempt starts, before its answer arrives, and the old error message must be gone by
        // the time the history is loaded.
        c.transcript().openHistory(QStringLiteral("c-1"));
        QVERIFY(!c.transcript().isHistoryFailed(QStringLiteral("c-1")));  // tried again
        QTRY_VERIFY_WITH_TIMEOUT(c.transcript().isHistoryLoaded(QStringLiteral("c-1")), 5000);
        QVERIFY(!c.transcript().isHistoryFailed(QStringLiteral("c-1")));
        QVERIFY(!c.shell().errorMessage());
        QCOMPARE(x.count("GET", "/front/aiAgent/session/history"), 2);
    }

    void lateHistoryKeepsNewMessages() {
        Fixture x;
        // The delay of 300 ms keeps the history on its way while the question is sent, so the new
        // messages are in the transcript before the old ones arrive.
        x.f.server.onApi("GET", "/front/aiAgent/session/history",
                         x.f.server.delayed(300ms, FakeBackend::json(200, kHistory)));
        x.f.server.onApi("POST", "/chat/create", FakeBackend::json(200, kOk));
        x.f.server.onApi(
            "GET", "/chat/msg/list",
            x.f.server.streamed({{0ms, sse(R"({"message":"答"})")}, {0ms, sse("[DONE]")}}));
        ChatController& c = x.loaded();
        c.transcript().openHistory(QStringLiteral("c-1"));
        // A question asked and answered while the history loads.
        c.transcript().send(QStringLiteral("新问题"));
        QTRY_VERIFY_WITH_TIMEOUT(c.transcript().isHistoryLoaded(QStringLiteral("c-1")), 5000);
        // The loaded records go in front of the messages created meanwhile, which carry local ids
        // such as user-1 instead of a recordId. Replacing the transcript with the answer would
        // lose the new question and its reply.
        QCOMPARE(messageIds(c, QStringLiteral("c-1")),
                 (QStringList{"user-r1", "assistant-r1", "user-r0", "user-r2", "assistant-r2",
                              "user-1", "assistant-1"}));
    }

    void openProjectHistory() {
        Fixture x;
        x.f.server.onApi("GET", "/front/aiAgent/session/history", FakeBackend::json(200, kHistory));
        ChatController& c = x.loaded();
        // An unknown advisor code stops the call before anything is added: a notice appears and
        // the list stays at three.
        c.transcript().openProjectHistory(QStringLiteral("GONE"), QStringLiteral("p-1"),
                                          QStringLiteral("项目"));
        QCOMPARE(c.shell().noticeMessage(),
                 std::optional<QString>(QStringLiteral("无法打开未知军师的会话")));
        QCOMPARE(c.conversations().sessions().size(), 3);
        c.transcript().openProjectHistory(QStringLiteral("ORVS_IP"), QStringLiteral("p-1"),
                                          QStringLiteral("项目"));
        // The new conversation goes to the very front, ahead of the pinned c-3. It has no server
        // id yet, because it was made from the arguments and not from a list record.
        QCOMPARE(c.conversations().sessions().first().id, QStringLiteral("p-1"));
        QCOMPARE(c.conversations().sessions().first().title, QStringLiteral("项目"));
        QVERIFY(!c.conversations().sessions().first().remoteId);
        QCOMPARE(c.shell().selectedAdvisorIndex(), 5);
        // Opening also starts the history load; no separate openHistory call is needed.
        QTRY_VERIFY_WITH_TIMEOUT(c.transcript().isHistoryLoaded(QStringLiteral("p-1")), 5000);
    }

    void rename_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("finalTitle");
        QTest::addColumn<QString>("error");
        // c-1 has server id 12, so the request goes to that id. The spaces around the title are
        // removed before it is stored.
        QTest::newRow("by server id") << "c-1"
                                      << " 新名 " << 200 << "/session/user/12/name"
                                      << "新名"
                                      << "";
        // After a refusal the title from the server's list stands again, together with the error.
        QTest::newRow("refused") << "c-1"
                                 << "新名" << 500 << "/session/user/12/name"
                                 << "一"
                                 << "会话重命名失败";
        // Two spaces leave nothing after trimming, so the rename is dropped without a request or
        // an error. An empty path in this table stands for "no request".
        QTest::newRow("blank") << "c-1"
                               << "  " << 200 << ""
                               << "一"
                               << "";
        // p-1 is not in the server's list and has no server id to put in the path, so the rename
        // goes to the general update address.
        QTest::newRow("without server id") << "p-1"
                                           << "新名" << 200 << "/front/aiAgent/session/update"
                                           << "新名"
                                           << "";
    }
    void rename() {
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(int, status);
        QFETCH(QString, path);
        QFETCH(QString, finalTitle);
        QFETCH(QString, error);
        Fixture x;
        x.f.server.onApi("GET", "/front/aiAgent/session/history", FakeBackend::json(200, kHistory));
        x.f.server.onApi("PUT", "/session/user/12/name",
                         FakeBackend::json(status, status == 200 ? kOk : kRefused));
        x.f.server.onApi("PUT", "/front/aiAgent/session/update", FakeBackend::json(status, kOk));
        ChatController& c = x.loaded();
        if (id == u"p-1") {
            c.transcript().openProjectHistory(QStringLiteral("ORVS_IP"), id,
                                              QStringLiteral("项目"));
            // Lets the history load finish first, so that it does not overlap with the rename.
            QTRY_VERIFY_WITH_TIMEOUT(c.transcript().isHistoryLoaded(id), 5000);
        }
        // Taken after the setup has made its own requests. The blank row compares against this
        // number, which shows that no request of any kind was sent.
        const int before = int(x.f.server.requests().size());
        awaitTask(c.conversations().renameHistory(id, title));
        QCOMPARE(sessionOf(c, id).title, finalTitle);
        // The error is optional; value_or turns "no error" into an empty string so that it can be
        // compared with the table's "".
        QCOMPARE(c.shell().errorMessage().value_or(QString()), error);
        if (path.isEmpty()) {
            QCOMPARE(int(x.f.server.requests().size()), before);
        } else {
            QCOMPARE(x.count("PUT", path.toStdString()), 1);
        }
    }

    void deleteConversation() {
        Fixture x;
        x.f.server.onApi("GET", "/front/aiAgent/session/history", FakeBackend::json(200, kHistory));
        // Deletion is addressed by the conversation id c-1, unlike the rename above, which uses
        // the server id 12.
        x.f.server.onApi("DELETE", "/front/aiAgent/session/c-1", FakeBackend::json(500, kRefused));
        ChatController& c = x.loaded();
        c.transcript().openHistory(QStringLiteral("c-1"));
        QTRY_VERIFY_WITH_TIMEOUT(c.transcript().isHistoryLoaded(QStringLiteral("c-1")), 5000);
        awaitTask(c.conversations().deleteHistory(QStringLiteral("c-1")));
        QCOMPARE(c.shell().errorMessage(), std::optional<QString>(QStringLiteral("会话删除失败")));
        // The row leaves the list for good only when the server agrees; a refusal keeps all three.
        QCOMPARE(c.conversations().sessions().size(), 3);

        x.f.server.onApi("DELETE", "/front/aiAgent/session/c-1", FakeBackend::json(200, kOk));
        awaitTask(c.conversations().deleteHistory(QStringLiteral("c-1")));
        QVERIFY(!c.shell().errorMessage());
        QCOMPARE(ids(c.conversations().sessions()), (QStringList{"c-3", "c-2"}));
        // The deleted conversation was the open one, so the selection falls back to advisor 0 with
        // no conversation. Its loaded state is dropped too, or a later conversation with this id
        // would be taken as loaded.
        QCOMPARE(c.shell().selectedAdvisorIndex(), 0);
        QCOMPARE(c.shell().selectedSessionId(), std::optional<QString>());
        QVERIFY(!c.transcript().isHistoryLoaded(QStringLiteral("c-1")));
    }

    void deleteMarksGeneratingAnswerStopped() {
        Fixture x;
        x.f.server.onApi("DELETE", "/front/aiAgent/session/c-1", FakeBackend::json(500, kRefused));
        // An empty history, so the last message in the transcript can only come from the question
        // sent below.
        x.f.server.onApi("GET", "/front/aiAgent/session/history",
                         FakeBackend::json(200, kNoAttachments));
        x.f.server.onApi("POST", "/chat/create", FakeBackend::json(200, kOk));
        // The answer is still being written when the conversation is deleted.
        x.f.server.onApi(
            "GET", "/chat/msg/list",
            x.f.server.streamed({{0ms, sse(R"({"message":"一半"})")}, {3000ms, sse("[DONE]")}}));
        ChatController& c = x.loaded();
        c.transcript().openHistory(QStringLiteral("c-1"));
        QTRY_VERIFY_WITH_TIMEOUT(c.transcript().isHistoryLoaded(QStringLiteral("c-1")), 5000);
        c.transcript().send(QStringLiteral("问"));
        // Waits for the first part of the answer. The end of the stream follows three seconds
        // later, which leaves the time in which the answer is half written and the delete can be
        // started.
        QTRY_COMPARE_WITH_TIMEOUT(c.transcript().messages().last().content, QStringLiteral("一半"),
                                  5000);
        QVERIFY(c.transcript().isGenerating());
        awaitTask(c.conversations().deleteHistory(QStringLiteral("c-1")));
        QCOMPARE(c.shell().errorMessage(), std::optional<QString>(QStringLiteral("会话删除失败")));
        QVERIFY(c.conversations().contains(QStringLiteral("c-1")));
        // The delete was refused, so the conversation stays, but its answer has already been
        // stopped and does not resume. The part received so far is kept, and the phase must say
        // stopped or the message would look as if it were still being written.
        const ChatMessage kept = c.transcript().messages(QStringLiteral("c-1")).last();
        QCOMPARE(kept.phase, MessagePhase::stopped);
        QCOMPARE(kept.content, QStringLiteral("一半"));
    }

    // The target is a gap in the list as it was before the move, not the final index. With c-3,
    // c-1, c-2, moving row 1 to 3 puts c-1 behind the last row, while 1 to 2 is the gap right
    // below c-1 and changes nothing.
    void reorder_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("sortBody");  // "" when nothing is sent
        const QStringList initial{"c-3", "c-1", "c-2"};
        QTest::newRow("move down after c-2")
            << 1 << 3 << 200 << QStringList{"c-3", "c-2", "c-1"} << "" << kRow0;
        QTest::newRow("move up before c-1")
            << 2 << 1 << 200 << QStringList{"c-3", "c-2", "c-1"} << "" << kRow1;
        // The move is valid and the request is sent, but the server says no, so the order returns
        // to the initial one.
        QTest::newRow("refused") << 2 << 1 << 500 << initial << "会话排序失败" << kRow2;
        // The pinned c-3 cannot be dragged, and an ordinary row cannot be put above it. Both are
        // decided before any request and give different messages.
        QTest::newRow("pinned row") << 0 << 2 << 200 << initial << "置顶会话不参与拖拽排序"
                                    << "";
        QTest::newRow("into the pinned group")
            << 1 << 0 << 200 << initial << "会话只能在同一普通分组内排序"
            << "";
        QTest::newRow("same place") << 1 << 2 << 200 << initial << ""
                                    << "";
        // Index 7 is past the three rows. The call is ignored without an error, in the same way as
        // a move to the same place.
        QTest::newRow("out of range") << 7 << 1 << 200 << initial << ""
                                      << "";
    }
    void reorder() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, status);
        QFETCH(QStringList, order);
        QFETCH(QString, error);
        QFETCH(QString, sortBody);
        Fixture x;
        x.f.server.onApi("POST", "/session/user/sort",
                         FakeBackend::json(status, status == 200 ? kOk : kRefused));
        ChatController& c = x.loaded();
        awaitTask(c.conversations().reorderHistory(from, to));
        QCOMPARE(ids(c.conversations().sessions()), order);
        QCOMPARE(c.shell().errorMessage().value_or(QString()), error);
        // One column settles two checks: an empty body means that no sort request may exist,
        // anything else means exactly one with that body.
        QCOMPARE(x.count("POST", "/session/user/sort"), sortBody.isEmpty() ? 0 : 1);
        if (!sortBody.isEmpty()) QCOMPARE(bodyText(x.f.server.lastRequest()), sortBody);
    }

    void pinFailureRestoresTheList() {
        Fixture x;
        x.f.server.onApi("PUT", "/session/user/14/pin", FakeBackend::json(500, kRefused));
        ChatController& c = x.loaded();
        // c-2 has server id 14, hence the path of the refused request. Both the order and the
        // pinned flag must return to what they were.
        awaitTask(c.conversations().toggleHistoryPinned(QStringLiteral("c-2")));
        QCOMPARE(ids(c.conversations().sessions()), (QStringList{"c-3", "c-1", "c-2"}));
        QCOMPARE(c.shell().errorMessage(), std::optional<QString>(QStringLiteral("会话置顶失败")));
        QVERIFY(!sessionOf(c, QStringLiteral("c-2")).pinned);
        QCOMPARE(x.count("PUT", "/session/user/14/pin"), 1);
    }

    // A refused pin or drag undoes only itself: a conversation deleted, renamed or added
    // while it waited stays so.
    void aRefusedPlacementUndoesOnlyItself_data() {
        // The expected orders assume that c-1 goes back between its neighbours. Take "drag, then
        // delete": the drag gives c-3, c-2, c-1, the delete leaves c-2, c-1, and the refusal moves
        // c-1 back in front of c-2. Putting back a saved copy of the list would return the deleted
        // c-3 instead.
        QTest::addColumn<QString>("placement");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("pin, then delete") << "pin"
                                          << "delete" << QStringList{"c-1", "c-2"};
        QTest::newRow("pin, then rename") << "pin"
                                          << "rename" << QStringList{"c-3", "c-1", "c-2"};
        QTest::newRow("pin, then a new one") << "pin"
                                             << "new" << QStringList{"p-1", "c-3", "c-1", "c-2"};
        QTest::newRow("drag, then delete") << "drag"
                                           << "delete" << QStringList{"c-1", "c-2"};
        QTest::newRow("drag, then rename") << "drag"
                                           << "rename" << QStringList{"c-3", "c-1", "c-2"};
        QTest::newRow("drag, then a new one") << "drag"
                                              << "new" << QStringList{"p-1", "c-3", "c-1", "c-2"};
    }
    void aRefusedPlacementUndoesOnlyItself() {
        QFETCH(QString, placement);
        QFETCH(QString, change);
        QFETCH(QStringList, order);
        Fixture x;
        auto& server = x.f.server;
        server.onApi("GET", "/front/aiAgent/session/history", FakeBackend::json(200, kHistory));
        // Both refusals are held under one name, so the single release further down frees
        // whichever of them the row uses. Until then the placement stays open for as long as the
        // other change needs.
        server.onApi("PUT", "/session/user/12/pin",
                     server.held("refusal", FakeBackend::json(500, kRefused)));
        server.onApi("POST", "/session/user/sort",
                     server.held("refusal", FakeBackend::json(500, kRefused)));
        server.onApi("DELETE", "/front/aiAgent/session/c-3", FakeBackend::json(200, kOk));
        server.onApi("PUT", "/session/user/14/name", FakeBackend::json(200, kOk));
        ChatController& c = x.loaded();
        ChatConversationList& list = c.conversations();
        const QString c1 = QStringLiteral("c-1");
        // c-1 is pinned to the top, or dragged below c-2.
        auto placing =
            placement == u"pin" ? list.toggleHistoryPinned(c1) : list.reorderHistory(1, 3);
        // The request must have reached the server before the list is changed, or the change would
        // not fall into the waiting time.
        QTRY_COMPARE(x.count(placement == u"pin" ? "PUT" : "POST",
                             placement == u"pin" ? "/session/user/12/pin" : "/session/user/sort"),
                     1);
        // The new order is shown while the server has not answered yet. This proves that there is
        // something to undo.
        QCOMPARE(ids(list.sessions()), placement == u"pin" ? (QStringList{"c-1", "c-3", "c-2"})
                                                           : (QStringList{"c-3", "c-2", "c-1"}));
        if (change == u"delete") awaitTask(list.deleteHistory(QStringLiteral("c-3")));
        if (change == u"rename")
            awaitTask(list.renameHistory(QStringLiteral("c-2"), QStringLiteral("新名")));
        if (change == u"new")
            c.transcript().openProjectHistory(QStringLiteral("ORVS_IP"), QStringLiteral("p-1"),
                                              QStringLiteral("项目"));
        // The change made in between succeeded, and the refusal is still held, so an error at this
        // point would come from the wrong operation.
        QVERIFY(!c.shell().errorMessage());
        server.release("refusal");
        awaitTask(std::move(placing));
        QCOMPARE(ids(list.sessions()), order);
        QVERIFY(!sessionOf(c, c1).pinned);
        // The rename happened after the placement began, so undoing the placement must not bring
        // back the old title.
        QCOMPARE(sessionOf(c, QStringLiteral("c-2")).title,
                 change == u"rename" ? QStringLiteral("新名") : QStringLiteral("二"));
        QCOMPARE(c.shell().errorMessage(),
                 std::optional<QString>(placement == u"pin" ? QStringLiteral("会话置顶失败")
                                                            : QStringLiteral("会话排序失败")));
    }

    void pinAndUnpin() {
        Fixture x;
        x.f.server.onApi("PUT", "/session/user/14/pin", FakeBackend::json(200, kOk));
        x.f.server.onApi("PUT", "/session/user/11/unpin", FakeBackend::json(200, kOk));
        ChatController& c = x.loaded();
        awaitTask(c.conversations().toggleHistoryPinned(QStringLiteral("c-2")));
        // A newly pinned conversation goes above those already pinned: c-2 moves from last place
        // to the front of c-3.
        QCOMPARE(ids(c.conversations().sessions()), (QStringList{"c-2", "c-3", "c-1"}));
        QVERIFY(sessionOf(c, QStringLiteral("c-2")).pinned);
        awaitTask(c.conversations().toggleHistoryPinned(QStringLiteral("c-3")));
        // Unpinned: just before the first conversation that is not pinned.
        QCOMPARE(ids(c.conversations().sessions()), (QStringList{"c-2", "c-3", "c-1"}));
        // The order is the same before and after the unpin, since c-3 already stood directly above
        // c-1. The flag and the request count are what show that something happened.
        QVERIFY(!sessionOf(c, QStringLiteral("c-3")).pinned);
        QVERIFY(!c.shell().errorMessage());
        QCOMPARE(x.count("PUT", "/session/user/14/pin"), 1);
        QCOMPARE(x.count("PUT", "/session/user/11/unpin"), 1);
    }

    void databaseIdLookup() {
        Fixture x;
        x.f.server.onApi("GET", "/front/aiAgent/session/history", FakeBackend::json(200, kHistory));
        ChatController& c = x.loaded();
        QCOMPARE(awaitTask(c.conversations().databaseIdFor(QStringLiteral("c-1"))),
                 std::optional<QString>(QStringLiteral("12")));
        QCOMPARE(awaitTask(c.conversations().databaseIdFor(QStringLiteral("nope"))),
                 std::optional<QString>());
        // A project conversation learns its server id and pin state from the list.
        c.transcript().openProjectHistory(QStringLiteral("ORVS_IP"), QStringLiteral("c-x"),
                                          QStringLiteral("项目"));
        QCOMPARE(awaitTask(c.conversations().databaseIdFor(QStringLiteral("c-x"))),
                 std::optional<QString>(QStringLiteral("13")));
        QCOMPARE(sessionOf(c, QStringLiteral("c-x")).remoteId,
                 std::optional<QString>(QStringLiteral("13")));
        // From here on the list cannot be fetched. p-9 has no id of its own, so the lookup ends
        // with an empty result and an error instead of a guess.
        x.f.server.onApi("GET", "/front/aiAgent/session/page", FakeBackend::json(500, kRefused));
        c.transcript().openProjectHistory(QStringLiteral("ORVS_IP"), QStringLiteral("p-9"),
                                          QStringLiteral("项目"));
        QCOMPARE(awaitTask(c.conversations().databaseIdFor(QStringLiteral("p-9"))),
                 std::optional<QString>());
        QCOMPARE(c.shell().errorMessage(),
                 std::optional<QString>(QStringLiteral("会话状态同步失败")));
    }

    void signOutDropsLateAnswers() {
        Fixture x;
        x.f.server.onApi("GET", "/front/aiAgent/session/page",
                         x.f.server.delayed(300ms, FakeBackend::json(200, kSessions)));
        x.f.server.onApi("POST", "/session/user/sort",
                         x.f.server.delayed(300ms, FakeBackend::json(500, kRefused)));
        // Not loaded(), because the first load must still be running when the sign-out comes.
        ChatController& c = x.controller();
        auto loading = c.conversations().loadSessions();
        QVERIFY(c.conversations().loadingSessions());
        c.clearRemoteState();
        QVERIFY(!c.conversations().loadingSessions());
        // The handlers may be exchanged only after the first request has arrived; otherwise the
        // old load could get the slower answer and the order of the two answers would be lost.
        QTRY_COMPARE(x.f.server.requestCount(),
                     1);  // the old load is answered by the 300 ms handler
        // Signed in again at once: this load is not blocked by the old one, nor ended by it.
        x.f.server.onApi("GET", "/front/aiAgent/session/page",
                         x.f.server.delayed(600ms, FakeBackend::json(200, kSessions)));
        auto next = c.conversations().loadSessions();
        QVERIFY(c.conversations().loadingSessions());
        // Awaiting the abandoned task makes sure that its answer has been dealt with before the
        // checks. They would prove nothing if it were still on the way.
        awaitTask(std::move(loading));
        QVERIFY(c.conversations()
                    .sessions()
                    .isEmpty());  // the previous session's list does not come back
        QVERIFY(c.conversations().loadingSessions());
        QVERIFY(!c.shell().noticeMessage());
        awaitTask(std::move(next));
        QVERIFY(!c.conversations().loadingSessions());
        QCOMPARE(c.conversations().sessions().size(), 3);
        c.clearRemoteState();

        x.f.server.onApi("GET", "/front/aiAgent/session/page", FakeBackend::json(200, kSessions));
        awaitTask(c.conversations().loadSessions());
        QCOMPARE(c.conversations().sessions().size(), 3);
        // A move that the server refuses after 300 ms, by which time the sign-out has emptied the
        // list. Undoing it must neither restore rows nor show the sort error.
        auto moving = c.conversations().reorderHistory(2, 1);
        c.clearRemoteState();
        awaitTask(std::move(moving));
        QVERIFY(c.conversations().sessions().isEmpty());  // no snapshot of the old list is put back
        QVERIFY(!c.shell().errorMessage());
    }

    void failureAfterSignOutWritesNothing_data() {
        // Three ways to fail late. Renaming is tried twice because a conversation with a server id
        // and one without use different requests.
        QTest::addColumn<QString>("operation");
        QTest::newRow("rename by server id") << "rename";
        QTest::newRow("rename without server id") << "rename project";
        QTest::newRow("delete") << "delete";
    }
    void failureAfterSignOutWritesNothing() {
        QFETCH(QString, operation);
        Fixture x;
        x.f.server.onApi("GET", "/front/aiAgent/session/history", FakeBackend::json(200, kHistory));
        // The delay lets the sign-out come first; the refusal then meets a controller that has
        // already been cleared.
        x.f.server.onApi("PUT", "/session/user/12/name",
                         x.f.server.delayed(300ms, FakeBackend::json(500, kRefused)));
        x.f.server.onApi("PUT", "/front/aiAgent/session/update",
                         x.f.server.delayed(300ms, FakeBackend::json(500, kRefused)));
        x.f.server.onApi("DELETE", "/front/aiAgent/session/c-1",
                         x.f.server.delayed(300ms, FakeBackend::json(500, kRefused)));
        ChatController& c = x.loaded();
        QString id = QStringLiteral("c-1");
        if (operation == u"rename project") {
            id = QStringLiteral("p-1");
            c.transcript().openProjectHistory(QStringLiteral("ORVS_IP"), id,
                                              QStringLiteral("项目"));
            QTRY_VERIFY_WITH_TIMEOUT(c.transcript().isHistoryLoaded(id), 5000);
        }
        auto running = operation == u"delete"
                           ? c.conversations().deleteHistory(id)
                           : c.conversations().renameHistory(id, QStringLiteral("新名"));
        c.clearRemoteState();
        // Created after clearRemoteState, so signals from the sign-out itself are not counted. The
        // expected zero covers just the late failure.
        QSignalSpy spy(&c, &ChatController::changed);
        awaitTask(std::move(running));
        QVERIFY(x.f.server.requestCount() >= 2);  // the failing call was answered
        QVERIFY(!c.shell().errorMessage());
        QVERIFY(c.conversations().sessions().isEmpty());
        QCOMPARE(spy.count(), 0);
    }

    void staleAdvisorIndexIsNotOpened() {
        Fixture x;
        x.f.server.onApi("GET", "/front/aiAgent/list", FakeBackend::json(200, kAgents));
        ChatController& c = x.loaded();       // c-3 has index 14 of the built-in roster
        awaitTask(c.shell().loadAdvisors());  // a roster of two
        // Loading advisors does not renumber the sessions already in the list. Index 14 is past
        // the end of a roster of two, so the conversation is refused with a notice, the selection
        // stays as it was and no history is requested.
        c.transcript().openHistory(QStringLiteral("c-3"));
        QCOMPARE(c.shell().noticeMessage(),
                 std::optional<QString>(QStringLiteral("无法打开未知军师的会话")));
        QCOMPARE(c.shell().selectedAdvisorIndex(), 0);
        QCOMPARE(c.shell().selectedSessionId(), std::optional<QString>());
        QVERIFY(!c.transcript().isLoadingHistory(QStringLiteral("c-3")));
        QCOMPARE(x.count("GET", "/front/aiAgent/session/history"), 0);
    }

    void advisorsFollowTheSelection() {
        Fixture x;
        x.f.server.onApi("GET", "/front/aiAgent/list", FakeBackend::json(200, kAgents));
        ChatController& c = x.loaded();
        c.transcript().openHistory(QStringLiteral("c-3"));  // selects ORVS_HR, index 14
        QCOMPARE(c.shell().selectedAdvisorIndex(), 14);
        awaitTask(c.shell().loadAdvisors());
        QCOMPARE(c.shell().advisors().size(), 2);
        // The selection follows the advisor's code and not its number: ORVS_HR was 14 in the
        // built-in roster and is 1 in the new one. Keeping 14 would point past the end.
        QCOMPARE(c.shell().selectedAdvisorIndex(), 1);
        // The answer holds just ids and codes, so this name has to come from what the app already
        // knows about the code.
        QCOMPARE(c.shell().advisors().at(1).name, QStringLiteral("组织人事官"));

        x.f.server.onApi("GET", "/front/aiAgent/list", FakeBackend::json(500, kRefused));
        awaitTask(c.shell().loadAdvisors());
        QCOMPARE(c.shell().noticeMessage(),
                 std::optional<QString>(QStringLiteral("智能体列表加载失败")));
        // A failed reload keeps the roster loaded before and reports a notice.
        QCOMPARE(c.shell().advisors().size(), 2);

        c.clearRemoteState();
        // Sign-out brings back the built-in roster of 17 and clears the notice left by the failed
        // reload.
        QCOMPARE(c.shell().advisors().size(), 17);
        QCOMPARE(c.shell().selectedAdvisorIndex(), 0);
        QVERIFY(c.conversations().sessions().isEmpty());
        QVERIFY(!c.shell().noticeMessage());
        QVERIFY(!c.shell().errorMessage());
    }

    // The roster loaded after sign-in keeps an advisor whose picture is no address at all.
    void advisorAvatarThatDoesNotConvertKeepsTheRoster() {
        Fixture x;
        x.f.server.onApi("GET", "/front/aiAgent/list", FakeBackend::json(200, kOddAvatars));
        ChatController& c = x.controller();
        awaitTask(c.shell().loadAdvisors());
        QVERIFY(!c.shell().noticeMessage());
        QCOMPARE(c.shell().advisors().size(), 2);
        QCOMPARE(c.shell().advisors().at(0).name, QStringLiteral("甲"));
        QVERIFY(!c.shell().advisors().at(0).avatarUrl);
        QVERIFY(!c.shell().advisors().at(0).avatarAsset.isEmpty());
        // A path without a host is completed with the server's origin.
        QCOMPARE(c.shell().advisors().at(1).avatarUrl,
                 std::optional<QString>(x.f.server.origin() + QStringLiteral("/img/b.png")));
    }
};

// Creates an application object without a GUI, which is enough for the event loop that the network
// calls and timed checks need. The moc include is necessary because a class with Q_OBJECT is
// defined in this .cpp file.
QTEST_GUILESS_MAIN(TestChatController)
#include "tst_chatcontroller.moc"
