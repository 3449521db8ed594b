/*
 * Checks the exact traffic and results of the material calls against a canned backend. Each table
 * row holds an operation name, the reply to serve, the request expected on the wire and the
 * expected outcome as text. The name selects a branch in the coroutine, which makes one API call
 * with fixed arguments and turns its result into a string. Failures also end up as strings, so a
 * row states a success and an exception in the same column.
 */
#include "LibraryFixture.h"
#include "core/json/Json.h"
#include "core/network/MaterialApi.h"

#include <QTest>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// Rows compare this text exactly, so key order and number spelling matter: 0.65 in the reply has
// to come out as 0.65 again.
QString encoded(const boost::json::object& o) { return QString::fromStdString(json::encode(o)); }

// The op is taken by value because a coroutine copies its parameters into its frame, where they
// survive suspension. The api is only a pointer, so the caller must keep the object alive until
// the task ends. A name without a branch yields "unknown op", which no row expects, so a typo
// fails the row.
QCoro::Task<QString> call(MaterialApi* api, QString op) {
    if (op == u"page") co_return encoded(co_await api->page());
    if (op == u"page image") co_return encoded(co_await api->page(QStringLiteral("IMAGE")));
    if (op == u"page all 100") co_return encoded(co_await api->page(std::nullopt, 100));
    if (op == u"delete") {
        // Covers three kinds of id: a plain number, text that is no number, and the largest signed
        // 64-bit value. The expected body is [5,"local-2",9223372036854775807], so numeric text
        // goes out unquoted and the big id must not pass through a double, which would round it up
        // to 9223372036854775808.
        const QStringList ids{QStringLiteral("5"), QStringLiteral("local-2"),
                              QStringLiteral("9223372036854775807")};
        co_await api->remove(ids);
        co_return QStringLiteral("done");
    }
    // The blank and the ampersand force escaping: the query must carry t+1%26x, since a raw &
    // would start a second parameter.
    if (op == u"image status")
        co_return encoded(co_await api->imageStatus(QStringLiteral("t 1&x")));
    if (op == u"video status") co_return encoded(co_await api->videoStatus(QStringLiteral("v-1")));
    co_return QStringLiteral("unknown op");
}

}  // namespace

class TestMaterialApi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Values are streamed in column order: op, method, path, status, reply body, expected request
    // line, expected request body, expected outcome. An empty request body column goes with the
    // calls that send none.
    void operations_data() {
        addExchangeColumns();
        const QString page = QStringLiteral("/aiMaterialLog/page");
        const QByteArray pageAnswer(
            R"({"code":0,"data":{"records":[{"id":1,"x":0.65}],"total":1}})");
        // Just the content of "data": the caller gets the payload without the surrounding code
        // envelope.
        const QString pageData = QStringLiteral(R"({"records":[{"id":1,"x":0.65}],"total":1})");
        QTest::newRow("page defaults")
            << "page"
            << "GET" << page << 200 << pageAnswer
            << "GET /api/admin/aiMaterialLog/page?excludeFolder=true&current=1&size=20"
            << "" << pageData;
        QTest::newRow("page of a type")
            << "page image"
            << "GET" << page << 200 << pageAnswer
            << "GET "
               "/api/admin/aiMaterialLog/"
               "page?materialType=IMAGE&excludeFolder=true&current=1&size=20"
            << "" << pageData;
        QTest::newRow("page of every type, 100")
            << "page all 100"
            << "GET" << page << 200 << pageAnswer
            << "GET /api/admin/aiMaterialLog/page?excludeFolder=true&current=1&size=100"
            << "" << pageData;
        QTest::newRow("page not object")
            << "page"
            << "GET" << page << 200 << QByteArray(R"({"code":0,"data":[]})")
            << "GET /api/admin/aiMaterialLog/page?excludeFolder=true&current=1&size=20"
            << ""
            << "FormatException: Expected material page to be a JSON object.";
        // The HTTP status is 200 here, so the failure shows only in the envelope's code, and the
        // outcome carries no HTTP number.
        QTest::newRow("page envelope failure")
            << "page"
            << "GET" << page << 200 << QByteArray(R"({"code":500,"msg":"boom"})")
            << "GET /api/admin/aiMaterialLog/page?excludeFolder=true&current=1&size=20"
            << ""
            << "ApiException: boom";

        QTest::newRow("delete sends the bare array")
            << "delete"
            << "DELETE"
            << "/aiMaterialLog" << 200 << QByteArray(R"({"code":0})")
            << "DELETE /api/admin/aiMaterialLog"
            << R"([5,"local-2",9223372036854775807])"
            << "done";
        QTest::newRow("delete refused")
            << "delete"
            << "DELETE"
            << "/aiMaterialLog" << 200 << QByteArray(R"({"code":1,"msg":"no"})")
            << "DELETE /api/admin/aiMaterialLog"
            << R"([5,"local-2",9223372036854775807])"
            << "ApiException: no";
        // With an empty reply there is no msg to quote, so the text falls back to a generic
        // sentence holding the status.
        QTest::newRow("delete http 500")
            << "delete"
            << "DELETE"
            << "/aiMaterialLog" << 500 << QByteArray("") << "DELETE /api/admin/aiMaterialLog"
            << R"([5,"local-2",9223372036854775807])"
            << "ApiException (HTTP 500): Backend request failed (HTTP 500)";

        const QString image = QStringLiteral("/aiMaterialLog/image/status");
        QTest::newRow("image status")
            << "image status"
            << "GET" << image << 200 << QByteArray(R"({"code":0,"data":{"status":"RUNNING"}})")
            << "GET /api/admin/aiMaterialLog/image/status?taskId=t+1%26x"
            << ""
            << R"({"status":"RUNNING"})";
        QTest::newRow("image status not object")
            << "image status"
            << "GET" << image << 200 << QByteArray(R"({"code":0,"data":"done"})")
            << "GET /api/admin/aiMaterialLog/image/status?taskId=t+1%26x"
            << ""
            << "FormatException: Expected image status to be a JSON object.";
        const QString video = QStringLiteral("/aiMaterialLog/video/status");
        QTest::newRow("video status")
            << "video status"
            << "GET" << video << 200 << QByteArray(R"({"code":0,"data":{"status":2}})")
            << "GET /api/admin/aiMaterialLog/video/status?taskId=v-1"
            << ""
            << R"({"status":2})";
        // A null payload is refused like any other non-object instead of turning into an empty
        // status.
        QTest::newRow("video status not object")
            << "video status"
            << "GET" << video << 200 << QByteArray(R"({"code":0,"data":null})")
            << "GET /api/admin/aiMaterialLog/video/status?taskId=v-1"
            << ""
            << "FormatException: Expected video status to be a JSON object.";
        // The error body has no code, yet its msg still replaces the generic text.
        QTest::newRow("video status http 404")
            << "video status"
            << "GET" << video << 404 << QByteArray(R"({"msg":"gone"})")
            << "GET /api/admin/aiMaterialLog/video/status?taskId=v-1"
            << ""
            << "ApiException (HTTP 404): gone";
    }
    // Qt Test runs this once per row, and each run builds its own fixture. The reply is set up
    // before the call starts, and the fixture is declared before the API object so that it is
    // destroyed after it. The lambda passes the text through because call() already returns a
    // string.
    void operations() {
        QFETCH(QString, op);
        LibraryFixture f;
        answerRow(f.server);
        MaterialApi api(f.client);
        checkExchange(f.server, outcomeOf(call(&api, op), [](QString s) { return s; }));
    }
};

// No GUI is needed, so a core application supplies the event loop. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMaterialApi)
#include "tst_materialapi.moc"
