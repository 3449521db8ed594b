/*
 * Runs the chat repository against a fake HTTP backend and checks both what callers receive and
 * which requests were sent. Tests that call the repository build their own fixture, sign in,
 * register canned routes and then await a task or listen to a reply stream. The JSON constants are
 * either bodies the backend serves or the exact text expected back, so a constant and the test
 * that names it must change together. The reply tests cover three steps in order: attachments
 * upload, the event stream opens, and the question is posted, with cancellation or failure placed
 * between them. Event mapping is also tested without a repository, through a table of events and
 * their expected text form.
 */
#include "core/json/Json.h"
#include "core/network/ApiClient.h"
#include "features/chat/data/ApiChatRepository.h"
#include "support/FakeEndpoints.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

// The two records differ in shape on purpose: the id is a number in one and a string in the other,
// pinTime is a string and then a number, and the title sits in customName or in sessionName. Both
// must parse into the same summary type.
const char* kSessionPage = R"({"code":0,"data":{"records":[
  {"id":42,"conversationId":"c-1","assistantType":"ORVS_HR","customName":"名字","pinTime":"1714000000000","sortOrder":2},
  {"id":"s-2","conversationId":"c-2","assistantType":"ORVS_DESK","sessionName":"旧","pinTime":0,"sortOrder":-3}]}})";

// Three records for the merge: r1 has stored files, an image, a chart id and a stray 5 among the
// files, r2 has file entries that are not objects, and r3 has no details. Only r1 has a creation
// time.
const char* kHistory = R"({"code":0,"data":{"records":[
  {"recordId":"r1","questionText":"问1","answerText":"答1","createTime":"2024-05-01T10:20:30Z",
   "extDetails":{"files":[{"url":"https:\/\/f.test/known.pdf","name":"k"},5],"images":[{"url":"https:\/\/f.test/p.png"}],"chartId":"c9"}},
  {"recordId":"r2","questionText":"问2","answerText":"","extDetails":{"files":[1,"x"]}},
  {"recordId":"r3","questionText":"问3","answerText":"答3"}]}})";

// For r1, entries 1 and 2 repeat addresses the history already has, 3 and 4 are new, and 5 has no
// address. Entry 6 belongs to r3, and its type "pic-image" must still count as an image. Nothing
// here belongs to r2.
const char* kAttachments = R"({"code":0,"data":{"records":[
  {"id":1,"recordId":"r1","attachmentType":"file","localUrl":"https:\/\/f.test/known.pdf","fileName":"k2"},
  {"id":2,"recordId":"r1","attachmentType":"IMAGE/png","localUrl":"https:\/\/f.test/p.png","fileName":"p"},
  {"id":3,"recordId":"r1","attachmentType":"image","localUrl":"https:\/\/f.test/q.png","fileName":"q"},
  {"id":4,"recordId":"r1","attachmentType":"doc","localUrl":"https:\/\/f.test/new.docx","fileName":"new.docx"},
  {"id":5,"recordId":"r1","attachmentType":"doc","localUrl":"","fileName":"none"},
  {"id":6,"recordId":"r3","attachmentType":"pic-image","localUrl":"https:\/\/f.test/r3.png","fileName":"r3.png"}]}})";

// Here "files" is a string where a list is expected, while the question and answer are intact.
const char* kBadFilesHistory = R"({"code":0,"data":{"records":[
  {"recordId":"r1","questionText":"问","answerText":"答","extDetails":{"files":"oops"}}]}})";

const char* kOk = R"({"code":0,"data":null})";

// Payloads are compared as encoded text, so the order of members matters as well as their values.
QString payloadText(const ChatHistoryItem& item) {
    return QString::fromStdString(json::encode(item.payload));
}

// What a reply stream produced. A stream that neither finished nor failed before the time limit
// leaves done false and error empty.
struct Collected {
    QList<ChatReplyChunk> chunks;
    bool done = false;
    QString error;
};

// Turns a stream into a plain value by running a local event loop until the stream ends or fails.
// It counts on the callbacks arriving from that loop: a quit() made before exec() starts has no
// effect, and the wait would then last until the timer.
Collected collect(Stream<ChatReplyChunk> stream) {
    Collected c;
    QEventLoop loop;
    // Declared after the loop its callbacks refer to, so it is destroyed before that loop.
    auto held1 = stream.listen([&](const ChatReplyChunk& chunk) { c.chunks.append(chunk); },
                               [&](std::exception_ptr e) {
                                   // The text starts with the exception's type name, which is what
                                   // the tests compare, as in "ApiException".
                                   c.error = describe(e);
                                   loop.quit();
                               },
                               [&] {
                                   c.done = true;
                                   loop.quit();
                               });
    // The loop is the timer's context object, so a timer still pending when this function returns
    // cannot call into a destroyed loop.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a guard against a hang
    loop.exec();
    return c;
}

// Wraps a payload as one server-sent event; the blank line is what ends the event. For example,
// sse("[DONE]") gives "data: [DONE]" and an empty line, which the tests use as the end of a reply.
std::string sse(const std::string& json) { return "data: " + json + "\n\n"; }

// The bytes are just the file name, since the fake upload looks at the name and not at the
// content. The kind decides whether the uploaded address is later posted under "images" or
// "files".
ChatAttachment attachment(const QString& name, ChatAttachmentKind kind) {
    ChatAttachment a;
    a.id = QStringLiteral("local-") + name;
    a.name = name;
    a.bytes = name.toUtf8();
    a.kind = kind;
    return a;
}

// Answers each chat upload with an address made of its file name; "bad.*" is refused.
FakeBackend::Handler uploadByName() {
    // Nothing is captured, so one handler can serve several uploads and can be wrapped to answer
    // late or on release.
    return [](const httplib::Request& req, httplib::Response& res) {
        // The name comes from the request parameter, so a test picks success or refusal for each
        // attachment by naming it.
        const std::string name = req.get_param_value("fileName");
        // rfind with position 0 matches only at the start: "bad.pdf" is refused with a 500, while
        // a name with "bad" further in would pass.
        if (name.rfind("bad", 0) == 0) {
            res.status = 500;
            res.set_content(R"({"msg":"upload refused"})", "application/json");
            return;
        }
        res.set_content(R"({"code":0,"data":{"url":"https://f.test/)" + name + R"("}})",
                        "application/json");
    };
}

}  // namespace

namespace {
const char* kLit0 = R"({"msg":"x"})";
// Expected details of r1 after the merge. known.pdf keeps its stored name "k" although the
// attachment list calls it "k2", the numeric ids 3 and 4 come out as strings, new entries follow
// the stored ones, and chartId is carried over.
const char* kLit1 = R"({"files":[{"url":"https://f.test/known.pdf","name":"k"},)"
                    R"({"id":"4","name":"new.docx","url":"https://f.test/new.docx"}],)"
                    R"("images":[{"url":"https://f.test/p.png"},)"
                    R"({"id":"3","name":"q","url":"https://f.test/q.png"}],"chartId":"c9"})";
const char* kLit2 = R"({"files":[1,"x"]})";
const char* kLit3 = R"({"images":[{"id":"6","name":"r3.png","url":"https://f.test/r3.png"}]})";
const char* kLit4 = R"({"msg":"x"})";
// Expected details of r1 when the attachment list cannot be loaded: exactly what was stored, with
// the stray 5 still in place.
const char* kLit5 = R"({"files":[{"url":"https://f.test/known.pdf","name":"k"},5],)"
                    R"("images":[{"url":"https://f.test/p.png"}],"chartId":"c9"})";
const char* kLit6 = R"({"msg":"x"})";
const char* kLit7 = R"({"msg":"no"})";
// The conversation id travels in the body because the rename path does not contain it.
const char* kLit8 = R"({"conversationId":"c-1","sessionName":"新名"})";
// The blanks around the path must be trimmed before it is resolved against the backend address.
const char* kLit9 = R"({"code":0,"data":{"message":"好","path":" /f/a.docx "}})";
const char* kLit10 = R"({"code":0,"data":{"message":"好","path":"  "}})";
const char* kLit11 = R"({"code":0,"data":{"message":"m"}})";
const char* kLit12 = R"({"code":0,"data":"你好"})";
// The data is a JSON string whose content happens to look like JSON. The chart must come back as
// that text, not as a parsed object.
const char* kLit13 = R"({"code":0,"data":"{}"})";
// A key with no text produces no chunk of its own.
const char* kLit14 = R"({"messageKey":"r9"})";
const char* kLit15 = R"({"message":"你好","messageKey":"r9"})";
const char* kLit16 = R"({"chartType":"bar"})";
const char* kLit17 = R"({"routedAdvisorCode":"ORVS_HR"})";
// An empty value still counts as present, so this event must produce a chunk where a missing
// member would not.
const char* kLit18 = R"({"memoryUpdated":""})";
// The two images keep the order of the request, although a PDF stood between them.
const char* kLit19 = R"([{"name":"one.png","url":"https://f.test/one.png"},)"
                     R"({"name":"three.png","url":"https://f.test/three.png"}])";
const char* kLit20 = R"([{"name":"two.pdf","url":"https://f.test/two.pdf"}])";
// A key and flags but no content, which the mapping must treat as no chunk.
const char* kLit21 = R"({"messageKey":"k","finish":true,"replaceAll":true})";
// The path and the link name the same address, so one source is expected, under the link's name
// "X".
const char* kLit22 =
    R"({"path":"https:\/\/a.test/x.pdf","extLinks":[{"name":"X","url":"https:\/\/a.test/x.pdf"}]})";
// The blanks are trimmed and the display name is percent-decoded, while the address itself stays
// encoded and relative.
const char* kLit23 = R"({"path":"  /files/%E6%8A%A5%E5%91%8A.docx "})";
// No file name follows the last slash, so the mapping has to fall back to a fixed label.
const char* kLit24 = R"({"path":"/files/"})";
const char* kLit25 = R"({"exportTask":{"exportId":"","name":"a"}})";
// Name and address are missing and the status is in lower case, which exercises the default name
// and the change to upper case.
const char* kLit26 = R"({"exportTask":{"exportId":"7","status":"pending","fileSize":12}})";
const char* kLit27 =
    R"({"exportTask":{"exportId":"8","name":"r.docx","url":"/f/r.docx","status":"SUCCESS"}})";
// A percent of 150 is out of range and must come out as 100.
const char* kLit28 =
    R"({"answerImages":["/i/a.png"],"statusEvent":{"tool":"t","label":"l","phase":"running","percent":150}})";
const char* kSpacedPath = R"({"path":"/files/my report.docx"})";
// "12:30.png" does not convert to an address: the text before the colon would have to be a scheme,
// and a scheme cannot start with a digit. The second image is valid and must survive.
const char* kBadImages = R"({"message":"图","answerImages":["12:30.png","/i/b.png"]})";
// A status of SUCCESS with no usable address leaves nothing to open, so the expected status is
// FAILED.
const char* kBadExportDone =
    R"({"exportTask":{"exportId":"9","name":"r.docx","url":"12:30.docx","status":"SUCCESS"}})";
// The same bad address while the document is still being made; the status must stay GENERATING, as
// an address is not due yet.
const char* kBadExportRunning =
    R"({"exportTask":{"exportId":"10","name":"r.docx","url":"12:30.docx","status":"GENERATING"}})";
const char* kBadPath = R"({"code":0,"data":{"message":"好","path":"12:30.docx"}})";
}  // namespace

// Qt Test runs each private slot as a test, and a slot named with the suffix _data supplies the
// rows for the slot it is named after. Results do not pass from one test to another, because
// servers and repositories are local to the test.
class TestApiChatRepository : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadSessions() {
        ServicesFixture f;
        f.signIn();
        f.server.onApi("GET", "/front/aiAgent/session/page", FakeBackend::json(200, kSessionPage));
        ApiChatRepository repo(f.services);
        QVERIFY(repo.holdsUserData());
        // The task comes wrapped in an optional, because a repository may have no list to load.
        // Dereferencing it relies on this repository always offering one when signed in, as here.
        const auto sessions = awaitTask(*repo.loadSessions());
        QCOMPARE(sessions.size(), 2);
        // The string pinTime "1714000000000" is not zero, so the session is pinned, and the number
        // 42 becomes the text "42".
        QCOMPARE(sessions.at(0),
                 (ChatSessionSummary{QStringLiteral("42"), QStringLiteral("c-1"),
                                     QStringLiteral("ORVS_HR"), QStringLiteral("名字"), true, 2}));
        // A pinTime of 0 means not pinned, and the negative sort order is kept as it is.
        QCOMPARE(sessions.at(1), (ChatSessionSummary{QStringLiteral("s-2"), QStringLiteral("c-2"),
                                                     QStringLiteral("ORVS_DESK"),
                                                     QStringLiteral("旧"), false, -3}));
    }

    // A refused list must surface as an exception from the task and not as an empty list, which a
    // caller could take for an account with no conversations.
    void loadSessionsFailure() {
        ServicesFixture f;
        f.signIn();
        f.server.onApi("GET", "/front/aiAgent/session/page", FakeBackend::json(500, kLit0));
        ApiChatRepository repo(f.services);
        QVERIFY(
            describe(failureOf(*repo.loadSessions())).startsWith(QStringLiteral("ApiException")));
    }

    void loadHistoryMergesAttachments() {
        ServicesFixture f;
        f.signIn();
        f.server.onApi("GET", "/front/aiAgent/session/history", FakeBackend::json(200, kHistory));
        f.server.onApi("GET", "/front/aiAgent/attachment/all/page",
                       FakeBackend::json(200, kAttachments));
        ApiChatRepository repo(f.services);
        const auto items = awaitTask(*repo.loadHistory(QStringLiteral("c-1")));
        // The merge adds to records and never drops or reorders them, so r1, r2 and r3 keep their
        // places.
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.at(0).recordId, QStringLiteral("r1"));
        QCOMPARE(items.at(0).question, QStringLiteral("问1"));
        QCOMPARE(items.at(0).answer, QStringLiteral("答1"));
        QVERIFY(items.at(0).createTime.has_value());
        // Known addresses are not added twice; non-object entries are dropped; images stay out of
        // "files"; an attachment without an address is skipped.
        QCOMPARE(payloadText(items.at(0)), QString::fromUtf8(kLit1));
        // Without attachments the details stay as stored, non-object entries included.
        QCOMPARE(payloadText(items.at(1)), QString::fromUtf8(kLit2));
        QVERIFY(!items.at(1).createTime.has_value());
        // An empty "files" list is not added.
        QCOMPARE(payloadText(items.at(2)), QString::fromUtf8(kLit3));
    }

    // The attachment list is an extra: when it answers 500 the history must still load, with the
    // details as stored.
    void loadHistoryWithoutAttachmentList() {
        ServicesFixture f;
        f.signIn();
        f.server.onApi("GET", "/front/aiAgent/session/history", FakeBackend::json(200, kHistory));
        f.server.onApi("GET", "/front/aiAgent/attachment/all/page", FakeBackend::json(500, kLit4));
        ApiChatRepository repo(f.services);
        const auto items = awaitTask(*repo.loadHistory(QStringLiteral("c-1")));
        QCOMPARE(items.size(), 3);
        QCOMPARE(payloadText(items.at(0)), QString::fromUtf8(kLit5));
        // r3 has no stored details and gains none, so its payload is an empty object.
        QCOMPARE(payloadText(items.at(2)), QStringLiteral("{}"));
    }

    // One record whose "files" is not a list neither fails the history nor loses the record.
    void loadHistoryWithAnOddFilesMember() {
        ServicesFixture f;
        f.signIn();
        f.server.onApi("GET", "/front/aiAgent/session/history",
                       FakeBackend::json(200, kBadFilesHistory));
        // The attachments are served as usual, so the merge really meets the string where it would
        // add new.docx to r1.
        f.server.onApi("GET", "/front/aiAgent/attachment/all/page",
                       FakeBackend::json(200, kAttachments));
        ApiChatRepository repo(f.services);
        const auto items = awaitTask(*repo.loadHistory(QStringLiteral("c-1")));
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.at(0).question, QStringLiteral("问"));
        QCOMPARE(items.at(0).answer, QStringLiteral("答"));
    }

    void loadHistoryFailures_data() {
        QTest::addColumn<int>("historyStatus");
        QTest::addColumn<QString>("history");
        QTest::addColumn<QString>("error");
        // The attachment list succeeds in this row, so the failure can come only from the record
        // list. Together with the test above it fixes which of the two requests is essential.
        QTest::newRow("record list refused") << 500 << kLit6 << "ApiException";
    }
    void loadHistoryFailures() {
        QFETCH(int, historyStatus);
        QFETCH(QString, history);
        QFETCH(QString, error);
        ServicesFixture f;
        f.signIn();
        f.server.onApi("GET", "/front/aiAgent/session/history",
                       FakeBackend::json(historyStatus, history.toStdString()));
        f.server.onApi("GET", "/front/aiAgent/attachment/all/page",
                       FakeBackend::json(200, kAttachments));
        ApiChatRepository repo(f.services);
        QVERIFY2(describe(failureOf(*repo.loadHistory(QStringLiteral("c-1")))).startsWith(error),
                 qPrintable(describe(failureOf(*repo.loadHistory(QStringLiteral("c-1"))))));
    }

    // The last column is the exact path. Both deletes carry their id in it: the conversation id
    // for a session, the record id for a record.
    void writes_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("rename") << "rename"
                                << "PUT"
                                << "/front/aiAgent/session/update";
        QTest::newRow("delete session") << "deleteSession"
                                        << "DELETE"
                                        << "/front/aiAgent/session/c-1";
        QTest::newRow("delete record") << "deleteRecord"
                                       << "DELETE"
                                       << "/front/aiAgent/record/r1";
    }
    void writes() {
        QFETCH(QString, op);
        QFETCH(QString, method);
        QFETCH(QString, path);
        // The fixture is created anew for each status, so the request count starts at zero for
        // both the success and the refusal.
        for (const int status : {200, 500}) {
            ServicesFixture f;
            f.signIn();
            f.server.onApi(method.toStdString(), path.toStdString(),
                           FakeBackend::json(status, status == 200 ? kOk : kLit7));
            ApiChatRepository repo(f.services);
            std::exception_ptr failure;
            if (op == u"rename") {
                failure =
                    failureOf(repo.renameSession(QStringLiteral("c-1"), QStringLiteral("新名")));
            } else if (op == u"deleteSession") {
                failure = failureOf(repo.deleteSession(QStringLiteral("c-1")));
            } else {
                failure = failureOf(repo.deleteRecord(QStringLiteral("r1")));
            }
            // A 200 whose data is null counts as success for a write; a 500 must reach the caller.
            QCOMPARE(bool(failure), status != 200);
            // Exactly one request also shows that a refused write is not repeated.
            QCOMPARE(f.server.requestCount(), 1);
            QCOMPARE(QString::fromStdString(f.server.lastRequest().method), method);
            if (op == u"rename") {
                QCOMPARE(bodyText(f.server.lastRequest()), QString::fromUtf8(kLit8));
            }
        }
    }

    // "{resolved}" stands for an address that depends on the running fake server and so cannot be
    // written into the table. The blank, missing and unusable paths must all give an empty path
    // without losing the message.
    void submitFunction_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("path");
        QTest::newRow("relative path") << kLit9 << "好"
                                       << "{resolved}";
        QTest::newRow("blank path") << kLit10 << "好"
                                    << "";
        QTest::newRow("no path") << kLit11 << "m"
                                 << "";
        QTest::newRow("path that is not an address") << kBadPath << "好"
                                                     << "";
    }
    void submitFunction() {
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QFETCH(QString, path);
        ServicesFixture f;
        f.signIn();
        f.server.onApi("POST", "/aiFunc/submit", FakeBackend::json(200, answer.toStdString()));
        ApiChatRepository repo(f.services);
        const auto result =
            awaitTask(repo.submitFunction(QStringLiteral("book"), boost::json::object{{"a", 1}}));
        QCOMPARE(result.message, message);
        // The expected address is built from the trimmed path, so the blanks in the served body
        // would show up as a mismatch.
        const QString expected =
            path == u"{resolved}"
                ? f.services.client().config().resolveMediaUrl(QStringLiteral("/f/a.docx"))
                : path;
        QCOMPARE(result.path, expected);
        // Checks the result against the server's origin as well, since the expected value comes
        // from the same configuration the repository uses.
        QVERIFY(result.path.isEmpty() || result.path.startsWith(f.server.origin()));
    }

    // Cancelling stops delivery to the listener but does not withdraw a question whose attachments
    // are still uploading. The next tests show the two exceptions: the session ended, or an upload
    // failed.
    void cancelDuringUploadsStillPostsTheQuestion() {
        ServicesFixture f;
        f.signIn();
        // The delayed answer keeps the upload unfinished when cancel() runs, right after listening
        // starts.
        f.server.onApi("POST", "/sys-file/upload/url", f.server.delayed(300ms, uploadByName()));
        f.server.onApi("GET", "/chat/msg/list",
                       f.server.streamed({{0ms, sse(R"({"message":"a"})")}, {0ms, sse("[DONE]")}}));
        f.server.onApi("POST", "/chat/create", FakeBackend::json(200, kOk));
        ApiChatRepository repo(f.services);
        auto stream = repo.streamReply(
            ChatRequest{QStringLiteral("问"),
                        QStringLiteral("ORVS_DESK"),
                        QStringLiteral("c-1"),
                        {attachment(QStringLiteral("a.png"), ChatAttachmentKind::image)}});
        // Set by the chunk, error and end callbacks alike, so any sign of the stream after the
        // cancel is caught.
        bool delivered = false;
        auto held2 =
            stream.listen([&](const ChatReplyChunk&) { delivered = true; },
                          [&](std::exception_ptr) { delivered = true; }, [&] { delivered = true; });
        stream.cancel();
        // The upload finishes, the event stream opens and the question is posted with its image.
        const auto posted = [&] {
            for (const auto& r : f.server.requests()) {
                if (r.path.find("/chat/create") != std::string::npos) return r;
            }
            // An empty record means the question has not been posted yet, and its empty body keeps
            // the wait below going.
            return RecordedRequest{};
        };
        QTRY_VERIFY_WITH_TIMEOUT(!posted().body.empty(), 5000);
        QVERIFY(qs(posted().body).contains(QStringLiteral("https://f.test/a.png")));
        // Leaves time for a late delivery or a second post to show up before both are ruled out.
        QTest::qWait(200);
        QVERIFY(!delivered);
        int creates = 0;
        for (const auto& r : f.server.requests()) {
            creates += r.path.find("/chat/create") != std::string::npos;
        }
        QCOMPARE(creates, 1);
    }

    // The session ends while the attachments upload: its question never reaches the backend,
    // under no bearer and under the next account's.
    void sessionEndDuringUploadsPostsNothing_data() {
        QTest::addColumn<QString>("next");  // the token held when the uploads end; "" = none
        QTest::newRow("signed out") << QString();
        QTest::newRow("another account signed in") << QStringLiteral("token-b");
    }
    // The upload begins under token-a and is held open while the session changes, so its
    // completion falls under no token or under token-b. The question belongs to the first session
    // and must be dropped in both cases.
    void sessionEndDuringUploadsPostsNothing() {
        QFETCH(QString, next);
        ServicesFixture f;
        f.signIn(QStringLiteral("token-a"));
        // The answer waits for release("upload"), which fixes the order of events without relying
        // on timing.
        f.server.onApi("POST", "/sys-file/upload/url", f.server.held("upload", uploadByName()));
        f.server.onApi("GET", "/chat/msg/list",
                       f.server.streamed({{0ms, sse(R"({"message":"a"})")}, {0ms, sse("[DONE]")}}));
        f.server.onApi("POST", "/chat/create", FakeBackend::json(200, kOk));
        ApiChatRepository repo(f.services);
        auto stream = repo.streamReply(
            ChatRequest{QStringLiteral("问"),
                        QStringLiteral("ORVS_DESK"),
                        QStringLiteral("c-1"),
                        {attachment(QStringLiteral("a.png"), ChatAttachmentKind::image)}});
        bool delivered = false;
        auto held =
            stream.listen([&](const ChatReplyChunk&) { delivered = true; },
                          [&](std::exception_ptr) { delivered = true; }, [&] { delivered = true; });
        // The upload must have reached the server before the session changes; otherwise the test
        // would not cover an upload in progress.
        QTRY_COMPARE(f.server.requestCount(), 1);
        // The sign-out stops the reply, then the next session begins.
        stream.cancel();
        // An empty token ends the session. It happens in both rows, so the second account follows
        // a sign-out and does not replace the first directly.
        f.signIn(QString());
        if (!next.isEmpty()) f.signIn(next);
        f.server.release("upload");
        QTest::qWait(300);
        // The count stays at the single upload, so neither the event stream nor the question was
        // requested.
        QCOMPARE(f.server.requestCount(), 1);
        QVERIFY(f.server.requests().front().path.find("/sys-file/upload/url") != std::string::npos);
        QVERIFY(!delivered);
    }

    // With the upload refused there is no complete question to post, and the cancelled listener
    // must not hear of the error either.
    void cancelDuringFailingUploadsPostsNothing() {
        ServicesFixture f;
        f.signIn();
        f.server.onApi("POST", "/sys-file/upload/url", f.server.delayed(200ms, uploadByName()));
        f.server.onApi("GET", "/chat/msg/list", f.server.streamed({{0ms, sse("[DONE]")}}));
        f.server.onApi("POST", "/chat/create", FakeBackend::json(200, kOk));
        ApiChatRepository repo(f.services);
        auto stream = repo.streamReply(
            ChatRequest{QStringLiteral("问"),
                        QStringLiteral("ORVS_DESK"),
                        QStringLiteral("c-1"),
                        {attachment(QStringLiteral("bad.png"), ChatAttachmentKind::image)}});
        bool delivered = false;
        auto held =
            stream.listen([&](const ChatReplyChunk&) { delivered = true; },
                          [&](std::exception_ptr) { delivered = true; }, [&] { delivered = true; });
        stream.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(f.server.requestCount() >= 1, 5000);
        QTest::qWait(500);  // the upload has been refused by now
        QVERIFY(!delivered);
        // "/chat/" matches both the event stream and the post, so neither may have been requested.
        for (const auto& r : f.server.requests())
            QVERIFY(r.path.find("/chat/") == std::string::npos);
    }

    void speechAndChart() {
        ServicesFixture f;
        f.signIn();
        f.server.onApi("POST", "/chat/audio", FakeBackend::json(200, kLit12));
        f.server.onApi("GET", "/chat/generate/chart/c1", FakeBackend::json(200, kLit13));
        ApiChatRepository repo(f.services);
        // The fake answer does not depend on the audio, so the bytes are arbitrary; the data
        // member itself is the transcript.
        QCOMPARE(awaitTask(repo.transcribeAudio(QByteArray("RIFF"))), QStringLiteral("你好"));
        QCOMPARE(awaitTask(repo.loadChart(QStringLiteral("c1"))), QStringLiteral("{}"));
        // A refused speech request reaches the caller.
        QVERIFY(failureOf(repo.synthesizeSpeech(QStringLiteral("读"), QStringLiteral("v"))));
    }

    // Follows a complete reply: three uploads, the event stream, then one post that carries the
    // uploaded addresses. Of the five events before [DONE], those with only a messageKey or only a
    // chartType yield no chunk, which leaves three.
    void streamReplyUploadsAndMapsEvents() {
        ServicesFixture f;
        f.signIn();
        f.server.onApi("POST", "/sys-file/upload/url", uploadByName());
        f.server.onApi("GET", "/chat/msg/list",
                       f.server.streamed({{0ms, sse(kLit14)},
                                          {0ms, sse(kLit15)},
                                          {0ms, sse(kLit16)},
                                          {0ms, sse(kLit17)},
                                          {0ms, sse(kLit18)},
                                          {0ms, sse("[DONE]")}}));
        f.server.onApi("POST", "/chat/create", FakeBackend::json(200, kOk));
        ApiChatRepository repo(f.services);
        // The PDF sits between two images, so the test sees both the split by kind and the order
        // kept within each kind.
        const ChatRequest request{
            QStringLiteral("问题"),
            QStringLiteral("ORVS_DESK"),
            QStringLiteral("c-1"),
            {attachment(QStringLiteral("one.png"), ChatAttachmentKind::image),
             attachment(QStringLiteral("two.pdf"), ChatAttachmentKind::file),
             attachment(QStringLiteral("three.png"), ChatAttachmentKind::image)}};
        const Collected c = collect(repo.streamReply(request));
        QVERIFY2(c.done, qPrintable(c.error));
        QCOMPARE(c.chunks.size(), 3);
        QCOMPARE(c.chunks.at(0).content, QStringLiteral("你好"));
        QCOMPARE(c.chunks.at(0).messageKey, std::optional<QString>(QStringLiteral("r9")));
        QCOMPARE(c.chunks.at(1).routedAdvisorCode,
                 std::optional<QString>(QStringLiteral("ORVS_HR")));
        // The optional must hold a value even though its text is empty, which tells an empty
        // update from no update.
        QCOMPARE(c.chunks.at(2).memoryUpdated, std::optional<QString>(QString()));

        // Requests are picked by path, not by position, so the check does not depend on the order
        // in which uploads and posts were recorded.
        RecordedRequest post;
        int uploads = 0;
        for (const auto& r : f.server.requests()) {
            if (r.path.find("/chat/create") != std::string::npos) post = r;
            if (r.path.find("/sys-file/upload/url") != std::string::npos) ++uploads;
        }
        QCOMPARE(uploads, 3);
        const auto body = json::tryParse(post.body);
        QVERIFY(body && body->is_object());
        // The addresses are sent under extDetails, apart from the question text in content.
        const auto& ext = body->as_object().at("extDetails").as_object();
        QCOMPARE(QString::fromStdString(json::encode(ext.at("images"))), QString::fromUtf8(kLit19));
        QCOMPARE(QString::fromStdString(json::encode(ext.at("files"))), QString::fromUtf8(kLit20));
        QCOMPARE(json::toQString(body->as_object().at("content").as_string()),
                 QStringLiteral("问题"));
    }

    // The real stream: an address that does not convert neither aborts nor fails the answer.
    void badAnswerImageKeepsTheAnswer() {
        ServicesFixture f;
        f.signIn();
        f.server.onApi("GET", "/chat/msg/list",
                       f.server.streamed({{0ms, sse(kBadImages)}, {0ms, sse("[DONE]")}}));
        f.server.onApi("POST", "/chat/create", FakeBackend::json(200, kOk));
        ApiChatRepository repo(f.services);
        const Collected c = collect(repo.streamReply(ChatRequest{
            QStringLiteral("问"), QStringLiteral("ORVS_DESK"), QStringLiteral("c-1"), {}}));
        QVERIFY2(c.error.isEmpty(), qPrintable(c.error));
        QVERIFY(c.done);
        QCOMPARE(c.chunks.size(), 1);
        QCOMPARE(c.chunks.at(0).content, QStringLiteral("图"));
        // The bad entry is dropped and the good one is resolved against the backend address, so
        // the list has one item.
        QCOMPARE(
            c.chunks.at(0).answerImages,
            QStringList{f.services.client().config().resolveMediaUrl(QStringLiteral("/i/b.png"))});
    }

    // One upload succeeds and one is refused. The reply must fail as a whole, because posting
    // would send the question without one of its files.
    void streamReplyUploadFailurePostsNothing() {
        ServicesFixture f;
        f.signIn();
        f.server.onApi("POST", "/sys-file/upload/url", uploadByName());
        f.server.onApi("GET", "/chat/msg/list", f.server.streamed({{0ms, sse("[DONE]")}}));
        f.server.onApi("POST", "/chat/create", FakeBackend::json(200, kOk));
        ApiChatRepository repo(f.services);
        const ChatRequest request{
            QStringLiteral("问题"),
            QStringLiteral("ORVS_DESK"),
            QStringLiteral("c-1"),
            {attachment(QStringLiteral("ok.png"), ChatAttachmentKind::image),
             attachment(QStringLiteral("bad.pdf"), ChatAttachmentKind::file)}};
        const Collected c = collect(repo.streamReply(request));
        QVERIFY(!c.done);
        QVERIFY2(c.error.startsWith(QStringLiteral("ApiException")), qPrintable(c.error));
        for (const auto& r : f.server.requests()) {
            QVERIFY(r.path.find("/chat/") == std::string::npos);
        }
    }

    // The expected chunk is written as one line: links as name>address, then images, tool and
    // export if present. An export lists its id, name, path, address, export id, status and size,
    // divided by slashes, so an empty path shows as two slashes in a row.
    void chunkFromEvent_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("chunk");  // "<none>" for no chunk
        QTest::newRow("heartbeat") << kLit21 << "<none>";
        QTest::newRow("path equal to a link") << kLit22 << "links=X>https://a.test/x.pdf";
        QTest::newRow("encoded relative path")
            << kLit23 << "links=报告.docx>/files/%E6%8A%A5%E5%91%8A.docx";
        QTest::newRow("path ending in slash") << kLit24 << "links=工具生成文件>/files/";
        QTest::newRow("path with a space")
            << QString::fromUtf8(kSpacedPath) << "links=my report.docx>/files/my report.docx";
        QTest::newRow("export without id") << kLit25 << "links=";
        // Export id 7 becomes "export-7" with a default name, an empty path, no address, the
        // status PENDING and size 12.
        QTest::newRow("export without name or url")
            << kLit26 << "links= export=export-7/生成文件//<none>/7/PENDING/12";
        // The path keeps the relative form while the address is resolved. The path's own leading
        // slash follows the divider, hence the double slash before f.
        QTest::newRow("export with relative url")
            << kLit27 << "links= export=export-8/r.docx//f/r.docx/{base}/f/r.docx/8/SUCCESS/0";
        QTest::newRow("address that is not one skipped")
            << QString::fromUtf8(kBadImages) << "links= images={base}/i/b.png";
        QTest::newRow("finished document without an address fails")
            << QString::fromUtf8(kBadExportDone)
            << "links= export=export-9/r.docx//<none>/9/FAILED/0";
        QTest::newRow("running document without an address runs on")
            << QString::fromUtf8(kBadExportRunning)
            << "links= export=export-10/r.docx//<none>/10/GENERATING/0";
        QTest::newRow("images resolved, tool clamped")
            << kLit28 << "links= images={base}/i/a.png tool=t/l/running/100";
    }
    void chunkFromEvent() {
        QFETCH(QString, event);
        QFETCH(QString, chunk);
        // The mapping is static and needs only a configuration, so no session or repository is
        // built; the server supplies the address used for relative paths.
        FakeBackend server;
        const BackendConfig config = server.config();
        const auto parsed = json::tryParse(event.toStdString());
        QVERIFY(parsed && parsed->is_object());
        const auto got = ApiChatRepository::chunkFromEvent(
            CompletionEvent::fromJson(parsed->as_object()), config);
        if (chunk == u"<none>") {
            QVERIFY(!got);
            return;
        }
        QVERIFY(got);
        QStringList parts;
        QStringList links;
        for (const auto& l : got->sources) links << l.name + u'>' + l.url;
        // The links part is written even when it is empty, so rows without sources still begin
        // with "links=". The other parts appear only when the chunk has them.
        parts << QStringLiteral("links=") + links.join(u',');
        if (!got->answerImages.isEmpty())
            parts << QStringLiteral("images=") + got->answerImages.join(u',');
        if (got->toolActivity) {
            // The three texts are filled in by one call, and the number needs a second one because
            // that form of arg() takes strings only.
            parts << QStringLiteral("tool=%1/%2/%3/%4")
                         .arg(got->toolActivity->tool, got->toolActivity->label,
                              got->toolActivity->phase)
                         .arg(got->toolActivity->percent);
        }
        if (const auto& a = got->exportAttachment) {
            parts << QStringLiteral("export=%1/%2/%3/%4/%5/%6/%7")
                         .arg(a->id, a->name, a->path, a->url.value_or(QStringLiteral("<none>")),
                              a->exportId.value_or(QString()), a->status)
                         .arg(a->fileSize);
        }
        // The placeholder is replaced at run time because the fake server's origin is not known
        // when the rows are written.
        QCOMPARE(parts.join(u' '),
                 QString(chunk).replace(QStringLiteral("{base}"), server.origin()));
    }
};

// Starts the tests with a core application and no GUI, which is enough for the event loop that the
// timers and network replies need. The include below it brings in the meta-object code for a
// Q_OBJECT class declared in a source file.
QTEST_GUILESS_MAIN(TestApiChatRepository)
#include "tst_apichatrepository.moc"
