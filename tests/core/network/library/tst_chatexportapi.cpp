/*
 * Checks the chat export calls against a fake backend, from the request that goes out to the
 * record or error that comes back. A table row names an operation, the answer to give, the
 * expected request and the expected outcome as text. The test slot installs that answer, runs the
 * operation through a coroutine that maps its name to an API call, and compares both sides.
 * Successes and exceptions are both reduced to text, so they fit in the same column. A fixture is
 * built anew for each row, so no requests or answers carry over.
 */
#include "LibraryFixture.h"
#include "core/json/Json.h"
#include "core/network/ChatExportApi.h"

#include <QTest>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// Flattens a record into one comparable text, with fields in a fixed order that the expected
// strings below rely on. Null and empty texts both print as nothing between the bars, so a row
// cannot tell them apart.
QString line(const ChatExportRecordDto& r) {
    return QStringList{r.id,
                       r.sessionName,
                       r.fileName,
                       r.fileUrl,
                       QString::number(r.fileSize),
                       r.status,
                       r.errorMessage,
                       QString::number(r.pinTime),
                       show(r.completedTime),
                       show(r.createTime)}
        .join(u'|');
}

// The op is taken by value so that the coroutine frame owns it across suspensions. The api is a
// plain pointer and must outlive the returned task.
QCoro::Task<QString> call(ChatExportApi* api, QString op) {
    if (op == u"page") {
        QStringList out;
        for (const auto& r : co_await api->page()) out << line(r);
        co_return joined(out);
    }
    if (op == u"create") {
        co_await api->create(QStringLiteral("s/1"), QStringLiteral("docx"));
        co_return QStringLiteral("created");
    }
    if (op == u"create empty") {
        co_await api->create(QString(), QStringLiteral("md"));
        co_return QStringLiteral("created");
    }
    if (op == u"detail") co_return line(co_await api->detail(QStringLiteral("7")));
    if (op == u"detail dot") co_return line(co_await api->detail(QStringLiteral(".")));
    if (op == u"delete") {
        // Mixes ids that are whole numbers, one of them negative, with one that is not, to show
        // that the JSON type is chosen per id.
        const QStringList ids{QStringLiteral("17"), QStringLiteral("a-9"), QStringLiteral("-3")};
        co_await api->remove(ids);
        co_return QStringLiteral("done");
    }
    if (op == u"pin") {
        co_await api->setPinned(QStringLiteral("e 1"), true);
        co_return QStringLiteral("done");
    }
    if (op == u"unpin") {
        co_await api->setPinned(QStringLiteral("e/1"), false);
        co_return QStringLiteral("done");
    }
    if (op == u"retry") co_return line(co_await api->retry(QStringLiteral("9")));
    // No row expects this text, so a mistyped operation name shows up as a failed comparison
    // instead of passing unnoticed.
    co_return QStringLiteral("unknown op");
}

// Two records surround four list entries that are not objects and must be dropped. The first
// record is well formed, though its fileSize is a number held as text; the second has a wrong type
// or unreadable value in most of its fields.
const char* kPage = R"({"code":0,"data":{"records":[
    {"id":12,"sessionName":"周报","fileName":"a.docx","fileUrl":"/files/a.docx","fileSize":"2048",
     "status":"COMPLETED","errorMessage":null,"pinTime":1714000000000,
     "completedTime":"2024-05-01 10:20:30","createTime":"2024-05-01T10:20:30Z"},
    5, "x", [1], null,
    {"id":"e-2","sessionName":7,"fileName":true,"fileUrl":{"a":1},"fileSize":20.0,"status":"failed",
     "errorMessage":"boom","pinTime":"x","completedTime":"not a date","createTime":12}]}})";
// Text fields accept other types: 7 becomes "7", true becomes "true" and an object becomes its
// JSON. Integer fields accept the text 2048, but 20.0 and "x" fall back to 0. A time without a
// zone is read as local, one ending in Z stays UTC, and unreadable times become none.
const QString kPageLine = QStringLiteral(
    "12|周报|a.docx|/files/a.docx|2048|COMPLETED||1714000000000|local 2024-05-01T10:20:30.000|"
    "2024-05-01T10:20:30.000Z; "
    "e-2|7|true|{\"a\":1}|0|failed|boom|0|<none>|<none>");
const QString kPageTarget = QStringLiteral("GET /api/admin/aiChatExport/page?current=1&size=100");
// 1.5E3 equals 1500 but is a double in JSON, so the retry row below expects a fileSize of 0.
const char* kRecord = R"({"code":0,"data":{"id":9,"status":"PROCESSING","fileSize":1.5E3}})";

}  // namespace

class TestChatExportApi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void operations_data() {
        addExchangeColumns();
        const QString page = QStringLiteral("/aiChatExport/page");
        QTest::newRow("page") << "page"
                              << "GET" << page << 200 << QByteArray(kPage) << kPageTarget << ""
                              << kPageLine;
        // Missing, null or non-array records, as in this row and the next two, give an empty list
        // rather than an error.
        QTest::newRow("page records missing")
            << "page"
            << "GET" << page << 200 << QByteArray(R"({"code":0,"data":{"total":0}})") << kPageTarget
            << ""
            << "";
        QTest::newRow("page records null")
            << "page"
            << "GET" << page << 200 << QByteArray(R"({"code":0,"data":{"records":null}})")
            << kPageTarget << ""
            << "";
        QTest::newRow("page records object")
            << "page"
            << "GET" << page << 200 << QByteArray(R"({"code":0,"data":{"records":{"id":1}}})")
            << kPageTarget << ""
            << "";
        // Leniency stops at the data itself: when that is not an object, the call fails instead of
        // returning an empty list.
        QTest::newRow("page not object")
            << "page"
            << "GET" << page << 200 << QByteArray(R"({"code":0,"data":[]})") << kPageTarget << ""
            << "FormatException: Expected chat export page to be a JSON object.";
        // The HTTP status is 200 here, so the failure is recognised from the non-zero code in the
        // envelope, and its msg becomes the error text.
        QTest::newRow("page envelope failure")
            << "page"
            << "GET" << page << 200 << QByteArray(R"({"code":500,"msg":"boom"})") << kPageTarget
            << ""
            << "ApiException: boom";
        QTest::newRow("page envelope failure without msg")
            << "page"
            << "GET" << page << 200 << QByteArray(R"({"code":1,"ok":false})") << kPageTarget << ""
            << "ApiException: Backend request failed";
        // With a failing HTTP status the text is taken from the body's message field and the
        // status is kept in the exception.
        QTest::newRow("page http 502")
            << "page"
            << "GET" << page << 502 << QByteArray(R"({"message":"bad gateway"})") << kPageTarget
            << ""
            << "ApiException (HTTP 502): bad gateway";

        // The fake's route holds the id in decoded form, while the target shows it as sent. The
        // slash in s/1 must travel as %2F, or the id would split into two path segments.
        const QString create = QStringLiteral("/aiChatExport/create/s/1");
        const QString createTarget = QStringLiteral("POST /api/admin/aiChatExport/create/s%2F1");
        QTest::newRow("create") << "create"
                                << "POST" << create << 200
                                << QByteArray(R"({"code":0,"data":{"id":3}})") << createTarget
                                << R"({"format":"docx"})"
                                << "created";
        // Although call() ignores the created record, an answer whose data is not an object still
        // counts as a failure.
        QTest::newRow("create data not object")
            << "create"
            << "POST" << create << 200 << QByteArray(R"({"code":0,"data":"3"})") << createTarget
            << R"({"format":"docx"})"
            << "FormatException: Expected chat export create to be a JSON object.";
        // The empty expected target means that no request goes out: the id is refused while the
        // path is being built, so the prepared 200 answer is never used.
        QTest::newRow("create empty id refused")
            << "create empty"
            << "POST"
            << "/aiChatExport/create/" << 200 << QByteArray("{}") << ""
            << ""
            << "FormatException: Empty identifier in request path.";

        // The escaped slashes in the answer are ordinary JSON and decode to plain ones. Fields
        // absent from the record come out as empty text, 0 or no time.
        QTest::newRow("detail") << "detail"
                                << "GET"
                                << "/aiChatExport/7" << 200
                                << QByteArray(
                                       R"({"code":0,"data":{"id":7,"fileUrl":"https:\/\/x/y"}})")
                                << "GET /api/admin/aiChatExport/7"
                                << ""
                                << "7|||https://x/y|0|||0|<none>|<none>";
        QTest::newRow("detail not object")
            << "detail"
            << "GET"
            << "/aiChatExport/7" << 200 << QByteArray(R"({"code":0})")
            << "GET /api/admin/aiChatExport/7"
            << ""
            << "FormatException: Expected chat export detail to be a JSON object.";
        // A lone dot is a special path segment that URL normalisation removes, which would turn
        // the request into one for a different path.
        QTest::newRow("detail dot refused")
            << "detail dot"
            << "GET"
            << "/aiChatExport/." << 200 << QByteArray("{}") << ""
            << ""
            << "FormatException: Invalid identifier in request path: .";

        QTest::newRow("delete sends integer ids as numbers")
            << "delete"
            << "POST"
            << "/aiChatExport/delete" << 200 << QByteArray(R"({"code":0})")
            << "POST /api/admin/aiChatExport/delete"
            << R"({"ids":[17,"a-9",-3]})"
            << "done";
        // The operation returns nothing, yet the envelope is still examined, so a refusal with
        // HTTP 200 surfaces as an exception.
        QTest::newRow("delete refused")
            << "delete"
            << "POST"
            << "/aiChatExport/delete" << 200 << QByteArray(R"({"code":403,"msg":"denied"})")
            << "POST /api/admin/aiChatExport/delete"
            << R"({"ids":[17,"a-9",-3]})"
            << "ApiException: denied";

        // The state change uses GET with no body, unlike the folder calls, which pin with PUT. The
        // space in the id becomes %20 in the path.
        QTest::newRow("pin is a GET")
            << "pin"
            << "GET"
            << "/aiChatExport/e 1/pin" << 200 << QByteArray(R"({"code":0})")
            << "GET /api/admin/aiChatExport/e%201/pin"
            << ""
            << "done";
        QTest::newRow("unpin") << "unpin"
                               << "GET"
                               << "/aiChatExport/e/1/unpin" << 200
                               << QByteArray(R"({"code":0,"data":null})")
                               << "GET /api/admin/aiChatExport/e%2F1/unpin"
                               << ""
                               << "done";
        // An empty body offers no message, so the fallback text names the status, which then
        // appears twice in the outcome.
        QTest::newRow("unpin http 404")
            << "unpin"
            << "GET"
            << "/aiChatExport/e/1/unpin" << 404 << QByteArray("")
            << "GET /api/admin/aiChatExport/e%2F1/unpin"
            << ""
            << "ApiException (HTTP 404): Backend request failed (HTTP 404)";

        QTest::newRow("retry posts no body")
            << "retry"
            << "POST"
            << "/aiChatExport/9/retry" << 200 << QByteArray(kRecord)
            << "POST /api/admin/aiChatExport/9/retry"
            << ""
            << "9||||0|PROCESSING||0|<none>|<none>";
        QTest::newRow("retry not object")
            << "retry"
            << "POST"
            << "/aiChatExport/9/retry" << 200 << QByteArray(R"({"code":0,"data":[]})")
            << "POST /api/admin/aiChatExport/9/retry"
            << ""
            << "FormatException: Expected chat export retry to be a JSON object.";
    }
    void operations() {
        QFETCH(QString, op);
        LibraryFixture f;
        // The answer has to be in place before the call starts, since the request is sent while
        // the outcome is being awaited.
        answerRow(f.server);
        ChatExportApi api(f.client);
        checkExchange(f.server, outcomeOf(call(&api, op), [](QString s) { return s; }));
    }
};

QTEST_GUILESS_MAIN(TestChatExportApi)
#include "tst_chatexportapi.moc"
