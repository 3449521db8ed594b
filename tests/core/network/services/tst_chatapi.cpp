/*
 * Checks the chat helpers (speech to text, text to speech, charts and function submission) against
 * a fake backend. Each table row names an operation that call() runs with fixed input, and
 * operations() compares the request sent and the text or error that comes back. The rows
 * concentrate on how loosely typed answers are read: text, numbers, objects, null and missing
 * data. One further test shows that the speech model is taken from the configuration.
 */
#include "core/network/ChatApi.h"
#include "support/ExchangeTable.h"
#include "support/FakeEndpoints.h"

#include <QTest>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// Maps an op name to one service call with fixed input. Names not handled by an earlier branch
// fall through to the function submission at the end.
QCoro::Task<QString> call(ChatApi* api, QString op) {
    // The length is given because the data contains a zero byte, at which a plain C string would
    // end. The six bytes become UklGRgAB in Base64.
    if (op == u"audio") co_return co_await api->audioToText(QByteArray("RIFF\x00\x01", 6));
    if (op == u"tts") {
        // The prompt is trimmed before sending, and a blank voice leaves the voice member out of
        // the conditions.
        co_return co_await api->textToSpeech(QString::fromUtf8("  你好 \n"), QStringLiteral(" "));
    }
    if (op == u"tts voice") {
        co_return co_await api->textToSpeech(QStringLiteral("hi"), QStringLiteral(" warm "));
    }
    // The slash belongs to the id and must be encoded as %2F so that the id remains one path
    // segment.
    if (op == u"chart") co_return co_await api->chart(QStringLiteral("c/1"));
    if (op == u"chart dots") co_return co_await api->chart(QStringLiteral("."));

    boost::json::object params;
    params["a"] = 1;
    // Placed between a and b on purpose. The JSON object keeps insertion order, so the expected
    // body can show that the old value is overwritten where it stands and not moved to the end.
    if (op == u"submit replace") params["funcName"] = "old";
    params["b"] = 0.65;
    const auto result = co_await api->submitFunction(QStringLiteral("book"), params);
    // The bar separates message and path, so an empty part remains visible in the outcome.
    co_return result.message + u'|' + result.path;
}

// moc cannot read a backslash before a quote inside a raw string, hence plain literals here.
const char* kTtsBody =
    "{\"modelName\":\"doubao-tts\",\"prompt\":\"你好\","
    "\"conditions\":\"{\\\"speed\\\":1.0,\\\"gain\\\":0}\"}";
// The conditions are JSON text inside a JSON string, which is why their quotes are escaped twice
// here. The trimmed voice comes first.
const char* kTtsVoiceBody =
    "{\"modelName\":\"doubao-tts\",\"prompt\":\"hi\","
    "\"conditions\":\"{\\\"voice\\\":\\\"warm\\\",\\\"speed\\\":1.0,\\\"gain\\\":0}\"}";
const char* kChartAnswer = R"({"code":0,"data":" {\u0022series\u0022:[]} "})";
// Without a funcName in the parameters, the function's name is appended after them.
const char* kSubmitBody = R"({"a":1,"b":0.65,"funcName":"book"})";
const char* kSubmitReplaceBody = R"({"a":1,"funcName":"book","b":0.65})";

}  // namespace

class TestChatApi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The columns are the op, the fake's method, path, status and answer, and then the expected
    // request line, body and outcome.
    void operations_data() {
        addExchangeColumns();

        const QString audio = QStringLiteral("/chat/audio");
        const QString audioRequest = QStringLiteral("POST /api/admin/chat/audio");
        const QString audioBody = QStringLiteral("\"UklGRgAB\"");
        QTest::newRow("audio to text")
            << "audio"
            << "POST" << audio << 200 << QByteArray(R"({"code":0,"data":" 你好 "})") << audioRequest
            << audioBody << QString::fromUtf8("你好");
        // Null data means that no speech was recognised. That gives an empty text, not an error.
        QTest::newRow("audio nothing recognised")
            << "audio"
            << "POST" << audio << 200 << QByteArray(R"({"code":0,"data":null})") << audioRequest
            << audioBody << "";
        // A number in data is accepted and turned into its text form.
        QTest::newRow("audio number")
            << "audio"
            << "POST" << audio << 200 << QByteArray(R"({"code":0,"data":12})") << audioRequest
            << audioBody << "12";
        QTest::newRow("audio refused")
            << "audio"
            << "POST" << audio << 200 << QByteArray(R"({"code":1,"msg":"silence"})") << audioRequest
            << audioBody << "ApiException: silence";

        const QString tts = QStringLiteral("/chat/generate/tts");
        const QString ttsRequest = QStringLiteral("POST /api/admin/chat/generate/tts");
        // A relative address is trimmed and joined to the server's origin, so the caller receives
        // a complete URL.
        QTest::newRow("speech url resolved")
            << "tts"
            << "POST" << tts << 200 << QByteArray(R"({"code":0,"data":" /audio/a.mp3 "})")
            << ttsRequest << QString::fromUtf8(kTtsBody) << "{origin}/audio/a.mp3";
        // The \/ in the answer is JSON's optional escape for a slash. An address that is already
        // absolute comes back unchanged.
        QTest::newRow("speech with voice")
            << "tts voice"
            << "POST" << tts << 200
            << QByteArray(R"({"code":0,"data":"https:\/\/cdn.example.test/a.mp3"})") << ttsRequest
            << QString::fromUtf8(kTtsVoiceBody) << "https://cdn.example.test/a.mp3";
        QTest::newRow("speech without audio")
            << "tts"
            << "POST" << tts << 200 << QByteArray(R"({"code":0,"data":null})") << ttsRequest
            << QString::fromUtf8(kTtsBody) << "";
        // The port ",43" is not a number, so the address can't become a URL. The result is empty,
        // as when there is no audio, and no error is raised.
        QTest::newRow("speech address that does not convert")
            << "tts"
            << "POST" << tts << 200 << QByteArray(R"({"code":0,"data":"https:\/\/h:,43\/a.mp3"})")
            << ttsRequest << QString::fromUtf8(kTtsBody) << "";
        QTest::newRow("speech http 429")
            << "tts"
            << "POST" << tts << 429 << QByteArray(R"({"msg":"slow down"})") << ttsRequest
            << QString::fromUtf8(kTtsBody) << "ApiException (HTTP 429): slow down";

        const QString chart = QStringLiteral("/chat/generate/chart/c/1");
        const QString chartRequest = QStringLiteral("GET /api/admin/chat/generate/chart/c%2F1");
        QTest::newRow("chart definition trimmed")
            << "chart"
            << "GET" << chart << 200 << QByteArray(kChartAnswer) << chartRequest << ""
            << R"({"series":[]})";
        // A missing data member gives an empty definition, while a non-zero code, as in the next
        // row, is an error.
        QTest::newRow("chart absent")
            << "chart"
            << "GET" << chart << 200 << QByteArray(R"({"code":0})") << chartRequest << ""
            << "";
        QTest::newRow("chart refused")
            << "chart"
            << "GET" << chart << 200 << QByteArray(R"({"code":404,"msg":"gone"})") << chartRequest
            << ""
            << "ApiException: gone";
        // A single dot as a segment would vanish when the URL is normalised, so the id is refused
        // before sending.
        QTest::newRow("chart dot id refused")
            << "chart dots"
            << "GET"
            << "/chat/generate/chart/." << 200 << QByteArray(R"({"code":0})") << ""
            << ""
            << "FormatException: Invalid identifier in request path: .";

        const QString submit = QStringLiteral("/aiFunc/submit");
        const QString submitRequest = QStringLiteral("POST /api/admin/aiFunc/submit");
        QTest::newRow("submit object answer")
            << "submit"
            << "POST" << submit << 200
            << QByteArray(R"({"code":0,"data":{"message":"已预订","path":"/f/a.docx"}})")
            << submitRequest << QString::fromUtf8(kSubmitBody)
            << QString::fromUtf8("已预订|/f/a.docx");
        // An answer that is plain text becomes the message, and the path stays empty: "done" is
        // read as "done|".
        QTest::newRow("submit replaces funcName in place")
            << "submit replace"
            << "POST" << submit << 200 << QByteArray(R"({"code":0,"data":"done"})") << submitRequest
            << QString::fromUtf8(kSubmitReplaceBody) << "done|";
        // Null data still counts as a successful submission, with message and path both empty.
        QTest::newRow("submit without data")
            << "submit"
            << "POST" << submit << 200 << QByteArray(R"({"code":0,"data":null})") << submitRequest
            << QString::fromUtf8(kSubmitBody) << "|";
        // A number becomes the message as text, again without a path.
        QTest::newRow("submit number answer")
            << "submit"
            << "POST" << submit << 200 << QByteArray(R"({"code":0,"data":1.5})") << submitRequest
            << QString::fromUtf8(kSubmitBody) << "1.5|";
        QTest::newRow("submit refused")
            << "submit"
            << "POST" << submit << 200 << QByteArray(R"({"code":1,"msg":"expired"})")
            << submitRequest << QString::fromUtf8(kSubmitBody) << "ApiException: expired";
    }
    // Each row runs signed in with a fresh fixture. No headers are passed to the check, so its
    // defaults apply.
    void operations() {
        QFETCH(QString, op);
        ServicesFixture f;
        f.signIn();
        answerRow(f.server);
        checkExchange(f.server,
                      outcomeOf(call(&f.services.chat(), op), [](QString s) { return s; }));
    }

    // Changes only the model in the settings and expects it in the request. The answer has no
    // data, so the call itself returns an empty text.
    void speechModelComesFromConfig() {
        FakeBackend server;
        BackendConfig config = server.config();
        config.ttsModel = QStringLiteral("other-tts");
        BackendServices services(config, std::make_unique<MemoryTokenPersistence>());
        server.onApi("POST", "/chat/generate/tts", FakeBackend::json(200, R"({"code":0})"));
        QCOMPARE(awaitTask(services.chat().textToSpeech(QStringLiteral("x"), QString())),
                 QString());
        // Compares only the start of the body. The comma after the prompt makes sure that the
        // prompt ends there.
        QVERIFY(bodyText(server.lastRequest())
                    .startsWith(QStringLiteral(R"({"modelName":"other-tts","prompt":"x",)")));
    }
};

QTEST_GUILESS_MAIN(TestChatApi)
#include "tst_chatapi.moc"
