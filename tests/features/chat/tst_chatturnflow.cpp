/*
 * Drives a ChatController through whole chat turns over a local fake HTTP backend, so the request,
 * the event stream and the transcript are checked together. Each test installs canned handlers
 * first, then sends a question and polls with the QTRY macros, which keep the event loop running
 * while the replies come in. The handlers must be in place before the send, because sending starts
 * the requests. Tests that depend on arrival order hold a handler back by a delay or until a named
 * release, so that a stop or a history load lands at a chosen moment. The record id carried in the
 * stream, the stored history and the locally numbered messages are compared at the end.
 */
#include "core/json/Json.h"
#include "features/advisors/AdvisorCatalogue.h"
#include "features/chat/application/ChatController.h"
#include "features/chat/data/ApiChatRepository.h"
#include "support/FakeEndpoints.h"

#include <QDateTime>
#include <QTest>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

// Frames one payload as a server-sent event: the "data: " field and then the blank line that ends
// the event. Without the second newline the event would stay open and run into the next one. The
// payload is passed through as it is, which is why the end marker [DONE], which is not JSON, can
// use it too.
std::string sse(const char* json) { return std::string("data: ") + json + "\n\n"; }

const char* kOk = R"({"code":0,"data":null})";
const char* kReasoning = R"({"reasoningContent":"先想一想"})";
const char* kTool =
    R"({"statusEvent":{"tool":"web_search","label":"联网搜索","phase":"running","percent":40}})";
const char* kToolDone =
    R"({"statusEvent":{"tool":"web_search","label":"联网搜索","phase":"success","percent":100}})";
// The messageKey here is what fullTurn later expects as the recordId of both the question and the
// answer; kText2 has no key, so text without one must not clear it.
const char* kText1 = R"({"message":"## 结论\n\n","messageKey":"rec-1"})";
const char* kText2 = R"({"message":"先验证需求。"})";
// The export id 7 ties three places together: this event, the reply in kExportDone and the path
// /aiChatExport/7 that the document test registers.
const char* kPending =
    R"({"message":"正在生成","exportTask":{"exportId":"7","name":"方案.docx","status":"pending"}})";
const char* kExportDone =
    R"({"code":0,"data":{"id":"7","fileName":"方案.docx","fileUrl":"/files/a.docx","status":"success","fileSize":2048}})";
const char* kUpload = R"({"code":0,"data":{"url":"https://f.test/a.pdf"}})";

// One conversation, and its stored history holding the turn that is being answered.
const char* kOneSession = R"({"code":0,"data":{"records":[
  {"id":12,"conversationId":"c-1","assistantType":"ORVS_DESK","sessionName":"一"}]}})";
// The live turn is stored at the time the server answers, after it was asked.
FakeBackend::Handler storedLiveTurn() {
    // The body is built inside the handler, so createTime is the moment of the request being
    // answered and not the moment the test was set up. That puts rec-9 after the live question,
    // unlike the 2024 dates of the other records.
    return [](const httplib::Request& req, httplib::Response& res) {
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        const QString body = QStringLiteral(R"({"code":0,"data":{"records":[
  {"recordId":"r1","questionText":"问1","answerText":"答1","createTime":"2024-05-01T00:00:00Z"},
  {"recordId":"rec-9","questionText":"新问题","answerText":"第一","createTime":"%1"}]}})")
                                 .arg(now);
        FakeBackend::json(200, body.toStdString())(req, res);
    };
}
// The same question asked in an earlier turn; the live one is not stored yet.
const char* kStoredEarlierTurn = R"({"code":0,"data":{"records":[
  {"recordId":"r1","questionText":"问1","answerText":"答1","createTime":"2024-05-01T00:00:00Z"},
  {"recordId":"r5","questionText":"新问题","answerText":"旧答","createTime":"2024-05-02T00:00:00Z"}]}})";
const char* kFirstWithKey = R"({"message":"第一段","messageKey":"rec-9"})";
const char* kFirstWithoutKey = R"({"message":"第一段"})";
const char* kRest = R"({"message":"第二段","messageKey":"rec-9"})";

// A reply whose first event comes at once and the rest only after release("tail").
FakeBackend::Handler replyHeldAfter(FakeBackend& server, std::string first) {
    // The server is captured by reference and must outlive the handler, while the first event is
    // captured by value because the parameter is gone by the time a request arrives.
    return [&server, first](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        // The counter is shared so that it keeps its value from one provider call to the next,
        // even if the provider is copied. Each request makes a new one and therefore starts again
        // at the first event.
        auto step = std::make_shared<int>(0);
        // The provider is called again and again, and each call here writes one piece: call 0
        // sends the first event, call 1 the rest with the end marker, and call 2 closes the body.
        // The offset argument is not needed.
        res.set_chunked_content_provider(
            "text/event-stream", [&server, first, step](std::size_t, httplib::DataSink& sink) {
                const int now = (*step)++;
                std::string bytes;
                if (now == 0) {
                    bytes = sse(first.c_str());
                } else if (now == 1) {
                    // This blocks the server's thread, not the test's, so the test can go on
                    // checking the half-finished reply. If the wait gives up, returning false
                    // aborts the response instead of sending the tail.
                    if (!server.waitFor("tail")) return false;
                    bytes = sse(kRest) + sse("[DONE]");
                } else {
                    sink.done();
                    return true;
                }
                return sink.write(bytes.data(), bytes.size());
            });
    };
}

QStringList idsOf(const QList<ChatMessage>& messages) {
    QStringList out;
    for (const auto& m : messages) out << m.id;
    return out;
}

int countContent(const QList<ChatMessage>& messages, const QString& text) {
    int n = 0;
    // The comparison counts as 0 or 1, so the sum is the number of messages whose text equals the
    // given one exactly.
    for (const auto& m : messages) n += m.content == text;
    return n;
}

// Takes the last message as the answer, which fits the tests here because the live turn stands at
// the end. An empty transcript yields a default message, so a polling check can call this at any
// time without reading past the end.
ChatMessage answerOf(const ChatController& c) {
    const QList<ChatMessage> ms = c.transcript().messages();
    return ms.isEmpty() ? ChatMessage{} : ms.last();
}

int countRequests(const FakeBackend& server, const std::string& pathPart) {
    int n = 0;
    // A substring match, so a request is counted whatever prefix or suffix surrounds the given
    // part of its path.
    for (const auto& r : server.requests()) n += r.path.find(pathPart) != std::string::npos;
    return n;
}

// A signed-in controller over the backend repository and the fake backend.
struct Flow {
    // The order of these members matters: the repository is built from the fixture's services and
    // the controller from the repository. Destruction runs the other way round, so the controller
    // goes first and the fixture last.
    ServicesFixture f;
    std::shared_ptr<ApiChatRepository> repo = std::make_shared<ApiChatRepository>(f.services);
    ChatController c{repo};

    Flow() { f.signIn(); }
    // An empty transcript is not settled; otherwise a wait could end before the turn had put any
    // message in it. A failed or stopped answer counts as settled too, so the tests check the
    // phase separately.
    bool settled() const {
        return !c.transcript().messages().isEmpty() && !c.transcript().isGenerating();
    }
};

}  // namespace

class TestChatTurnFlow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fullTurn() {
        Flow t;
        t.f.server.onApi("POST", "/sys-file/upload/url", FakeBackend::json(200, kUpload));
        t.f.server.onApi("GET", "/chat/msg/list",
                         t.f.server.streamed({{0ms, sse(kReasoning)},
                                              {20ms, sse(kTool)},
                                              {20ms, sse(kToolDone)},
                                              {20ms, sse(kText1)},
                                              {20ms, sse(kText2)},
                                              {0ms, sse("[DONE]")}}));
        t.f.server.onApi("POST", "/chat/create", FakeBackend::json(200, kOk));
        ChatAttachment file;
        file.id = QStringLiteral("local-1");
        file.name = QStringLiteral("a.pdf");
        file.bytes = QByteArray("%PDF-1.4");
        t.c.transcript().send(QStringLiteral("预算有限时先做什么？"), {file});
        QTRY_VERIFY_WITH_TIMEOUT(t.settled(), 5000);
        const ChatMessage a = answerOf(t.c);
        QCOMPARE(a.phase, MessagePhase::complete);
        QCOMPARE(a.content, QStringLiteral("## 结论\n\n先验证需求。"));
        QCOMPARE(a.reasoningContent, std::optional<QString>(QStringLiteral("先想一想")));
        // Both status events name the tool web_search, so they must end up in one activity that
        // carries the later phase, not in two entries.
        QCOMPARE(a.toolActivities.size(), 1);
        QCOMPARE(a.toolActivities.first().phase, QStringLiteral("success"));
        QCOMPARE(a.recordId, std::optional<QString>(QStringLiteral("rec-1")));
        // The stream names the record once, and the question must get the id as well as the
        // answer, since both belong to the same stored turn.
        QCOMPARE(t.c.transcript().messages().first().recordId,
                 std::optional<QString>(QStringLiteral("rec-1")));
        QCOMPARE(countRequests(t.f.server, "/sys-file/upload/url"), 1);
        QCOMPARE(countRequests(t.f.server, "/chat/create"), 1);
        for (const auto& r : t.f.server.requests()) {
            if (r.path.find("/chat/create") == std::string::npos) continue;
            const auto body = json::tryParse(r.body);
            QVERIFY(body && body->is_object());
            // Encoding the value again gives JSON text, so the expected strings carry their own
            // quotation marks. A number or an object in place of a string would not match.
            QCOMPARE(QString::fromStdString(json::encode(body->as_object().at("content"))),
                     QStringLiteral("\"预算有限时先做什么？\""));
            QCOMPARE(QString::fromStdString(json::encode(body->as_object().at("conversationId"))),
                     QStringLiteral("\"%1\"").arg(*t.c.shell().selectedSessionId()));
        }
    }

    // Three ways for a turn to fail: the stream is cut, the stream is refused with 401, or the
    // question's post is refused after the stream ended. Text already received stays, and the
    // failure message follows after a blank line; with no text the message stands alone.
    void failedTurns_data() {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("content");
        QTest::newRow("cut after some text")
            << "cut"
            << "先验证需求。\n\n回答生成失败：服务连接已中断，请点击重试。";
        QTest::newRow("401 on the stream") << "401"
                                           << "回答生成失败：请登录";
        QTest::newRow("post refused after the end") << "refused"
                                                    << "先验证需求。\n\n回答生成失败：会话已满";
    }
    void failedTurns() {
        QFETCH(QString, road);
        QFETCH(QString, content);
        Flow t;
        if (road == u"401") {
            t.f.server.onApi("GET", "/chat/msg/list",
                             FakeBackend::json(401, R"({"msg":"请登录"})"));
        } else {
            // Both remaining roads send the same text. "refused" ends properly with [DONE], so its
            // failure can come from the post alone; "cut" has no end marker and passes true to
            // streamed instead.
            std::vector<std::pair<std::chrono::milliseconds, std::string>> events{
                {0ms, sse(kText2)}};
            if (road == u"refused") events.emplace_back(0ms, sse("[DONE]"));
            t.f.server.onApi("GET", "/chat/msg/list", t.f.server.streamed(events, road == u"cut"));
        }
        t.f.server.onApi(
            "POST", "/chat/create",
            FakeBackend::json(200, road == u"refused" ? R"({"code":1,"msg":"会话已满"})" : kOk));
        t.c.transcript().send(QStringLiteral("问题"));
        QTRY_VERIFY_WITH_TIMEOUT(t.settled(), 5000);
        const ChatMessage a = answerOf(t.c);
        QCOMPARE(a.phase, MessagePhase::failed);
        QCOMPARE(a.content, content);
        if (road == u"401") {
            // A 401 also ends the sign-in by dropping the stored token, and the question is not
            // posted.
            QVERIFY(!t.f.services.tokenStore().token());
            QCOMPARE(countRequests(t.f.server, "/chat/create"), 0);
        }
    }

    void stopWhileTheBackendIsSilent() {
        Flow t;
        // The second event is due only after two seconds, so the stop falls into a silent stretch
        // of a stream that is still open.
        t.f.server.onApi("GET", "/chat/msg/list",
                         t.f.server.streamed({{0ms, sse(kText2)}, {2000ms, sse(kText1)}}));
        t.f.server.onApi("POST", "/chat/create", FakeBackend::json(200, kOk));
        t.c.transcript().send(QStringLiteral("问题"));
        QTRY_COMPARE_WITH_TIMEOUT(answerOf(t.c).content, QStringLiteral("先验证需求。"), 5000);
        awaitTask(t.c.transcript().stop());
        // Stopped at once, without waiting for the backend's next event.
        QCOMPARE(answerOf(t.c).phase, MessagePhase::stopped);
        // A further 300 ms with the event loop running gives late work the chance to change the
        // answer; text and phase must stay as the stop left them.
        QTest::qWait(300);
        QCOMPARE(answerOf(t.c).content, QStringLiteral("先验证需求。"));
        QCOMPARE(answerOf(t.c).phase, MessagePhase::stopped);
    }

    void stopBeforeTheStreamConnectsStillPostsTheQuestion_data() {
        QTest::addColumn<bool>("withFile");
        QTest::newRow("while the stream opens") << false;
        QTest::newRow("while the file uploads") << true;
    }
    // The 200 ms delays open a window between the first request and its answer. The stop must take
    // effect for the user at once, while the question still reaches /chat/create in the
    // background.
    void stopBeforeTheStreamConnectsStillPostsTheQuestion() {
        QFETCH(bool, withFile);
        Flow t;
        t.f.server.onApi("POST", "/sys-file/upload/url",
                         t.f.server.delayed(200ms, FakeBackend::json(200, kUpload)));
        t.f.server.onApi("GET", "/chat/msg/list",
                         t.f.server.delayed(200ms, t.f.server.streamed({{0ms, sse(kText2)},
                                                                        {0ms, sse("[DONE]")}})));
        t.f.server.onApi("POST", "/chat/create", FakeBackend::json(200, kOk));
        QList<ChatAttachment> files;
        if (withFile) {
            ChatAttachment file;
            file.id = QStringLiteral("local-1");
            file.name = QStringLiteral("a.pdf");
            file.bytes = QByteArray("%PDF-1.4");
            files.append(file);
        }
        t.c.transcript().send(QStringLiteral("问题"), files);
        // One recorded request means the turn has reached the server but has no answer yet. With a
        // file that request is the upload, without one it is the stream.
        QTRY_COMPARE(t.f.server.requestCount(), 1);
        awaitTask(t.c.transcript().stop());
        // Stopped at once; the server still gets the question the user sees.
        QCOMPARE(answerOf(t.c).phase, MessagePhase::stopped);
        QTRY_COMPARE_WITH_TIMEOUT(countRequests(t.f.server, "/chat/create"), 1, 5000);
        // Leaves time after the post for stream text to arrive. The answer must stay stopped and
        // empty, even though the handler has text ready to send.
        QTest::qWait(200);
        QCOMPARE(answerOf(t.c).phase, MessagePhase::stopped);
        QVERIFY(answerOf(t.c).content.isEmpty());
    }

    // The stored history of the open conversation arrives while its answer is still streaming.
    void lateHistoryKeepsTheLiveTurn_data() {
        QTest::addColumn<QString>("road");
        QTest::newRow("after the record id") << "key first";
        QTest::newRow("before the record id") << "key later";
        QTest::newRow("after the reply ended") << "ended";
        QTest::newRow("the same question asked earlier") << "earlier";
    }
    void lateHistoryKeepsTheLiveTurn() {
        QFETCH(QString, road);
        Flow t;
        t.f.server.onApi("GET", "/front/aiAgent/session/page", FakeBackend::json(200, kOneSession));
        // In this road the history holds r5, an older turn with the same question text, and no
        // copy of the live turn. Matching by text alone would wrongly remove r5 or the live
        // messages.
        const bool earlier = road == u"earlier";
        t.f.server.onApi(
            "GET", "/front/aiAgent/session/history",
            t.f.server.held("history", earlier ? FakeBackend::json(200, kStoredEarlierTurn)
                                               : storedLiveTurn()));
        // Both of these roads start without a key, so when the history arrives the live turn has
        // no record id to be matched by.
        const bool keyLater = road == u"key later" || earlier;
        t.f.server.onApi("GET", "/chat/msg/list",
                         replyHeldAfter(t.f.server, keyLater ? kFirstWithoutKey : kFirstWithKey));
        t.f.server.onApi("POST", "/chat/create", FakeBackend::json(200, kOk));
        awaitTask(t.c.conversations().loadSessions());
        // The history request is held, so the question is sent while loading is still under way.
        // Until the release the transcript shows just the live pair with its local ids.
        t.c.transcript().openHistory(QStringLiteral("c-1"));
        QVERIFY(t.c.transcript().isLoadingHistory(QStringLiteral("c-1")));
        t.c.transcript().send(QStringLiteral("新问题"));
        QCOMPARE(idsOf(t.c.transcript().messages()), (QStringList{"user-1", "assistant-1"}));
        // Brings the live turn to the state its road needs before the history is let in: record id
        // known, text without a record id, or reply finished.
        if (road == u"key first") {
            QTRY_COMPARE_WITH_TIMEOUT(t.c.transcript().messages().first().recordId,
                                      std::optional<QString>(QStringLiteral("rec-9")), 5000);
        } else if (keyLater) {
            QTRY_COMPARE_WITH_TIMEOUT(answerOf(t.c).content, QStringLiteral("第一段"), 5000);
            QVERIFY(!t.c.transcript().messages().first().recordId);
        } else {
            t.f.server.release("tail");
            QTRY_VERIFY_WITH_TIMEOUT(t.settled(), 5000);
        }

        t.f.server.release("history");
        QTRY_VERIFY_WITH_TIMEOUT(t.c.transcript().isHistoryLoaded(QStringLiteral("c-1")), 5000);
        if (road == u"ended") {
            // A finished turn gives way to its stored copy.
            QCOMPARE(idsOf(t.c.transcript().messages()),
                     (QStringList{"user-r1", "assistant-r1", "user-rec-9", "assistant-rec-9"}));
            QVERIFY(!t.c.transcript().isGenerating());
            return;
        }
        // The live question and answer stay; the stored copy of their turn is dropped, and an
        // earlier turn that asked the same stays before them.
        const QStringList merged =
            earlier ? QStringList{"user-r1",      "assistant-r1", "user-r5",
                                  "assistant-r5", "user-1",       "assistant-1"}
                    : QStringList{"user-r1", "assistant-r1", "user-1", "assistant-1"};
        QCOMPARE(idsOf(t.c.transcript().messages()), merged);
        QCOMPARE(answerOf(t.c).phase, MessagePhase::streaming);
        QCOMPARE(answerOf(t.c).content, QStringLiteral("第一段"));
        QVERIFY(t.c.transcript().isGenerating());

        t.f.server.release("tail");
        QTRY_VERIFY_WITH_TIMEOUT(t.settled(), 5000);
        const QList<ChatMessage> ms = t.c.transcript().messages();
        QCOMPARE(idsOf(ms), merged);
        // With the earlier turn the question stands twice, once from r5 and once live. In the
        // other roads a second copy would mean that rec-9 had been merged in beside the live turn.
        QCOMPARE(countContent(ms, QStringLiteral("新问题")), earlier ? 2 : 1);
        // The second to last message is the live question: index 2 of 4, or 4 of 6 in the
        // "earlier" road. By now the tail has delivered the key in every road that reaches this
        // point.
        QCOMPARE(ms.at(merged.size() - 2).recordId,
                 std::optional<QString>(QStringLiteral("rec-9")));
        QCOMPARE(answerOf(t.c).phase, MessagePhase::complete);
        QCOMPARE(answerOf(t.c).content, QStringLiteral("第一段第二段"));
    }

    void generatedDocumentIsFetchedUntilReady() {
        Flow t;
        // Short intervals keep this test quick, as it polls in real time and not on a manual
        // clock.
        t.c.documents().setPollIntervals(30ms, 100ms);
        t.f.server.onApi("GET", "/chat/msg/list",
                         t.f.server.streamed({{0ms, sse(kPending)}, {0ms, sse("[DONE]")}}));
        t.f.server.onApi("POST", "/chat/create", FakeBackend::json(200, kOk));
        t.f.server.onApi("GET", "/aiChatExport/7", FakeBackend::json(200, kExportDone));
        t.c.transcript().send(QStringLiteral("写方案"));
        // The finished document replaces the streamed text, so this wait also shows that the
        // poll's result has reached the answer.
        QTRY_COMPARE_WITH_TIMEOUT(answerOf(t.c).content,
                                  QStringLiteral("Word 文档已生成，点击文件卡片即可预览或下载。"),
                                  5000);
        QTRY_VERIFY_WITH_TIMEOUT(t.settled(), 5000);
        const ChatMessage a = answerOf(t.c);
        QCOMPARE(a.phase, MessagePhase::complete);
        QCOMPARE(a.attachments.size(), 1);
        const ChatAttachment& doc = a.attachments.first();
        QCOMPARE(doc.id, QStringLiteral("export-7"));
        QCOMPARE(doc.status, QStringLiteral("SUCCESS"));
        QCOMPARE(doc.path, QStringLiteral("/files/a.docx"));
        // The server gives a relative address. The attachment keeps it as its path and joins it to
        // the server's origin for the url, while the status is turned into upper case.
        QCOMPARE(doc.url,
                 std::optional<QString>(t.f.server.origin() + QStringLiteral("/files/a.docx")));
        QCOMPARE(doc.fileSize, 2048);
        QVERIFY(!t.c.documents().isWatching(QStringLiteral("7")));
        // The first poll already reports success, so exactly one request is made and the watch on
        // export 7 ends.
        QCOMPARE(countRequests(t.f.server, "/aiChatExport/7"), 1);
    }

    // Checks the mapping from record to attachment directly, without a server. A fileUrl of blanks
    // counts as none, giving an empty path and no url; the unset name becomes a general one, and
    // "generating" is turned into upper case and still counts as in progress.
    void exportAttachmentOfARecord() {
        ChatExportRecordDto r;
        r.id = QStringLiteral("9");
        r.fileUrl = QStringLiteral("  ");
        r.status = QStringLiteral("generating");
        r.errorMessage = QStringLiteral("e");
        BackendConfig config;
        config.apiBaseUrl = QStringLiteral("https://b.test/api/admin");
        const ChatAttachment a = ApiChatRepository::exportAttachment(r, config);
        QCOMPARE(a.id, QStringLiteral("export-9"));
        QCOMPARE(a.name, QStringLiteral("生成文件"));
        QCOMPARE(a.path, QString());
        QVERIFY(!a.url);
        QCOMPARE(a.status, QStringLiteral("GENERATING"));
        QCOMPARE(a.errorMessage, QStringLiteral("e"));
        QVERIFY(a.generating());
    }
};

// Runs the tests with an event loop but without a GUI, which the network replies and timers need.
// The moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestChatTurnFlow)
#include "tst_chatturnflow.moc"
