/*
 * Exercises the HTTP client over real loopback connections against scripted servers, from the
 * shape of an outgoing request to the reading of its answer. A test usually builds a server, a
 * token store and a client, scripts a path, runs a call, and then compares the recorded request,
 * the decoded value or the error text, and whether the token survived. The store is shared: the
 * client reads the bearer token from it and clears it when the backend rejects the sign-in. Other
 * tests cover downloads with their redirects, body limits and time limits, and how long answers
 * share connections with short ones.
 */
#include "core/errors/VorlaneError.h"
#include "core/network/AccessTokenStore.h"
#include "core/network/ApiClient.h"
#include "support/FakeBackend.h"
#include "support/MemoryTokenPersistence.h"
#include "support/RawHttpServer.h"
#include "support/TestUtil.h"

#include <QTest>

#include <memory>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

// Members are built in declaration order, which the client relies on: it needs the running
// server's address and a store that exists. They go in reverse, so the client ends before the two
// it depends on.
struct Fixture {
    explicit Fixture(std::chrono::milliseconds timeout = 5s)
        : store(std::make_unique<MemoryTokenPersistence>()),
          client(server.config(timeout), &store) {}
    void signIn(const QString& token = QStringLiteral("tok-1")) { awaitTask(store.replace(token)); }
    FakeBackend server;
    AccessTokenStore store;
    ApiClient client;
};

// The length is passed on its own, so a zero byte in the body does not end the text early.
QString bodyOf(const RecordedRequest& r) {
    return QString::fromUtf8(r.body.data(), qsizetype(r.body.size()));
}

// A body that never ends: 16 KiB every 2 ms until the client stops reading or the server stops.
FakeBackend::Handler endless(FakeBackend& server, int status, std::string location = {}) {
    // The handler refers to the server and copies the rest, so it must not outlive the server it
    // is registered on.
    return [&server, status, location](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        if (!location.empty()) res.set_header("Location", location);
        // A chunked answer has no announced length, so the client cannot tell from the head that
        // the body is endless.
        res.set_chunked_content_provider(
            "application/json", [&server](std::size_t, httplib::DataSink& sink) {
                static const std::string chunk(16 * 1024, ' ');
                // False ends the answer: when the server stops during the pause, or when the
                // client has closed its side.
                return server.pause(2ms) && sink.write(chunk.data(), chunk.size());
            });
    };
}

// Opens a download and keeps its answer, so that its body holds its connection.
QCoro::Task<> keepOpen(QCoro::Task<ApiBinaryResponse> task,
                       std::shared_ptr<std::vector<ApiBinaryResponse>> into) {
    // The task ends once the download is open; the stored answer keeps the reply alive, so its
    // connection stays in use after that.
    into->push_back(co_await std::move(task));
}

// A task run to its end while the test goes on.
struct Outcome {
    bool done = false;
    std::exception_ptr error;
};
// Runs a task beside the test and notes its end. The record is shared so that it stays valid
// whichever side finishes first.
template <class T>
std::shared_ptr<Outcome> start(QCoro::Task<T>&& task) {
    auto outcome = std::make_shared<Outcome>();
    // Passed as parameters because a coroutine keeps those in its frame; captures would belong to
    // the lambda, which is gone after this statement.
    [](QCoro::Task<T> t, std::shared_ptr<Outcome> o) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            o->error = std::current_exception();
        }
        // Reached on success and on failure alike, so a waiting test does not hang on an error.
        o->done = true;
    }(std::move(task), outcome);
    return outcome;
}

}  // namespace

class TestApiClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The kind column picks the call in the switch below; the other columns say what must arrive.
    void requestShapes_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("body");
        // The call passes "items" without a slash and still reaches /api/admin/items; in a query a
        // space is sent as a plus.
        QTest::newRow("get with query") << 0 << "GET"
                                        << "/api/admin/items?page=1&q=a+b"
                                        << ""
                                        << "";
        // The members keep the order in which they were added, b before a, and 0.65 must be sent
        // in plain form, although Boost.JSON's own serializer writes doubles with an exponent.
        QTest::newRow("post object") << 1 << "POST"
                                     << "/api/admin/items"
                                     << "application/json; charset=utf-8"
                                     << R"({"b":1,"a":0.65})";
        QTest::newRow("post text is quoted") << 2 << "POST"
                                             << "/api/admin/items"
                                             << "application/json; charset=utf-8"
                                             << R"("hello")";
        QTest::newRow("post without body") << 3 << "POST"
                                           << "/api/admin/items"
                                           << ""
                                           << "";
        QTest::newRow("put with query") << 4 << "PUT"
                                        << "/api/admin/items?id=7"
                                        << "application/json; charset=utf-8"
                                        << "[1]";
        QTest::newRow("delete with body") << 5 << "DELETE"
                                          << "/api/admin/items"
                                          << "application/json; charset=utf-8"
                                          << "[3,4]";
    }
    void requestShapes() {
        QFETCH(int, kind);
        QFETCH(QString, method);
        QFETCH(QString, target);
        QFETCH(QString, contentType);
        QFETCH(QString, body);
        Fixture f;
        f.signIn();
        // The path answers to all four methods, so a wrong one still gets a normal answer and
        // shows up in the comparison of the recorded method.
        for (const char* m : {"GET", "POST", "PUT", "DELETE"}) {
            f.server.onApi(m, "/items", FakeBackend::json(200, R"({"code":0})"));
        }
        boost::json::object obj;
        obj["b"] = 1;
        obj["a"] = 0.65;
        switch (kind) {
            case 0:
                awaitTask(f.client.getJson("items", {{"page", 1}, {"q", "a b"}}));
                break;
            case 1:
                awaitTask(f.client.postJson("/items", obj));
                break;
            case 2:
                awaitTask(f.client.postJson("/items", "hello"));
                break;
            case 3:
                awaitTask(f.client.postJson("/items"));
                break;
            case 4:
                awaitTask(f.client.putJson("/items", boost::json::array{1}, {{"id", 7}}));
                break;
            case 5:
                awaitTask(f.client.deleteJson("/items", boost::json::array{3, 4}));
                break;
        }
        const auto r = f.server.lastRequest();
        QCOMPARE(qs(r.method), method);
        QCOMPARE(qs(r.target), target);
        QCOMPARE(qs(r.header("accept")), QStringLiteral("application/json"));
        QCOMPARE(qs(r.header("authorization")), QStringLiteral("Bearer tok-1"));
        QCOMPARE(qs(r.header("content-type")), contentType);
        QCOMPARE(bodyOf(r), body);
    }

    // The client sends an Accept of its own; a count of 1 shows that the caller's value takes its
    // place and is not added as a second line.
    void extraHeadersReplaceByName() {
        Fixture f;
        f.signIn();
        f.server.onApi("GET", "/h", FakeBackend::json(200, "1"));
        awaitTask(f.client.requestJson("GET", "/h", nullptr,
                                       {{"Accept", "text/plain"}, {"X-Count", "3"}}));
        const auto r = f.server.lastRequest();
        QCOMPARE(r.headerCount("accept"), 1);
        QCOMPARE(qs(r.header("accept")), QStringLiteral("text/plain"));
        QCOMPARE(qs(r.header("x-count")), QStringLiteral("3"));
    }

    void headerWithLineBreakIsRefused() {
        Fixture f;
        // Sent as it is, the value would end its own line and begin a second header. The refusal
        // comes before sending, so the server counts nothing.
        const auto e =
            failureOf(f.client.requestJson("GET", "/h", nullptr, {{"X-Evil", "a\r\nInjected: 1"}}));
        QVERIFY(errorAs<FormatException>(e));
        QCOMPARE(f.server.requestCount(), 0);
        // A token that carries a line break never reaches the wire either.
        f.signIn(QStringLiteral("abc\ndef"));
        // The break sits inside the token, where the store's trimming does not reach it.
        QVERIFY(errorAs<FormatException>(failureOf(f.client.getJson("/h"))));
        QCOMPARE(f.server.requestCount(), 0);
    }

    void responses_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("type");    // the answer's content type
        QTest::addColumn<QString>("result");  // JSON of the decoded body, or the error text
        QTest::addColumn<bool>("tokenKept");
        const QString js = QStringLiteral("application/json");
        QTest::newRow("204") << 204 << QByteArray() << js << "null" << true;
        // Blanks alone count as no answer, like a 204.
        QTest::newRow("blank 200") << 200 << QByteArray(" \n\t ") << js << "null" << true;
        // Not JSON and not claiming to be: the text comes back whole, with its trailing blank.
        QTest::newRow("bare address") << 200 << QByteArray("https://x/y.png ") << "text/plain"
                                      << R"("https://x/y.png ")" << true;
        QTest::newRow("json") << 200 << QByteArray(R"({"code":0,"data":[1]})") << js
                              << R"({"code":0,"data":[1]})" << true;
        QTest::newRow("json string") << 200 << QByteArray(R"("text")") << js << R"("text")" << true;
        QTest::newRow("html 500") << 500 << QByteArray("  <html>down</html>\n") << js
                                  << "ApiException (HTTP 500): Backend request failed (HTTP 500)"
                                  << true;
        // 401 and 424 both end the sign-in; the 403 below refuses one request and leaves the token
        // alone.
        QTest::newRow("401 clears token") << 401 << QByteArray(R"({"msg":"expired"})") << js
                                          << "ApiException (HTTP 401): expired" << false;
        QTest::newRow("424 clears token") << 424 << QByteArray(R"({"message":"gone"})") << js
                                          << "ApiException (HTTP 424): gone" << false;
        QTest::newRow("403 keeps token") << 403 << QByteArray(R"({"msg":"denied"})") << js
                                         << "ApiException (HTTP 403): denied" << true;
        // The message is the first of msg and message that is not null. An empty msg, in the next
        // row, is a value and hides message, so the error text ends after the colon.
        QTest::newRow("null msg falls to message")
            << 400 << QByteArray(R"({"msg":null,"message":"m"})") << js
            << "ApiException (HTTP 400): m" << true;
        QTest::newRow("empty msg counts") << 400 << QByteArray(R"({"msg":"","message":"m"})") << js
                                          << "ApiException (HTTP 400): " << true;
        QTest::newRow("array body")
            << 502 << QByteArray("[1]") << js
            << "ApiException (HTTP 502): Backend request failed (HTTP 502)" << true;
        QTest::newRow("empty error body")
            << 503 << QByteArray() << js
            << "ApiException (HTTP 503): Backend request failed (HTTP 503)" << true;
        QTest::newRow("invalid utf-8")
            << 200 << QByteArray("{\"a\":\"\xff\xfe\"}") << js
            << "FormatException: The response is not valid UTF-8." << true;
        // The bytes E6 8A begin a three-byte character whose last byte is missing.
        QTest::newRow("body cut inside a character")
            << 200 << QByteArray("{\"a\":\"\xe6\x8a") << js
            << "FormatException: The response is not valid UTF-8." << true;
        // Boost.JSON stops at a depth of 32 by default, so the client has to allow more for these
        // 300 levels.
        QTest::newRow("deep but real nesting")
            << 200 << (QByteArray(300, '[') + QByteArray(300, ']')) << js
            << QString(QString(300, u'[') + QString(300, u']')) << true;
        // The encoding is checked before the status is turned into an error: no ApiException
        // appears, although the status is 500. C3 needs a continuation byte and 28 is not one.
        QTest::newRow("invalid utf-8 in error")
            << 500 << QByteArray("\xc3\x28") << js
            << "FormatException: The response is not valid UTF-8." << true;

        // A success that is not valid JSON stays a text only when it claims nothing else.
        const QString notJson = QStringLiteral("FormatException: The response is not valid JSON.");
        const QString html = QStringLiteral("FormatException: The response is an HTML page.");
        // The text/plain label does not excuse this body: it opens like a JSON object, so it is
        // treated as one that is broken.
        QTest::newRow("broken envelope")
            << 200 << QByteArray(R"({"code": 0, "msg": "ok", "data":,}])") << "text/plain"
            << notJson << true;
        // Blanks are skipped before the first character is judged.
        QTest::newRow("broken array after blanks")
            << 200 << QByteArray(" \n[1,") << "text/plain" << notJson << true;
        // The type counts without its parameters, here the charset, and in the next row with a
        // +json suffix too.
        QTest::newRow("text that claims json by its type")
            << 200 << QByteArray("task-1") << "application/json;charset=UTF-8" << notJson << true;
        QTest::newRow("problem json type")
            << 200 << QByteArray("oops") << "application/problem+json" << notJson << true;
        // The html label alone does not make a page; the next two rows show that the body's
        // opening does, in lower or upper case and under other labels.
        QTest::newRow("text labelled html stays a text")
            << 200 << QByteArray("Service down") << "text/html"
            << R"("Service down")" << true;
        QTest::newRow("html by its doctype")
            << 200 << QByteArray("\r\n  <!doctype html><title>x</title>") << "text/plain" << html
            << true;
        QTest::newRow("html tag, claimed as json")
            << 200 << QByteArray("<HTML><body>502</body></HTML>") << js << html << true;
        QTest::newRow("plain text stays a text") << 200 << QByteArray("task-1") << "text/plain"
                                                 << R"("task-1")" << true;
        // Opens with an angle bracket but with no page markup, so it is kept.
        QTest::newRow("text without a type stays a text") << 200 << QByteArray("<3 fine") << ""
                                                          << R"("<3 fine")" << true;
        QTest::newRow("json served as html is json")
            << 200 << QByteArray(R"({"code":0})") << "text/html"
            << R"({"code":0})" << true;

        // A refused answer speaks only through a JSON object: a page or text is not a message.
        QTest::newRow("nginx 502 page")
            << 502
            << QByteArray(
                   "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n"
                   "<center><h1>502 Bad Gateway</h1></center>\r\n<hr><center>nginx</center>"
                   "\r\n</body>\r\n</html>\r\n")
            << "text/html"
            << "ApiException (HTTP 502): Backend request failed (HTTP 502)" << true;
        QTest::newRow("429 text") << 429 << QByteArray("Too Many Requests") << "text/plain"
                                  << "ApiException (HTTP 429): Backend request failed (HTTP 429)"
                                  << true;
        QTest::newRow("503 broken json")
            << 503 << QByteArray(R"({"msg":"busy",)") << js
            << "ApiException (HTTP 503): Backend request failed (HTTP 503)" << true;
        // Valid JSON, but a bare text and not an object, so the general message is used.
        QTest::newRow("json text refusal")
            << 400 << QByteArray(R"("denied")") << js
            << "ApiException (HTTP 400): Backend request failed (HTTP 400)" << true;
        // The status alone decides about the token; the body without a JSON object just costs the
        // message.
        QTest::newRow("401 page still clears token")
            << 401 << QByteArray("<!DOCTYPE html><html>login</html>") << "text/html"
            << "ApiException (HTTP 401): Backend request failed (HTTP 401)" << false;
    }
    void responses() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, type);
        QFETCH(QString, result);
        QFETCH(bool, tokenKept);
        Fixture f;
        f.signIn();
        const std::string bytes = body.toStdString();
        const std::string contentType = type.toStdString();
        f.server.onApi(
            "GET", "/r",
            [status, bytes, contentType](const httplib::Request&, httplib::Response& res) {
                res.status = status;
                // Set directly, because set_content would also set a type and one row needs an
                // answer without any.
                res.body = bytes;
                if (!contentType.empty()) res.set_header("Content-Type", contentType);
            });
        QString got;
        // A decoded value and an error end up in the same text, so one column can hold either.
        try {
            got = QString::fromStdString(json::encode(awaitTask(f.client.getJson("/r"))));
        } catch (const VorlaneError& e) {
            got = e.toString();
        }
        QCOMPARE(got, result);
        QCOMPARE(f.store.token().has_value(), tokenKept);
    }

    // Every road of the pipeline reads a refused answer the same way, and a successful one that
    // is a page as no data.
    void errorPagesOnEveryRoad_data() {
        QTest::addColumn<QString>("road");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        for (const char* road : {"json", "form", "multipart", "download"}) {
            QTest::addRow("%s 502", road)
                << road << 502 << "ApiException (HTTP 502): Backend request failed (HTTP 502)";
            QTest::addRow("%s 429", road)
                << road << 429 << "ApiException (HTTP 429): Backend request failed (HTTP 429)";
        }
        // Downloads have no row here: a successful one is handed over with its body undecoded, and
        // a page may be the wanted file.
        for (const char* road : {"json", "form", "multipart"}) {
            QTest::addRow("%s 200", road)
                << road << 200 << "FormatException: The response is an HTML page.";
        }
    }
    void errorPagesOnEveryRoad() {
        QFETCH(QString, road);
        QFETCH(int, status);
        QFETCH(QString, error);
        Fixture f;
        f.signIn();
        const std::string page =
            "<html> <head><title>502 Bad Gateway</title></head> <body> nginx </body> </html>";
        // The roads use different paths and methods; a prefix of "/" for both methods answers
        // whichever is asked.
        for (const char* method : {"GET", "POST"}) {
            f.server.onPrefix(method, "/", FakeBackend::text(status, page, "text/html"));
        }
        std::exception_ptr e;
        if (road == u"json") {
            e = failureOf(f.client.postJson(QStringLiteral("/aiMusic/generate"),
                                            boost::json::object{{"prompt", "p"}}));
        } else if (road == u"form") {
            e = failureOf(f.client.postForm({{"username", "u"}, {"password", "p"}}));
        } else if (road == u"multipart") {
            e = failureOf(f.client.postMultipartFile(QStringLiteral("/sys-file/upload/url"), "x",
                                                     QStringLiteral("a.txt")));
        } else {
            e = failureOf(f.client.openBinary(QStringLiteral("files/a.pdf")));
        }
        QCOMPARE(describe(e), error);
        // One request: a 502 or 429 is not tried again.
        QCOMPARE(f.server.requestCount(), 1);
    }

    // Built by hand and not from the fixture, as the storage behind the store has to be scripted.
    void failedTokenClearReplacesApiException() {
        auto persistence = std::make_unique<MemoryTokenPersistence>();
        auto* p = persistence.get();
        FakeBackend server;
        AccessTokenStore store(std::move(persistence));
        ApiClient client(server.config(), &store);
        awaitTask(store.replace(QStringLiteral("t")));
        // The 401 makes the client clear the token, and that clear now throws. The caller gets the
        // storage error in place of the ApiException, but the token in memory is gone all the
        // same.
        p->failRemove = true;
        server.onApi("GET", "/r", FakeBackend::json(401, R"({"msg":"x"})"));
        const auto e = failureOf(client.getJson("/r"));
        QCOMPARE(describe(e), QStringLiteral("StateException: remove failed"));
        QVERIFY(!store.token());
    }

    // One client serves both calls, so a token kept from its creation would show: the first
    // request has no authorization header, the second carries the token stored in between,
    // trimmed.
    void tokenIsReadWhenTheRequestOpens() {
        Fixture f;
        f.server.onApi("GET", "/r", FakeBackend::json(200, "1"));
        awaitTask(f.client.getJson("/r"));
        QCOMPARE(f.server.lastRequest().headerCount("authorization"), 0);
        f.signIn(QStringLiteral("  spaced  "));
        awaitTask(f.client.getJson("/r"));
        QCOMPARE(qs(f.server.lastRequest().header("authorization")),
                 QStringLiteral("Bearer spaced"));
    }

    // Both waits are 3 s against a limit of 300 ms. The first delays the head; the second sends
    // the head and part of a body and then stalls, so the limit must cover reading too.
    void timeLimits_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("slow head") << 0;
        QTest::newRow("stalled body") << 1;
    }
    void timeLimits() {
        QFETCH(int, kind);
        Fixture f(300ms);
        f.signIn();
        if (kind == 0) {
            f.server.onApi("GET", "/slow", f.server.delayed(3s, FakeBackend::json(200, "1")));
        } else {
            f.server.onApi(
                "GET", "/slow",
                f.server.streamed({{0ms, "{\"a\":"}, {3s, "1}"}}, false, 200, "application/json"));
        }
        QElapsedTimer t;
        t.start();
        const auto e = failureOf(f.client.getJson("/slow"));
        QVERIFY2(errorAs<TimeoutException>(e), qPrintable(describe(e)));
        // Below the server's 3 s, so it was the client that ended the call.
        QVERIFY(t.elapsed() < 2500);
        QVERIFY(f.store.token());  // a time-out never signs out
    }

    // The answer finishes 2.5 s after its start, well past the 1 s limit, and an upload still has
    // to accept it.
    void uploadBodyHasNoLimit() {
        Fixture f(1s);
        f.server.onApi(
            "POST", "/up",
            f.server.streamed({{0ms, "{\"ok\":"}, {2500ms, "1}"}}, false, 200, "application/json"));
        boost::json::value v;
        try {
            v = awaitTask(f.client.postMultipartFile("/up", "x", "a.txt"));
        } catch (const VorlaneError& e) {
            QFAIL(qPrintable(e.toString()));
        }
        QCOMPARE(QString::fromStdString(json::encode(v)), QStringLiteral(R"({"ok":1})"));
    }

    void connectionFailures() {
        // The server is gone at the end of the block, which gives a port that its listener has
        // left.
        int closedPort = 0;
        {
            FakeBackend gone;
            closedPort = gone.port();
        }
        BackendConfig c;
        c.apiBaseUrl = QStringLiteral("http://127.0.0.1:%1/api/admin").arg(closedPort);
        AccessTokenStore store(std::make_unique<MemoryTokenPersistence>());
        ApiClient client(c, &store);
        QVERIFY(errorAs<NetworkException>(failureOf(client.getJson("/x"))));

        FakeBackend server;
        ApiClient cut(server.config(), &store);
        // Here the connection works but the answer breaks off; that counts as a network failure
        // and not as broken JSON.
        server.onApi("GET", "/cut", FakeBackend::truncated("{\"a\":1", 100));
        QVERIFY(errorAs<NetworkException>(failureOf(cut.getJson("/cut"))));
    }

    // Building the client does not throw; the bad base address comes up as the error of the
    // request, with the configured text in it.
    void malformedBaseFailsEveryRequest() {
        BackendConfig c;
        c.apiBaseUrl = QStringLiteral("no-scheme");
        AccessTokenStore store(std::make_unique<MemoryTokenPersistence>());
        ApiClient client(c, &store);
        QCOMPARE(describe(failureOf(client.getJson("/x"))),
                 QStringLiteral("FormatException: Invalid VORLANE_API_BASE_URL: no-scheme"));
    }

    void postForm() {
        Fixture f;
        f.signIn();
        f.server.onApi("POST", "/oauth2/token", FakeBackend::json(200, R"({"access_token":"a"})"));
        // A null value drops its pair, while an empty one leaves the bare name: skip is missing
        // from the body and empty stands without an equals sign. Other characters are escaped as
        // UTF-8 bytes, so the first one of username becomes %E5%BC%A0, and a space becomes a plus.
        const auto v = awaitTask(f.client.postForm({{"username", "张 三"},
                                                    {"password", "p&w=1"},
                                                    {"skip", nullptr},
                                                    {"empty", ""},
                                                    {"n", 5}},
                                                   {{"Authorization", "Basic eDp5"}}));
        QCOMPARE(QString::fromStdString(json::encode(v)),
                 QStringLiteral(R"({"access_token":"a"})"));
        const auto r = f.server.lastRequest();
        QCOMPARE(qs(r.target), QStringLiteral("/api/admin/oauth2/token"));
        QCOMPARE(qs(r.header("content-type")),
                 QStringLiteral("application/x-www-form-urlencoded; charset=utf-8"));
        QCOMPARE(qs(r.header("authorization")), QStringLiteral("Basic eDp5"));  // never the bearer
        QCOMPARE(bodyOf(r),
                 QStringLiteral("username=%E5%BC%A0+%E4%B8%89&password=p%26w%3D1&empty&n=5"));
    }

    void multipartBytes() {
        // A raw server is used so the request can be compared byte for byte. Its answer names no
        // content type, so the 15 bytes come back as a text.
        RawHttpServer raw(
            "HTTP/1.1 200 OK\r\nContent-Length: 15\r\nConnection: close\r\n\r\nhttps://f/x.png");
        BackendConfig config;
        config.apiBaseUrl = raw.baseUrl();
        AccessTokenStore store(std::make_unique<MemoryTokenPersistence>());
        awaitTask(store.replace(QStringLiteral("tok-1")));
        ApiClient client(config, &store);
        // The length is given because the first byte is zero. The payload also holds a line break
        // with two dashes, the way a boundary line begins, and must go through unchanged.
        const QByteArray payload("\x00\x01\r\n--binary", 12);
        // A quote or a line break in the file name would break the header it stands in. Each such
        // character becomes an underscore: the quote gives one, CR and LF give two.
        const auto v = awaitTask(client.postMultipartFile(
            "/sys-file/upload/url", payload, QStringLiteral("报\"告\r\n.png"), {{"dir", "chat"}}));
        QCOMPARE(json::text(v), QStringLiteral("https://f/x.png"));
        const QByteArray request = QByteArray::fromStdString(raw.requests().at(0));
        QVERIFY(request.startsWith("POST /api/admin/sys-file/upload/url?dir=chat HTTP/1.1\r\n"));
        QVERIFY(request.contains("\r\nauthorization: Bearer tok-1\r\n"));
        const int ctAt =
            request.indexOf("\r\ncontent-type: multipart/form-data; boundary=----tarsivorlane-");
        QVERIFY(ctAt > 0);
        // Takes the boundary from the header, from behind the equals sign to the end of the line,
        // as it changes from run to run.
        const int bStart = request.indexOf('=', ctAt) + 1;
        const QByteArray boundary = request.mid(bStart, request.indexOf("\r\n", bStart) - bStart);
        // The fixed prefix has 17 characters and the rest is a number. A count of milliseconds
        // since 1970 has 13 digits and would fall below this bound of 16 digits.
        QVERIFY(boundary.mid(17).toLongLong() > 1'600'000'000'000'000LL);  // microseconds
        // In the body two more dashes stand before the boundary, and the last one has two after it
        // as well.
        const QByteArray expected = "--" + boundary + "\r\n" +
                                    "Content-Disposition: form-data; name=\"file\"; filename=\"" +
                                    QStringLiteral("报_告__.png").toUtf8() + "\"\r\n" +
                                    "Content-Type: application/octet-stream\r\n\r\n" + payload +
                                    "\r\n--" + boundary + "--\r\n";
        QCOMPARE(QByteArray::fromStdString(raw.lastBody()), expected);
    }

    void contentDisposition_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("name");  // "<none>" for no name
        QTest::newRow("missing") << ""
                                 << "<none>";
        QTest::newRow("blank") << "   "
                               << "<none>";
        // The extended form is percent-decoded as UTF-8: six escapes give two characters.
        QTest::newRow("extended utf-8") << "attachment; filename*=UTF-8''%E6%8A%A5%E5%91%8A.pdf"
                                        << "报告.pdf";
        // The extended form wins although it comes second.
        QTest::newRow("extended wins")
            << "attachment; filename=\"a.pdf\"; filename*=UTF-8''b%20c.pdf"
            << "b c.pdf";
        QTest::newRow("extended lower case") << "attachment; FILENAME*=utf-8''x.txt"
                                             << "x.txt";
        // Inside quotes the charset prefix is not taken apart and stays in the name.
        QTest::newRow("extended quoted") << "attachment; filename*=\"UTF-8''q.txt\""
                                         << "UTF-8''q.txt";
        // Unlike in a form body, a plus is no space here.
        QTest::newRow("plus stays") << "attachment; filename*=UTF-8''a+b.txt"
                                    << "a+b.txt";
        // One bad escape leaves the whole value as it came: the well-formed escapes before %zz are
        // not decoded either.
        QTest::newRow("broken escape") << "attachment; filename*=UTF-8''%E6%8A.pdf%zz"
                                       << "%E6%8A.pdf%zz";
        QTest::newRow("raw non-ascii") << "attachment; filename*=UTF-8''报告.pdf"
                                       << "报告.pdf";
        // The escape is well formed, but the byte FF occurs in no UTF-8 text, so it stays.
        QTest::newRow("invalid utf-8 escape") << "attachment; filename*=UTF-8''%FF.pdf"
                                              << "%FF.pdf";
        QTest::newRow("other charset kept") << "attachment; filename*=ISO-8859-1''a.txt"
                                            << "ISO-8859-1''a.txt";
        QTest::newRow("plain quoted") << "attachment; filename=\"a b.pdf\""
                                      << "a b.pdf";
        // Blanks around the equals sign and before the semicolon are not part of the name.
        QTest::newRow("plain bare") << "inline; filename = report.xlsx ; size=3"
                                    << "report.xlsx";
        QTest::newRow("no file name") << "attachment"
                                      << "<none>";
    }
    void contentDisposition() {
        QFETCH(QString, header);
        QFETCH(QString, name);
        const auto got = ApiClient::contentDispositionFileName(header);
        QCOMPARE(got.value_or(QStringLiteral("<none>")), name);
    }

    void downloadRedirectsCarryBearerOnlyToBackend() {
        Fixture f;
        f.signIn();
        // Another loopback address is another host, so the bearer must not follow the redirect
        // there.
        FakeBackend other("127.0.0.2");
        // backend -> other host (absolute) -> other (relative) -> backend -> file
        f.server.onApi("GET", "/files/a",
                       FakeBackend::redirect(302, other.origin().toStdString() + "/x/1"));
        // Relative to /x/1 this gives /y/2, on the other host and not on the backend.
        other.on("GET", "/x/1", FakeBackend::redirect(301, "../y/2"));
        other.on("GET", "/y/2",
                 FakeBackend::redirect(307, f.server.origin().toStdString() + "/final"));
        f.server.on("GET", "/final", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Disposition", "attachment; filename*=UTF-8''%E6%8A%A5.pdf");
            res.set_content("PDFDATA", "application/pdf");
        });
        // The blanks are trimmed, and a relative address is placed below the API base, where onApi
        // listens.
        auto download = awaitTask(f.client.openBinary(QStringLiteral(" files/a ")));
        // The address is that of the last hop, not the one asked for.
        QCOMPARE(download.uri.toString(), f.server.origin() + QStringLiteral("/final"));
        QCOMPARE(download.fileName.value_or(QString()), QStringLiteral("报.pdf"));
        QVERIFY(download.response);
        QCOMPARE(awaitTask(f.client.readBody(download.response.get(), 5s)), QByteArray("PDFDATA"));

        const auto mine = f.server.requests();
        // The first request and the last one, /final. The token is sent again once the chain
        // returns to the backend.
        QCOMPARE(int(mine.size()), 2);
        for (const auto& r : mine) {
            QCOMPARE(qs(r.header("authorization")), QStringLiteral("Bearer tok-1"));
            QCOMPARE(qs(r.header("accept")), QStringLiteral("*/*"));
        }
        const auto theirs = other.requests();
        QCOMPARE(int(theirs.size()), 2);
        QCOMPARE(qs(theirs[1].path), QStringLiteral("/y/2"));
        for (const auto& r : theirs) QCOMPARE(r.headerCount("authorization"), 0);
    }

    void downloadRedirectLimits_data() {
        QTest::addColumn<int>("hops");
        QTest::addColumn<QString>("error");
        QTest::newRow("five redirects succeed") << 5 << "";
        QTest::newRow("sixth redirect fails")
            << 6 << "HttpProtocolException: Too many download redirects.";
    }
    void downloadRedirectLimits() {
        QFETCH(int, hops);
        QFETCH(QString, error);
        Fixture f;
        // Path /r0 leads to /r1 and so on; the last target answers with a file.
        for (int i = 0; i < hops; ++i) {
            f.server.on("GET", "/r" + std::to_string(i),
                        FakeBackend::redirect(302, "/r" + std::to_string(i + 1)));
        }
        f.server.on("GET", "/r" + std::to_string(hops), FakeBackend::text(200, "ok"));
        const auto e = failureOf(f.client.openBinary(f.server.origin() + QStringLiteral("/r0")));
        QCOMPARE(describe(e), error);
        // Five hops make six requests. With six hops the sixth answer is a redirect again and is
        // refused without being followed, so the count stays at min(7, 6) = 6.
        QCOMPARE(f.server.requestCount(), std::min(hops + 1, 6));
    }

    void downloadFailures_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("error");
        QTest::newRow("no location")
            << "/d" << 302 << ""
            << "HttpProtocolException: Download redirect did not include a location.";
        QTest::newRow("blank location")
            << "/d" << 303 << "  "
            << "HttpProtocolException: Download redirect did not include a location.";
        QTest::newRow("error status") << "/d" << 404 << ""
                                      << "ApiException (HTTP 404): no file";
        // A status of 0 marks rows whose address fails before the server is asked.
        QTest::newRow("invalid url") << "http://" << 0 << ""
                                     << "FormatException: Invalid download URL: http://";
        QTest::newRow("ftp") << "ftp://127.0.0.1/x" << 0 << ""
                             << "NetworkException: Unsupported URL scheme: ftp";
    }
    void downloadFailures() {
        QFETCH(QString, url);
        QFETCH(int, status);
        QFETCH(QString, location);
        QFETCH(QString, error);
        Fixture f;
        f.server.on(
            "GET", "/d", [status, location](const httplib::Request&, httplib::Response& res) {
                res.status = status;
                if (!location.isEmpty()) {
                    res.set_header("Location", location.toStdString());
                }
                // The 404 comes from the backend itself, so its message may be shown.
                res.set_content(status == 404 ? R"({"msg":"no file"})" : "", "application/json");
            });
        const QString target = url.startsWith(u'/') ? f.server.origin() + url : url;
        QCOMPARE(describe(failureOf(f.client.openBinary(target))), error);
    }

    void foreignRejectionKeepsToken() {
        Fixture f;
        f.signIn();
        // Both hosts answer alike, so a difference in the token or the message comes from the
        // origin.
        FakeBackend other("127.0.0.2");
        other.on("GET", "/f", FakeBackend::json(401, R"({"msg":"nope"})"));
        // Another host's body is not the backend's envelope: its text is not shown.
        QCOMPARE(describe(failureOf(f.client.openBinary(other.origin() + QStringLiteral("/f")))),
                 QStringLiteral("ApiException (HTTP 401): Backend request failed (HTTP 401)"));
        QVERIFY(f.store.token());
        f.server.on("GET", "/f", FakeBackend::json(401, R"({"msg":"nope"})"));
        QCOMPARE(describe(failureOf(f.client.openBinary(f.server.origin() + QStringLiteral("/f")))),
                 QStringLiteral("ApiException (HTTP 401): nope"));
        QVERIFY(!f.store.token());
    }

    // A redirect is read for its location only and an error body for at most 64 KiB, so a host
    // that answers with an endless body holds neither memory nor the download.
    void downloadBodiesAreBounded_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("redirect from the backend") << "backend" << 302 << "";
        QTest::newRow("redirect from a picture host") << "other" << 302 << "";
        QTest::newRow("error from the backend")
            << "backend" << 404 << "ApiException (HTTP 404): Backend request failed (HTTP 404)";
        QTest::newRow("error from a picture host")
            << "other" << 404 << "ApiException (HTTP 404): Backend request failed (HTTP 404)";
    }
    void downloadBodiesAreBounded() {
        QFETCH(QString, host);
        QFETCH(int, status);
        QFETCH(QString, error);
        // The time limit is a minute and the wait below is 10 s, so a pass cannot come from a
        // time-out.
        Fixture f(60s);
        FakeBackend other("127.0.0.2");
        FakeBackend& answering = host == u"other" ? other : f.server;
        // The location is sent with the 404 too, where it has to be ignored.
        answering.on("GET", "/p",
                     endless(answering, status, f.server.origin().toStdString() + "/final"));
        f.server.on("GET", "/final", FakeBackend::text(200, "PNG"));
        const auto run = start(f.client.openBinary(answering.origin() + QStringLiteral("/p")));
        QTRY_VERIFY_WITH_TIMEOUT(run->done, 10000);
        QCOMPARE(describe(run->error), error);
    }

    // An error body past 64 KiB is not read for its message; one within it is.
    void downloadErrorMessages_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("read");
        QTest::newRow("within 64 KiB") << 64 * 1024 << true;
        QTest::newRow("past 64 KiB") << 64 * 1024 + 1 << false;
    }
    void downloadErrorMessages() {
        QFETCH(int, length);
        QFETCH(bool, read);
        Fixture f;
        const std::string head = "{\"msg\":\"";
        const std::string tail = "\"}";
        // The wrapping takes 8 + 2 characters, so 65,536 leaves 65,526 letters; it is the whole
        // body and not the message that has the stated length.
        const std::string msg(std::size_t(length) - head.size() - tail.size(), 'm');
        f.server.on("GET", "/d", FakeBackend::json(404, head + msg + tail));
        QCOMPARE(describe(failureOf(f.client.openBinary(f.server.origin() + QStringLiteral("/d")))),
                 QStringLiteral("ApiException (HTTP 404): ") +
                     (read ? QString::fromStdString(msg)
                           : QStringLiteral("Backend request failed (HTTP 404)")));
    }

    void jsonBodiesAreBounded() {
        // 64 MiB take a while on a busy machine; the limit is what is tested, not the time.
        Fixture f(60s);
        // A JSON text of 64 MiB and one byte.
        f.server.onApi("GET", "/big",
                       FakeBackend::text(200, '"' + std::string((64 << 20) - 1, 'a') + '"',
                                         "application/octet-stream"));
        // Two quotes around 67,108,863 letters make 67,108,865 bytes, one more than 64 times
        // 1,048,576.
        QCOMPARE(describe(failureOf(f.client.getJson("/big"))),
                 QStringLiteral("FormatException: The response is too large."));
    }

    // Event streams have connections of their own: a new answer does not wait while open
    // downloads hold every connection of the backend host.
    void anAnswerDoesNotWaitBehindDownloads() {
        Fixture f;
        f.signIn();
        // The head and a first byte at once, the rest once the test lets it go.
        f.server.onApi("GET", "/files/big", [&f](const httplib::Request&, httplib::Response& res) {
            res.status = 200;
            // Made per answer, so a download has a counter of its own, which the repeated calls of
            // its provider share.
            auto step = std::make_shared<int>(0);
            res.set_chunked_content_provider("application/octet-stream",
                                             [&f, step](std::size_t, httplib::DataSink& sink) {
                                                 // The first call sends a byte and the next one
                                                 // waits, so the download is open but unfinished.
                                                 if ((*step)++ == 0) return sink.write("a", 1);
                                                 // Holds the answer open until the test releases it
                                                 // by the same name.
                                                 if (!f.server.waitFor("downloads")) return false;
                                                 sink.done();
                                                 return true;
                                             });
        });
        f.server.onApi("GET", "/chat/msg/list", f.server.streamed({{0ms, "data: {}\n\n"}}));
        auto opened = std::make_shared<std::vector<ApiBinaryResponse>>();
        std::vector<std::shared_ptr<Outcome>> downloads;
        for (int i = 0; i < ApiClient::kConnectionsPerHost; ++i) {
            downloads.push_back(
                start(keepOpen(f.client.openBinary(QStringLiteral("files/big")), opened)));
        }
        // From here the downloads hold as many connections as the client opens to one host, so a
        // stream sharing them could not start.
        QTRY_COMPARE(int(opened->size()), ApiClient::kConnectionsPerHost);
        ReplyPtr stream = f.client.sendStreaming(QStringLiteral("/chat/msg/list"), {}, {});
        const auto head = start(f.client.awaitHead(stream.get()));
        QTRY_VERIFY_WITH_TIMEOUT(head->done, 5000);
        QCOMPARE(describe(head->error), QString());
        QCOMPARE(httpStatus(stream.get()), 200);
        // Lets the held answers finish, so no server thread is left waiting for it when the
        // fixture goes.
        f.server.release("downloads");
        for (const auto& d : downloads) QVERIFY(d->done);
    }

    void backendOrigin_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("same");
        QTest::newRow("same") << "https://api.example.com/api/admin"
                              << "https://API.example.com/x" << true;
        // An https address without a port means 443, so both spell one origin.
        QTest::newRow("default port") << "https://api.example.com/api"
                                      << "https://api.example.com:443/x" << true;
        // Without a port http means 80, which is not 8080.
        QTest::newRow("other port") << "http://h:8080/api"
                                    << "http://h/x" << false;
        QTest::newRow("other scheme") << "https://h/api"
                                      << "http://h/x" << false;
        QTest::newRow("other host") << "https://h/api"
                                    << "https://h2/x" << false;
    }
    void backendOrigin() {
        QFETCH(QString, base);
        QFETCH(QString, address);
        QFETCH(bool, same);
        BackendConfig c;
        c.apiBaseUrl = base;
        // Comparing origins needs no token, so there is no store.
        ApiClient client(c, nullptr);
        QCOMPARE(client.isBackendOrigin(QUrl(address)), same);
    }

    // More downloads than Qt opens connections per host: ordinary requests keep their own
    // connections, and a download waiting for a free connection is not timed out meanwhile.
    void longBodiesLeaveOrdinaryRequestsFree() {
        // The limit of 800 ms is shorter than the 2 s a slow body takes. The extra download must
        // therefore wait longer than the limit for its connection, without failing.
        Fixture f(800ms);
        f.signIn();
        f.server.onApi("GET", "/files/slow",
                       f.server.streamed({{0ms, "a"}, {2s, "b"}}, false, 200, "text/plain"));
        f.server.onApi("GET", "/ping", FakeBackend::json(200, "1"));
        const int downloads = ApiClient::kConnectionsPerHost + 1;
        // The opened downloads are held, so that their bodies keep their connections.
        auto opened = std::make_shared<std::vector<ApiBinaryResponse>>();
        std::vector<std::shared_ptr<Outcome>> runs;
        for (int i = 0; i < downloads; ++i) {
            runs.push_back(
                start(keepOpen(f.client.openBinary(QStringLiteral("files/slow")), opened)));
        }
        // Waits until the connections are taken; a ping sent earlier would prove nothing.
        QVERIFY(f.server.waitForRequests(ApiClient::kConnectionsPerHost));

        QElapsedTimer t;
        t.start();
        const auto ping = awaitTask(f.client.getJson(QStringLiteral("/ping")));
        // Under 700 ms, while a connection held by a download would come free after about 2 s.
        QVERIFY2(t.elapsed() < 700, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(ping.as_int64(), 1);

        // The last download is sent once the first ones end, well after the step limit.
        for (const auto& run : runs) {
            QTRY_VERIFY_WITH_TIMEOUT(run->done, 10000);
            QVERIFY2(!run->error, qPrintable(describe(run->error)));
        }
        // Shows that the last download did wait for an earlier body to end. The clock starts after
        // those bodies were requested, so the bound is less than 2 s.
        QVERIFY(t.elapsed() > 1500);
        for (const auto& d : *opened) QCOMPARE(httpStatus(d.response.get()), 200);
        QCOMPARE(f.server.requestCount(), downloads + 1);
    }

    void closeCutsRequestsInFlight() {
        Fixture f;
        f.server.onApi("GET", "/hang", f.server.delayed(5s, FakeBackend::json(200, "1")));
        auto task = f.client.getJson("/hang");
        // The request has to be at the server before close, or this would test the refusal of a
        // new one.
        QTRY_COMPARE(f.server.requestCount(), 1);
        QElapsedTimer t;
        t.start();
        f.client.close();
        QVERIFY(errorAs<NetworkException>(failureOf(std::move(task))));
        // The server would need 5 s, so it was close that ended the request.
        QVERIFY(t.elapsed() < 2000);
        // After close a new request is refused with another error than the one that was cut.
        QCOMPARE(describe(failureOf(f.client.getJson("/x"))),
                 QStringLiteral("StateException: The backend client has been closed."));
    }
};

QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_apiclient.moc"
