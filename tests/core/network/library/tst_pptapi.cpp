/*
 * Exercises PptApi against a fake HTTP server and pins down both sides of an exchange: the request
 * that leaves and the value or exception that comes back. A table row names an operation, call()
 * turns that name into one PptApi call with fixed arguments, and the result is flattened to text
 * so that successes and failures are compared the same way. Upload and address resolution have
 * tests of their own, because one sends multipart content and the other sends nothing. A row's
 * answer has to be registered on the server before the call starts.
 */
#include "LibraryFixture.h"
#include "core/json/Json.h"
#include "core/network/PptApi.h"

#include <QTest>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// Turns an object answer back into compact JSON, so a row can compare the whole of it as one
// string.
QString encoded(const boost::json::object& o) { return QString::fromStdString(json::encode(o)); }

// Empty fields still keep their bars, so "g||{origin}/d/b.pptx|" reads as task g, no status, an
// address and no message.
QString line(const PptGenerationDto& g) {
    return QStringList{g.taskId, g.status, g.pptUrl, g.message}.join(u'|');
}

// Adds the result of completed() as a word behind the raw status, so one string checks both the
// text that was kept and the verdict drawn from it.
QString line(const PptTemplateUploadStatusDto& s) {
    return QStringList{s.taskId, s.status, s.message,
                       s.completed() ? QStringLiteral("completed") : QStringLiteral("pending")}
        .join(u'|');
}

// The key order, the Chinese text and the spelling of 0.65 and 1 all have to survive parsing and
// sending, since the generate rows expect this very text as the request body.
const char* kDeckBody = R"({"outline":"标题","templateId":"t1","weights":[0.65,1]})";

// Both parameters are taken without references because a coroutine can outlive the expression that
// started it: op is copied into the coroutine frame, while the object behind api has to stay alive
// until the task has finished.
QCoro::Task<QString> call(PptApi* api, QString op) {
    if (op == u"options") co_return encoded(co_await api->options());
    if (op == u"templateOptions") co_return encoded(co_await api->templateOptions());
    if (op == u"templates") co_return encoded(co_await api->templates());
    if (op == u"customTemplates") co_return encoded(co_await api->customTemplates());
    // The padded content and the two file paths reappear character for character in the expected
    // body, so trimming them or resolving the paths would fail the outline rows.
    if (op == u"outline") {
        const QStringList urls{QStringLiteral("/files/a.pdf"), QStringLiteral("/b.docx")};
        const auto outline = co_await api->createOutline(
            2, QStringLiteral(" 年度 总结 "), urls, QStringLiteral("zh"), QStringLiteral("work"),
            QStringLiteral("team"));
        co_return outline.taskId + u'|' + outline.markdown;
    }
    // Null strings and an empty list check that optional inputs are still sent, as "" and [],
    // instead of being dropped from the body.
    if (op == u"outline no files") {
        const auto outline = co_await api->createOutline(1, QStringLiteral("x"), QStringList(),
                                                         QString(), QString(), QString());
        co_return outline.taskId + u'|' + outline.markdown;
    }
    if (op == u"generate") {
        co_return line(co_await api->generate(boost::json::parse(kDeckBody).as_object()));
    }
    // The space in the id is there to test query encoding: "t 1" has to go out as taskId=t+1.
    if (op == u"status") co_return line(co_await api->status(QStringLiteral("t 1")));
    if (op == u"uploadStatus")
        co_return line(co_await api->customTemplateUploadStatus(QStringLiteral("u1")));
    // The slash in the id has to be escaped to c%2F1, or it would split into two path segments.
    // The name keeps its outer spaces.
    if (op == u"rename") {
        co_await api->renameCustomTemplate(QStringLiteral("c/1"), QStringLiteral(" 我的模板 "));
        co_return QStringLiteral("done");
    }
    if (op == u"delete") {
        co_await api->deleteCustomTemplate(QStringLiteral("c/1"));
        co_return QStringLiteral("done");
    }
    if (op == u"delete empty") {
        co_await api->deleteCustomTemplate(QString());
        co_return QStringLiteral("done");
    }
    // The brackets make an empty result visible as "[]" and would expose any space left around the
    // address.
    if (op == u"download")
        co_return u'[' + co_await api->downloadCustomTemplate(QStringLiteral("c/1")) + u']';
    // No row expects this text, so a misspelled op fails its row.
    co_return QStringLiteral("unknown op");
}

const QString kDownload =
    QStringLiteral("POST /api/admin/ppt/docmee/template/custom/c%2F1/download");

}  // namespace

// Qt Test runs the private slots and pairs a test with its rows by the "_data" suffix, so
// operations and operations_data have to be renamed together.
class TestPptApi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void operations_data() {
        // Columns must exist before the first row. Values are then streamed in this order: op,
        // method, answered path, HTTP status, answer body, expected request line, expected request
        // body, expected outcome.
        addExchangeColumns();
        QTest::newRow("options") << "options"
                                 << "GET"
                                 << "/ppt/docmee/options" << 200
                                 << QByteArray(R"({"code":0,"data":{"scene":["a"]}})")
                                 << "GET /api/admin/ppt/docmee/options"
                                 << ""
                                 << R"({"scene":["a"]})";
        // An empty array is still refused: the shape of data is checked even when it holds
        // nothing, and the message names the operation.
        QTest::newRow("options not object")
            << "options"
            << "GET"
            << "/ppt/docmee/options" << 200 << QByteArray(R"({"code":0,"data":[]})")
            << "GET /api/admin/ppt/docmee/options"
            << ""
            << "FormatException: Expected PPT options to be a JSON object.";
        QTest::newRow("template options")
            << "templateOptions"
            << "GET"
            << "/ppt/docmee/template/options" << 200 << QByteArray(R"({"code":0,"data":{}})")
            << "GET /api/admin/ppt/docmee/template/options"
            << ""
            << "{}";
        QTest::newRow("template options not object")
            << "templateOptions"
            << "GET"
            << "/ppt/docmee/template/options" << 200 << QByteArray(R"({"code":0,"data":"x"})")
            << "GET /api/admin/ppt/docmee/template/options"
            << ""
            << "FormatException: Expected PPT template options to be a JSON object.";
        // The page, size and empty filters come from templates() itself, as call() passes no
        // arguments.
        QTest::newRow("templates posts the first page")
            << "templates"
            << "POST"
            << "/ppt/docmee/template/page" << 200
            << QByteArray(R"({"code":0,"data":{"records":[]}})")
            << "POST /api/admin/ppt/docmee/template/page"
            << R"({"page":1,"size":30,"filters":{}})"
            << R"({"records":[]})";
        // The whole answer is a bare null here, without an envelope, and it ends in the same shape
        // error as data of the wrong type.
        QTest::newRow("templates not object")
            << "templates"
            << "POST"
            << "/ppt/docmee/template/page" << 200 << QByteArray("null")
            << "POST /api/admin/ppt/docmee/template/page"
            << R"({"page":1,"size":30,"filters":{}})"
            << "FormatException: Expected PPT templates to be a JSON object.";
        // Here page and size travel in the query of a GET, while templates() posts them in a JSON
        // body.
        QTest::newRow("custom templates")
            << "customTemplates"
            << "GET"
            << "/ppt/docmee/template/custom/page" << 200
            << QByteArray(R"({"code":0,"data":{"total":0}})")
            << "GET /api/admin/ppt/docmee/template/custom/page?page=1&size=30"
            << ""
            << R"({"total":0})";
        // The HTTP status is 200, so the failure comes from the envelope's code alone and the text
        // carries no "(HTTP ...)" part.
        QTest::newRow("custom templates envelope failure")
            << "customTemplates"
            << "GET"
            << "/ppt/docmee/template/custom/page" << 200
            << QByteArray(R"({"code":500,"msg":"boom"})")
            << "GET /api/admin/ppt/docmee/template/custom/page?page=1&size=30"
            << ""
            << "ApiException: boom";
        QTest::newRow("custom templates not object")
            << "customTemplates"
            << "GET"
            << "/ppt/docmee/template/custom/page" << 200 << QByteArray(R"({"code":0,"data":[{}]})")
            << "GET /api/admin/ppt/docmee/template/custom/page?page=1&size=30"
            << ""
            << "FormatException: Expected custom PPT templates to be a JSON object.";

        const QString outline = QStringLiteral("/ppt/docmee/outline");
        const QString outlineTarget = QStringLiteral("POST /api/admin/ppt/docmee/outline");
        // textAmount is not among the arguments in call(), so createOutline() has to add it on its
        // own.
        const QString outlineBody = QString::fromUtf8(
            R"({"type":2,"content":" 年度 总结 ","fileUrls":["/files/a.pdf","/b.docx"],"language":"zh","scene":"work","audience":"team","textAmount":"适中"})");
        // With both spellings of each field present, docmeeTaskId wins over taskId and markdown
        // wins over result, which gives "d1|A".
        QTest::newRow("outline prefers docmeeTaskId")
            << "outline"
            << "POST" << outline << 200
            << QByteArray(
                   R"({"code":0,"data":{"docmeeTaskId":"d1","taskId":"t1","markdown":"A","result":"B"}})")
            << outlineTarget << outlineBody << "d1|A";
        // A null docmeeTaskId counts as absent, so taskId is used and its number 7 becomes the
        // text "7". The missing markdown falls back to result in the same way.
        QTest::newRow("outline falls back on absence")
            << "outline"
            << "POST" << outline << 200
            << QByteArray(R"({"code":0,"data":{"docmeeTaskId":null,"taskId":7,"result":"B"}})")
            << outlineTarget << outlineBody << "7|B";
        // An empty string counts as present: "t1" is not used, and both halves around the bar stay
        // empty. Testing for emptiness instead of absence would break this row.
        QTest::newRow("outline keeps an empty docmeeTaskId")
            << "outline"
            << "POST" << outline << 200
            << QByteArray(R"({"code":0,"data":{"docmeeTaskId":"","taskId":"t1","markdown":""}})")
            << outlineTarget << outlineBody << "|";
        // Missing fields are no error as long as data is an object.
        QTest::newRow("outline with nothing")
            << "outline"
            << "POST" << outline << 200 << QByteArray(R"({"code":0,"data":{}})") << outlineTarget
            << outlineBody << "|";
        QTest::newRow("outline empty file list")
            << "outline no files"
            << "POST" << outline << 200 << QByteArray(R"({"code":0,"data":{"taskId":"t"}})")
            << outlineTarget
            << QString::fromUtf8(
                   R"({"type":1,"content":"x","fileUrls":[],"language":"","scene":"","audience":"","textAmount":"适中"})")
            << "t|";
        QTest::newRow("outline not object")
            << "outline"
            << "POST" << outline << 200 << QByteArray(R"({"code":0,"data":"A"})") << outlineTarget
            << outlineBody << "FormatException: Expected PPT outline to be a JSON object.";

        const QString deck = QStringLiteral("/completions/ppt");
        const QString deckBody = QString::fromUtf8(kDeckBody);
        // pptUrl wins over url, the numeric task id turns into text, and a path that starts with a
        // slash is joined to the server's origin.
        QTest::newRow("generate sends the body unchanged")
            << "generate"
            << "POST" << deck << 200
            << QByteArray(
                   R"({"code":0,"data":{"taskId":9,"status":"RUNNING","pptUrl":"/d/a.pptx","url":"/d/b.pptx","message":"ok"}})")
            << "POST /api/admin/completions/ppt" << deckBody << "9|RUNNING|{origin}/d/a.pptx|ok";
        QTest::newRow("generate takes url without pptUrl")
            << "generate"
            << "POST" << deck << 200
            << QByteArray(R"({"code":0,"data":{"taskId":"g","url":"/d/b.pptx"}})")
            << "POST /api/admin/completions/ppt" << deckBody << "g||{origin}/d/b.pptx|";
        // A boolean status is kept as the text "true". Without any address the field stays empty
        // and does not turn into the bare origin.
        QTest::newRow("generate without an address")
            << "generate"
            << "POST" << deck << 200
            << QByteArray(R"({"code":0,"data":{"status":true,"pptUrl":null}})")
            << "POST /api/admin/completions/ppt" << deckBody << "|true||";
        QTest::newRow("generate not object")
            << "generate"
            << "POST" << deck << 200 << QByteArray(R"({"code":0,"data":"g"})")
            << "POST /api/admin/completions/ppt" << deckBody
            << "FormatException: Expected PPT generation to be a JSON object.";
        // A failing HTTP status puts its number into the exception text, and the message is still
        // read from the JSON body.
        QTest::newRow("generate http 500")
            << "generate"
            << "POST" << deck << 500 << QByteArray(R"({"message":"x"})")
            << "POST /api/admin/completions/ppt" << deckBody << "ApiException (HTTP 500): x";

        const QString status = QStringLiteral("/ppt/docmee/status");
        // The answer escapes its slashes as \/, which JSON decodes to plain ones. The address is
        // already absolute and passes through unchanged.
        QTest::newRow("status poll")
            << "status"
            << "GET" << status << 200
            << QByteArray(
                   R"({"code":0,"data":{"taskId":"t 1","status":"SUCCESS","pptUrl":"https:\/\/x.test/d.pptx"}})")
            << "GET /api/admin/ppt/docmee/status?taskId=t+1"
            << ""
            << "t 1|SUCCESS|https://x.test/d.pptx|";
        QTest::newRow("status not object")
            << "status"
            << "GET" << status << 200 << QByteArray(R"({"code":0,"data":[]})")
            << "GET /api/admin/ppt/docmee/status?taskId=t+1"
            << ""
            << "FormatException: Expected PPT status to be a JSON object.";

        const QString upload = QStringLiteral("/ppt/docmee/template/custom/upload/status");
        const QString uploadTarget =
            QStringLiteral("GET /api/admin/ppt/docmee/template/custom/upload/status?taskId=u1");
        // The argument is spliced in as raw JSON, so a string has to bring its own quotes: "2"
        // yields the number 2, while R"("success")" yields a string.
        const auto uploadAnswer = [](const char* status) {
            return QByteArray(R"({"code":0,"data":{"taskId":"u1","status":)") + status + "}}";
        };
        QTest::newRow("upload status success")
            << "uploadStatus"
            << "GET" << upload << 200 << uploadAnswer(R"("success")") << uploadTarget << ""
            << "u1|success||completed";
        // The verdict ignores case, but the status text keeps the capital it came with.
        QTest::newRow("upload status Completed")
            << "uploadStatus"
            << "GET" << upload << 200 << uploadAnswer(R"("Completed")") << uploadTarget << ""
            << "u1|Completed||completed";
        QTest::newRow("upload status 2")
            << "uploadStatus"
            << "GET" << upload << 200 << uploadAnswer("2") << uploadTarget << ""
            << "u1|2||completed";
        QTest::newRow("upload status 1")
            << "uploadStatus"
            << "GET" << upload << 200 << uploadAnswer("1") << uploadTarget << ""
            << "u1|1||pending";
        // completed() separates finished from everything else, so a failed upload also reads
        // "pending" in this output. The raw status tells the two apart.
        QTest::newRow("upload status failed")
            << "uploadStatus"
            << "GET" << upload << 200 << uploadAnswer(R"("failed")") << uploadTarget << ""
            << "u1|failed||pending";
        // The number keeps its spelling as "2.0", which is not the text "2", so it does not count
        // as completed even though the values are equal.
        QTest::newRow("upload status 2.0")
            << "uploadStatus"
            << "GET" << upload << 200 << uploadAnswer("2.0") << uploadTarget << ""
            << "u1|2.0||pending";
        QTest::newRow("upload status not object")
            << "uploadStatus"
            << "GET" << upload << 200 << QByteArray(R"({"code":0,"data":2})") << uploadTarget << ""
            << "FormatException: Expected custom PPT upload status to be a JSON object.";

        // The answer is registered under the unescaped path, while the request lines below expect
        // the slash as %2F.
        const QString custom = QStringLiteral("/ppt/docmee/template/custom/c/1");
        QTest::newRow("rename sends the name unchanged")
            << "rename"
            << "PUT" << custom << 200 << QByteArray(R"({"code":0})")
            << "PUT /api/admin/ppt/docmee/template/custom/c%2F1"
            << QString::fromUtf8(R"({"name":" 我的模板 "})") << "done";
        // Even a call without a result has to read the envelope: code 1 under HTTP 200 becomes an
        // exception.
        QTest::newRow("rename refused")
            << "rename"
            << "PUT" << custom << 200 << QByteArray(R"({"code":1,"msg":"no"})")
            << "PUT /api/admin/ppt/docmee/template/custom/c%2F1"
            << QString::fromUtf8(R"({"name":" 我的模板 "})") << "ApiException: no";
        QTest::newRow("delete") << "delete"
                                << "DELETE" << custom << 200 << QByteArray(R"({"code":0})")
                                << "DELETE /api/admin/ppt/docmee/template/custom/c%2F1"
                                << ""
                                << "done";
        // The expected request line is blank because an empty id is refused while the path is
        // being built. Otherwise the DELETE would go to the parent path.
        QTest::newRow("delete empty id refused")
            << "delete empty"
            << "DELETE"
            << "/ppt/docmee/template/custom/" << 200 << QByteArray("{}") << ""
            << ""
            << "FormatException: Empty identifier in request path.";

        const QString download = QStringLiteral("/ppt/docmee/template/custom/c/1/download");
        // The answer is trimmed before it is resolved: " /files/t.pptx " loses its spaces and then
        // gets the origin in front.
        QTest::newRow("download resolves a server path")
            << "download"
            << "POST" << download << 200 << QByteArray(R"({"code":0,"data":" /files/t.pptx "})")
            << kDownload << ""
            << "[{origin}/files/t.pptx]";
        QTest::newRow("download keeps an absolute address")
            << "download"
            << "POST" << download << 200
            << QByteArray(R"({"code":0,"data":"https:\/\/cdn.example.test/t.pptx"})") << kDownload
            << ""
            << "[https://cdn.example.test/t.pptx]";
        // Blank text, like the null in the next row, yields an empty address and no exception.
        QTest::newRow("download blank")
            << "download"
            << "POST" << download << 200 << QByteArray(R"({"code":0,"data":"   "})") << kDownload
            << ""
            << "[]";
        QTest::newRow("download null") << "download"
                                       << "POST" << download << 200
                                       << QByteArray(R"({"code":0,"data":null})") << kDownload << ""
                                       << "[]";
        // ",43" is no valid port, so the text cannot become a URL. The result is empty and the raw
        // text is not handed on.
        QTest::newRow("download address that does not convert")
            << "download"
            << "POST" << download << 200
            << QByteArray(R"({"code":0,"data":"https:\/\/h:,43\/t.pptx"})") << kDownload << ""
            << "[]";
        // An empty body offers no message, so a general one with the status is used.
        QTest::newRow("download http 404")
            << "download"
            << "POST" << download << 404 << QByteArray("") << kDownload << ""
            << "ApiException (HTTP 404): Backend request failed (HTTP 404)";
    }
    // Only op is fetched here. QFETCH works in any function while a row is running, so helpers
    // that receive just the server can still read the other columns.
    void operations() {
        QFETCH(QString, op);
        LibraryFixture f;
        answerRow(f.server);
        PptApi api(f.client);
        // call() already yields text, so the formatter passes it through unchanged.
        checkExchange(f.server, outcomeOf(call(&api, op), [](QString s) { return s; }));
    }

    void uploadCustomTemplate_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("accepted")
            << QByteArray(R"({"code":0,"data":{"taskId":"u9","status":"PROCESSING"}})")
            << "u9|PROCESSING||pending";
        QTest::newRow("not object")
            << QByteArray(R"({"code":0,"data":"u9"})")
            << "FormatException: Expected custom PPT upload to be a JSON object.";
        // 413 is the envelope's code. The test answers with HTTP 200 in all its rows, hence no
        // HTTP number in the outcome.
        QTest::newRow("refused") << QByteArray(R"({"code":413,"msg":"too large"})")
                                 << "ApiException: too large";
    }
    void uploadCustomTemplate() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, outcome);
        LibraryFixture f;
        answerApi(f.server, QStringLiteral("POST"),
                  QStringLiteral("/ppt/docmee/template/custom/upload"), 200, answer);
        PptApi api(f.client);
        // The length is explicit because the data contains a zero byte, where a plain C string
        // would end. The 19 covers 18 written bytes and the literal's closing zero.
        QByteArray bytes("PK\x03\x04 deck bytes \x00\xff", 19);
        // The lambda picks one of the two line() overloads, which the bare name could not do as an
        // argument.
        const QString got =
            outcomeOf(api.uploadCustomTemplate(bytes, QStringLiteral("我的 模板.pptx")),
                      [](const PptTemplateUploadStatusDto& s) { return line(s); });
        QCOMPARE(got, outcome);
        // Exactly one request means that lastRequest() below is the upload itself.
        QCOMPARE(f.server.requestCount(), 1);
        const auto r = f.server.lastRequest();
        QCOMPARE(requestLine(r),
                 QStringLiteral("POST /api/admin/ppt/docmee/template/custom/upload"));
        // Only the start is compared, since a boundary parameter follows the media type.
        QVERIFY(qs(r.header("content-type")).startsWith(QStringLiteral("multipart/form-data")));
        QCOMPARE(QByteArray::fromStdString(r.body), bytes);
        QCOMPARE(qs(r.header("authorization")), QStringLiteral("Bearer test-token"));
    }

    // Follows the same two address rules as the download rows, but through a plain call that has
    // no task to wait for.
    void resolveMediaUrl() {
        LibraryFixture f;
        PptApi api(f.client);
        QCOMPARE(api.resolveMediaUrl(QStringLiteral(" /img/t.png ")),
                 f.server.origin() + QStringLiteral("/img/t.png"));
        QCOMPARE(api.resolveMediaUrl(QStringLiteral("https://cdn.example.test/t.png")),
                 QStringLiteral("https://cdn.example.test/t.png"));
        // Resolving an address is pure text work and must not reach the server.
        QCOMPARE(f.server.requestCount(), 0);
    }
};

// Runs with a QCoreApplication, so no display is needed. The include below brings in the moc
// output, which a Q_OBJECT class declared in a .cpp file requires.
QTEST_GUILESS_MAIN(TestPptApi)
#include "tst_pptapi.moc"
