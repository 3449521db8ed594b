/*
 * Runs the client's streamed reply against local servers and checks what the listener receives. A
 * reply is made of two requests: a GET that opens the event stream, and a POST that sends the
 * question under the same message key once the stream is accepted. The tests cover how the two
 * results combine into one end or one error, what a cancel does at different stages, and how
 * refusals and cut connections read. Most use a scripted backend held by a fixture; the last one
 * sends raw response bytes to control the framing exactly. Handlers must be registered before the
 * reply is started.
 */
#include "core/network/AccessTokenStore.h"
#include "core/network/ApiClient.h"
#include "core/network/ReplyStream.h"
#include "support/FakeBackend.h"
#include "support/MemoryTokenPersistence.h"
#include "support/RawHttpServer.h"
#include "support/TestUtil.h"

#include <QTest>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

using Chunks = std::vector<std::pair<std::chrono::milliseconds, std::string>>;

// The blank line closes the event, as server-sent events require, so the client can deliver it
// without waiting for more bytes.
std::string data(const std::string& json) { return "data: " + json + "\n\n"; }

// Records what the listener was told. The error text doubles as the flag for a failure, so a reply
// that was cancelled and told nothing stays "not ended".
struct Collected {
    QStringList messages;
    QString error;
    bool done = false;
    bool ended() const { return done || !error.isEmpty(); }
};

// Holds one backend, one client and one reply. The order of the members matters: the client is
// built from the server's address and a pointer to the store, so both are declared before it and
// outlive it.
struct Fixture {
    explicit Fixture(std::chrono::milliseconds timeout = 5s)
        : store(std::make_unique<MemoryTokenPersistence>()),
          client(server.config(timeout), &store) {
        // The token is stored before a test can start a reply, so the requests carry "Bearer tok".
        awaitTask(store.replace(QStringLiteral("tok")));
    }
    // The callbacks write to "got", which is declared last and so destroyed first. Cancelling here
    // stops the reply while the members are still alive.
    ~Fixture() { stream.cancel(); }

    void start(QList<UploadedChatFile> files = {}, QList<UploadedChatFile> images = {}) {
        stream = streamAdvisorReply(client, QStringLiteral("law"), QStringLiteral("问题"),
                                    QStringLiteral("conv-1"), files, images);
        subscription = stream.listen(
            [this](const CompletionEvent& e) { got.messages << e.message; },
            [this](std::exception_ptr e) { got.error = describe(e); }, [this] { got.done = true; });
    }

    FakeBackend server;
    AccessTokenStore store;
    ApiClient client;
    Stream<CompletionEvent> stream;
    Subscription subscription;
    Collected got;
};

const char kOk[] = R"({"code":0,"data":null})";
// "%1" takes the message key seen in the GET. The file's id "42" is sent as a number, and the
// image without an id has no id member at all.
const char kPostBody[] =
    R"({"messageKey":%1,"conversationId":"conv-1","datasetId":-11,"content":"问题",)"
    R"("extDetails":{"assistantType":"law","files":[{"id":42,"name":"a.pdf","url":"https://f/a.pdf"}],)"
    R"("images":[{"name":"p.png","url":"https://f/p.png"}]}})";

}  // namespace

class TestReplyStream : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replies_data() {
        QTest::addColumn<QStringList>("events");  // chunks, "~" marks a pause of 400 ms before it
        QTest::addColumn<bool>("cut");
        QTest::addColumn<int>("postStatus");
        QTest::addColumn<QString>("postBody");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("error");  // "" = a normal end
        // What follows [DONE] in the body is dropped, so "late" must not appear among the
        // messages.
        QTest::newRow("events then done")
            << QStringList{data(R"({"message":"a"})").c_str(), data(R"({"message":"b"})").c_str(),
                           data("[DONE]").c_str(), data(R"({"message":"late"})").c_str()}
            << false << 200 << kOk << QStringList{"a", "b"} << "";
        // The first chunk lacks the "data:" prefix and the last lacks its closing blank line; both
        // are still read. The array yields two events and its 3 is skipped.
        QTest::newRow("end of body ends the reply")
            << QStringList{"{\"message\":\"a\"}\n\n",
                           "data: [{\"message\":\"b\"},3,{\"message\":\"c\"}]"}
            << false << 200 << kOk << QStringList{"a", "b", "c"} << "";
        QTest::newRow("junk skipped")
            << QStringList{": ping\n", data("not json").c_str(), data("42").c_str(),
                           data(R"({"message":"x"})").c_str()}
            << false << 200 << kOk << QStringList{"x"} << "";
        // The second event is sent 400 ms later, when the first has long been handled, so this
        // shows that finish ends the reply without waiting for the body to end.
        QTest::newRow("finish stops even when more comes")
            << QStringList{data(R"({"message":"a","finish":true})").c_str(),
                           QString("~") + data(R"({"message":"b"})").c_str()}
            << false << 200 << kOk << QStringList{"a"} << "";
        QTest::newRow("cut after some events")
            << QStringList{data(R"({"message":"a"})").c_str()} << true << 200 << kOk
            << QStringList{"a"} << "NetworkException";
        QTest::newRow("bad bytes after an event")
            << QStringList{data(R"({"message":"a"})").c_str(), "data: \xff\n\n"} << false << 200
            << kOk << QStringList{"a"} << "FormatException: The event stream is not valid UTF-8.";
        QTest::newRow("event of the wrong shape")
            << QStringList{data(R"({"message":"a"})").c_str(), data(R"({"extLinks":"x"})").c_str(),
                           data(R"({"message":"b"})").c_str()}
            << false << 200 << kOk << QStringList{"a"}
            << "FormatException: Expected extLinks to be a JSON array.";
        // The stream itself ends well here, so the reply's end has to take the post's answer into
        // account: code 1 turns it into an error although the HTTP status is 200.
        QTest::newRow("envelope refusal after the end")
            << QStringList{data(R"({"message":"a"})").c_str(), data("[DONE]").c_str()} << false
            << 200 << R"({"code":1,"msg":"拒绝"})" << QStringList{"a"} << "ApiException: 拒绝";
        // The failed post ends the reply at once. "b" is due 400 ms later and must not be
        // delivered any more.
        QTest::newRow("post fails while events flow")
            << QStringList{data(R"({"message":"a"})").c_str(),
                           QString("~") + data(R"({"message":"b"})").c_str()}
            << false << 500 << R"({"msg":"down"})" << QStringList{"a"}
            << "ApiException (HTTP 500): down";
    }
    void replies() {
        QFETCH(QStringList, events);
        QFETCH(bool, cut);
        QFETCH(int, postStatus);
        QFETCH(QString, postBody);
        QFETCH(QStringList, messages);
        QFETCH(QString, error);
        Fixture f;
        Chunks chunks;
        for (const QString& e : events) {
            // The "~" becomes a delay and is cut off, so it never reaches the client as part of
            // the body.
            const bool pause = e.startsWith(u'~');
            chunks.emplace_back(pause ? 400ms : 0ms, (pause ? e.mid(1) : e).toStdString());
        }
        // Keep raw bytes (the bad-bytes row) exactly as written.
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            // In a QString the byte 0xFF has become U+FFFD, which would be sent as valid UTF-8 and
            // defeat the row. The chunk is therefore replaced by the raw byte.
            if (events[int(i)].contains(QChar(0xFFFD))) chunks[i].second = "data: \xff\n\n";
        }
        f.server.onApi("GET", "/chat/msg/list", f.server.streamed(chunks, cut));
        f.server.onApi("POST", "/chat/create",
                       FakeBackend::json(postStatus, postBody.toStdString()));
        f.start();
        QTRY_VERIFY_WITH_TIMEOUT(f.got.ended(), 5000);
        QCOMPARE(f.got.messages, messages);
        if (error.isEmpty()) {
            QVERIFY2(f.got.done, qPrintable(f.got.error));
        } else {
            // Compares the start only, as the rows for network failures give just the exception's
            // name and not the text that follows.
            QVERIFY2(f.got.error.startsWith(error), qPrintable(f.got.error));
        }
        // 500 ms outlasts the 400 ms pause used in the table, so a delayed event that slipped
        // through would be seen.
        QTest::qWait(500);  // nothing arrives after the end
        QCOMPARE(f.got.messages, messages);
    }

    // The stream's answer is held back for 300 ms, and the requests are then checked by position:
    // first the GET, then the POST.
    void postComesAfterTheStreamIsAccepted() {
        Fixture f;
        f.server.onApi("GET", "/chat/msg/list",
                       f.server.delayed(300ms, f.server.streamed({{0ms, data("[DONE]")}})));
        f.server.onApi("POST", "/chat/create", FakeBackend::json(200, kOk));
        // The initialisers are name, url and id, as the expected body shows. The image has no id.
        f.start({{"a.pdf", "https://f/a.pdf", "42"}}, {{"p.png", "https://f/p.png", std::nullopt}});
        QTRY_VERIFY(f.got.ended());
        QVERIFY2(f.got.done, qPrintable(f.got.error));
        const auto r = f.server.requests();
        QCOMPARE(int(r.size()), 2);
        QCOMPARE(qs(r[0].method), QStringLiteral("GET"));
        QCOMPARE(qs(r[0].header("accept")), QStringLiteral("text/event-stream"));
        QCOMPARE(qs(r[0].header("authorization")), QStringLiteral("Bearer tok"));
        const QString query = qs(r[0].rawQuery());
        QVERIFY(query.startsWith(QStringLiteral("key=")));
        const QString key = query.mid(4);
        // toLongLong() gives 0 for text that is no number, so this rejects a malformed key as well
        // as one that is too small.
        QVERIFY(key.toLongLong() > 1'600'000'000'000'000LL);
        QCOMPARE(qs(r[1].method), QStringLiteral("POST"));
        // Filling in the key from the GET's query ties the two requests together: the post must
        // carry the very same number.
        QCOMPARE(qs(r[1].body), QString::fromUtf8(kPostBody).arg(key));
    }

    // A 401 on the stream removes the stored token, and the question is not sent. The short wait
    // gives a wrongly sent post time to reach the server before the count is taken.
    void rejectedStreamClearsTokenAndPostsNothing() {
        Fixture f;
        f.server.onApi("GET", "/chat/msg/list", FakeBackend::json(401, R"({"msg":"请登录"})"));
        f.start();
        QTRY_VERIFY(f.got.ended());
        QCOMPARE(f.got.error, QStringLiteral("ApiException (HTTP 401): 请登录"));
        QVERIFY(!f.store.token());
        QTest::qWait(100);
        QCOMPARE(f.server.requestCount(), 1);
    }

    void cancelWhileOpeningStillPostsTheQuestion() {
        Fixture f;
        // The 200 ms delay leaves time to cancel after the request has arrived but before it is
        // answered.
        f.server.onApi("GET", "/chat/msg/list",
                       f.server.delayed(200ms, f.server.streamed({{0ms, data(R"({"message":"a"})")},
                                                                  {0ms, data("[DONE]")}})));
        f.server.onApi("POST", "/chat/create", FakeBackend::json(200, kOk));
        f.start();
        QTRY_COMPARE(f.server.requestCount(), 1);  // the event stream is opening
        f.stream.cancel();
        // Posted at the cancel, with the same message key.
        QTRY_COMPARE_WITH_TIMEOUT(f.server.requestCount(), 2, 5000);
        const auto r = f.server.requests();
        QCOMPARE(qs(r[1].path), QStringLiteral("/api/admin/chat/create"));
        // The comma in the expected start makes sure that the whole key matches, not just the
        // first digits of a longer one.
        QVERIFY(qs(r[1].body).startsWith(QStringLiteral("{\"messageKey\":") +
                                         qs(r[0].rawQuery()).mid(4) + u','));
        // The wait goes past the delayed answer, so its event had every chance to arrive. The
        // final count of 2 also rules out a second post.
        QTest::qWait(300);
        QVERIFY(f.got.messages.isEmpty());  // nothing of the reply is delivered after the cancel
        QVERIFY(!f.got.ended());
        QCOMPARE(f.server.requestCount(), 2);
    }

    // A stop before the event stream's head closes its connection at once, not at the step
    // limit, and still posts the question under the reply's message key.
    void cancelBeforeTheHeadClosesTheStream_data() {
        QTest::addColumn<bool>("requestSent");  // the event stream's request reached the server
        QTest::newRow("no head yet") << true;
        QTest::newRow("still opening") << false;
    }
    void cancelBeforeTheHeadClosesTheStream() {
        QFETCH(bool, requestSent);
        // With a step limit of ten minutes, a connection that closes within the few seconds the
        // checks wait can only have been closed by the cancel.
        Fixture f(10min);
        f.server.onApi("GET", "/chat/msg/list", f.server.stalledUntilClosed());
        f.server.onApi("POST", "/chat/create", FakeBackend::json(200, kOk));
        f.start();
        // In the other row the cancel follows start() directly, so the GET may or may not reach
        // the server. The checks below therefore count the streams that did arrive instead of
        // expecting a fixed number.
        if (requestSent) QTRY_COMPARE(f.server.requestCount(), 1);
        f.stream.cancel();
        // The server sees the connection closed long before the step limit.
        if (requestSent) QTRY_COMPARE(f.server.clientCloses(), 1);
        // Returns an empty record while no post has arrived, so the check on its body can be
        // repeated until one does.
        const auto post = [&f] {
            for (const auto& r : f.server.requests()) {
                if (r.method == "POST") return r;
            }
            return RecordedRequest{};
        };
        QTRY_VERIFY(!post().body.empty());
        const auto streams = [&f] {
            int n = 0;
            for (const auto& r : f.server.requests()) n += r.method == "GET";
            return n;
        };
        // The key can be compared only when the GET was recorded, as its query is where the key is
        // read from.
        if (requestSent) {
            QCOMPARE(streams(), 1);
            QVERIFY(qs(post().body)
                        .startsWith(QStringLiteral("{\"messageKey\":") +
                                    qs(f.server.requests().front().rawQuery()).mid(4) + u','));
        }
        // Every event stream that reached the server has been closed by the client.
        QTRY_COMPARE(f.server.clientCloses(), streams());
        QVERIFY(!f.got.ended());
        QVERIFY(f.got.messages.isEmpty());
    }

    // Once the event stream has been refused, a stop posts nothing, also while the refusal's
    // body is still on its way.
    void cancelAfterARefusalPostsNothing() {
        Fixture f;
        f.server.onApi(
            "GET", "/chat/msg/list", [&f](const httplib::Request&, httplib::Response& res) {
                res.status = 500;
                // The provider is called once for each piece and its closure is const, so the step
                // count lives behind a shared pointer to last from call to call.
                auto step = std::make_shared<int>(0);
                res.set_chunked_content_provider("application/json",
                                                 [&f, step](std::size_t, httplib::DataSink& sink) {
                                                     if ((*step)++ == 0)
                                                         return sink.write("{\"msg\":", 7);
                                                     // Holds back the second half of the body until the
                                                     // test releases it, which keeps the refusal half
                                                     // received while the cancel happens. A wait that
                                                     // fails aborts the response.
                                                     if (!f.server.waitFor("body")) return false;
                                                     sink.write("\"down\"}", 7);
                                                     sink.done();
                                                     return true;
                                                 });
            });
        f.server.onApi("POST", "/chat/create", FakeBackend::json(200, kOk));
        f.start();
        QTRY_COMPARE(f.server.requestCount(), 1);
        QTest::qWait(300);  // the refusal's head has arrived
        f.stream.cancel();
        // Released after the cancel, so the refusal cannot be complete when the stop is handled;
        // it also lets the handler finish.
        f.server.release("body");
        QTest::qWait(300);
        // Just the GET: the stop must not post the question here, unlike a stop that comes before
        // the stream has been answered.
        QCOMPARE(f.server.requestCount(), 1);
        QVERIFY(!f.got.ended());
    }

    // A refusal that is not the backend's envelope (a proxy's page) reads as the status alone;
    // a successful post whose answer is a page is no answer.
    void errorPages_data() {
        QTest::addColumn<int>("streamStatus");
        QTest::addColumn<int>("postStatus");
        QTest::addColumn<QString>("error");
        QTest::newRow("event stream 502")
            << 502 << 200 << "ApiException (HTTP 502): Backend request failed (HTTP 502)";
        QTest::newRow("event stream 429")
            << 429 << 200 << "ApiException (HTTP 429): Backend request failed (HTTP 429)";
        QTest::newRow("message post 503")
            << 200 << 503 << "ApiException (HTTP 503): Backend request failed (HTTP 503)";
        // The post's status is fine but its body is HTML, so this is reported as a format error
        // and not as an HTTP failure.
        QTest::newRow("message post 200")
            << 200 << 200 << "FormatException: The response is an HTML page.";
    }
    void errorPages() {
        QFETCH(int, streamStatus);
        QFETCH(int, postStatus);
        QFETCH(QString, error);
        Fixture f;
        const std::string page =
            "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n"
            "<body><center>nginx</center></body>\r\n</html>\r\n";
        // When the stream is accepted, its event is 400 ms away. The post's error comes first and
        // ends the reply, which is why no message is expected in any row.
        f.server.onApi("GET", "/chat/msg/list",
                       streamStatus == 200
                           ? f.server.streamed({{400ms, data(R"({"message":"a"})")}})
                           : FakeBackend::text(streamStatus, page, "text/html"));
        f.server.onApi("POST", "/chat/create", FakeBackend::text(postStatus, page, "text/html"));
        f.start();
        QTRY_VERIFY(f.got.ended());
        QCOMPARE(f.got.error, error);
        QVERIFY(f.got.messages.isEmpty());
    }

    void cancelWhileTheBackendIsSilent() {
        Fixture f;
        f.server.onApi("GET", "/chat/msg/list",
                       f.server.streamed({{0ms, data(R"({"message":"a"})")},
                                          {600ms, data(R"({"message":"b"})")}}));
        f.server.onApi("POST", "/chat/create", FakeBackend::json(200, kOk));
        f.start();
        // Waiting for the first message makes sure that the stream is open and flowing, unlike the
        // tests that cancel while it opens.
        QTRY_COMPARE(f.got.messages, QStringList{"a"});
        f.stream.cancel();
        // 900 ms goes past the second event at 600 ms, so a cancel that failed to stop delivery
        // would show "b".
        QTest::qWait(900);
        QCOMPARE(f.got.messages, QStringList{"a"});
        QVERIFY(!f.got.ended());  // a cancelled reply delivers neither an end nor an error
    }

    // How the body of an event stream is framed decides how its end reads: a chunked body or
    // one of a given length that the connection cuts short is a broken stream, every time;
    // a chunked body with its last chunk, and a body that only the close ends, end normally.
    void cutBodiesFail_data() {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<QString>("error");  // "" = a normal end
        const QByteArray event = "data: {\"message\":\"a\"}\n\n";
        // A chunk starts with its size in hex. The event is 23 bytes long, so the line reads "17".
        const QByteArray chunk = QByteArray::number(event.size(), 16) + "\r\n" + event + "\r\n";
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n";
        QTest::newRow("chunked, cut after an event")
            << head + "Transfer-Encoding: chunked\r\n\r\n" + chunk << "NetworkException";
        // The second chunk announces 0x40, that is 64 bytes, but just 7 follow before the
        // connection closes.
        QTest::newRow("chunked, cut inside a chunk")
            << head + "Transfer-Encoding: chunked\r\n\r\n" + chunk + "40\r\ndata: {"
            << "NetworkException";
        QTest::newRow("chunked to its end")
            << head + "Transfer-Encoding: chunked\r\n\r\n" + chunk + "0\r\n\r\n"
            << "";
        // The header promises 33 bytes and 23 are sent. The event is complete in itself, so only
        // the missing 10 bytes tell that the body was cut.
        QTest::newRow("length, cut short")
            << head + "Content-Length: " + QByteArray::number(event.size() + 10) + "\r\n\r\n" +
                   event
            << "NetworkException";
        QTest::newRow("length to its end")
            << head + "Content-Length: " + QByteArray::number(event.size()) + "\r\n\r\n" + event
            << "";
        // With neither a length nor chunks, the close is the regular end of the body and cannot be
        // told from a cut, so it must read as normal.
        QTest::newRow("ended by the close") << head + "Connection: close\r\n\r\n" + event << "";
    }
    void cutBodiesFail() {
        QFETCH(QByteArray, response);
        QFETCH(QString, error);
        RawHttpServer raw(response.toStdString());
        BackendConfig config;
        config.apiBaseUrl = raw.baseUrl();
        AccessTokenStore store(std::make_unique<MemoryTokenPersistence>());
        ApiClient client(config, &store);
        QStringList messages;
        QString failure;
        bool done = false;
        // Opens the event stream directly instead of a whole reply, so no post is involved and the
        // outcome depends on the body's framing alone.
        Stream<boost::json::object> events = openSseJson(client, {}, {});
        auto held = events.listen(
            [&messages](const boost::json::object& o) { messages << json::text(o.at("message")); },
            [&failure](std::exception_ptr e) { failure = describe(e); }, [&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done || !failure.isEmpty(), 5000);
        // The complete event must be delivered in every row, also when the stream then fails: a
        // cut does not take back what came before it.
        QCOMPARE(messages, QStringList{"a"});
        if (error.isEmpty()) {
            QVERIFY2(done, qPrintable(failure));
        } else {
            QVERIFY2(failure.startsWith(error), qPrintable(failure));
        }
    }
};

QTEST_GUILESS_MAIN(TestReplyStream)
#include "tst_replystream.moc"
