/*
 * Runs SessionApi calls against a fake server and checks both the request that goes out and the
 * outcome that comes back. A row gives an op word, the server's answer, the expected request and
 * the expected outcome text. operations prepares the server from the row and starts call, which
 * picks the API method by the op word and turns its result into text. Calls that return nothing
 * yield "done", and failures appear as text that begins with the exception name, so success and
 * error rows share one column.
 */
#include "core/json/Json.h"
#include "core/network/SessionApi.h"
#include "support/ExchangeTable.h"
#include "support/FakeEndpoints.h"

#include <QTest>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// Entries are parted by "; " and the fields inside an entry by a bar, so a dropped entry and an
// empty field look different.
QString join(const QStringList& parts) { return parts.join(QStringLiteral("; ")); }

// op is taken by value because a coroutine keeps its own copy of such parameters while it is
// suspended. api is a plain pointer, so the caller must keep the service alive until the task is
// done. An unknown op sends no request and yields an empty text.
QCoro::Task<QString> call(SessionApi* api, QString op) {
    QStringList out;
    if (op == u"page") {
        // page and history hand back the JSON object itself, which is encoded here; list and
        // records convert the entries to typed values.
        co_return QString::fromStdString(json::encode(co_await api->page()));
    } else if (op == u"list") {
        const auto sessions = co_await api->list();
        for (const auto& s : sessions) {
            out << QStringList{s.id,
                               s.conversationId,
                               s.assistantType,
                               s.title,
                               QString::number(s.pinTime),
                               QString::number(s.sortOrder),
                               show(s.updatedAt)}
                       .join(u'|');
        }
    } else if (op == u"history") {
        // The slash in the id shows that the query value is escaped: it is sent as c%2F1.
        co_return QString::fromStdString(
            json::encode(co_await api->history(QStringLiteral("c/1"))));
    } else if (op == u"records") {
        const auto records = co_await api->records(QStringLiteral("c/1"));
        for (const auto& r : records) {
            out << r.recordId + u'|' + r.questionText + u'|' + r.answerText;
        }
    } else if (op == u"attachments") {
        // The blank in the id is sent as a plus sign, the form used in a query.
        const auto attachments = co_await api->attachments(QStringLiteral("c 1"));
        for (const auto& a : attachments) {
            out << a.id + u'|' + a.url + u'|' +
                       (a.isImage() ? QStringLiteral("image") : QStringLiteral("file"));
        }
    } else if (op == u"rename") {
        // The outer blanks are there on purpose: both texts must reach the server untrimmed.
        co_await api->rename(QStringLiteral(" c1 "), QStringLiteral(" New title "));
        co_return QStringLiteral("done");
    } else if (op == u"renameById") {
        co_await api->renameById(QStringLiteral("42"), QStringLiteral(" 我的 会话 "));
        co_return QStringLiteral("done");
    } else if (op == u"pin") {
        // The id has a slash so that the rows can tell one escaped path segment from two.
        co_await api->setPinned(QStringLiteral("a/b"), true);
        co_return QStringLiteral("done");
    } else if (op == u"unpin") {
        co_await api->setPinned(QStringLiteral("a/b"), false);
        co_return QStringLiteral("done");
    } else if (op == u"sort") {
        // One id is a whole number and the other isn't, so a single request shows both ways of
        // writing them.
        co_await api->sort(QStringLiteral("42"), QStringLiteral("x-7"), QStringLiteral("after"));
        co_return QStringLiteral("done");
    } else if (op == u"sort numbers") {
        // The first id is the smallest signed 64-bit value. The second is one above the largest,
        // so it can't be sent as such a number.
        co_await api->sort(QStringLiteral("-9223372036854775808"),
                           QStringLiteral("9223372036854775808"), QStringLiteral("before"));
        co_return QStringLiteral("done");
    } else if (op == u"deleteSession") {
        // Unescaped, the question mark would start a query and the hash a fragment, and the path
        // would end at "c".
        co_await api->deleteSession(QStringLiteral("c?1#x"));
        co_return QStringLiteral("done");
    } else if (op == u"deleteSession dots") {
        // Dots aren't changed by percent-encoding, so ".." would still mean one level up in the
        // path. The id has to be refused instead.
        co_await api->deleteSession(QStringLiteral(".."));
        co_return QStringLiteral("done");
    } else if (op == u"deleteRecord") {
        co_await api->deleteRecord(QStringLiteral("r1"));
        co_return QStringLiteral("done");
    } else if (op == u"deleteRecord empty") {
        // An empty id would leave a path that ends in "/record/" and names no record.
        co_await api->deleteRecord(QString());
        co_return QStringLiteral("done");
    }
    co_return join(out);
}

// Six entries, of which list keeps two. 5 and "x" aren't objects, 43 has an empty conversationId
// and 44 has none. The last entry has its id as text and its conversationId as a number above
// 2^53, which must keep its digits.
const char* kSessionPage = R"({"code":0,"data":{"total":4,"records":[
    {"id":42,"conversationId":"c-1","assistantType":"ceo","customName":"","sessionName":" Plan ",
     "pinTime":"1714000000000","sortOrder":2,"updateTime":"2024-05-01T10:20:30Z"},
    5, "x",
    {"id":43,"conversationId":"","sessionName":"dropped"},
    {"id":44,"sessionName":"no id"},
    {"id":"s-45","conversationId":9007199254740993,"sortOrder":"7"}]}})";
// The array entry is skipped, and a null answer becomes an empty text, so the second record ends
// in a bare bar.
const char* kHistoryPage = R"({"code":0,"data":{"records":[
    {"recordId":1,"questionText":"Q1","answerText":"A1"}, [1],
    {"recordId":"2","questionText":"Q2","answerText":null}]}})";
// The null entry is skipped. Unlike a conversation, an entry with nothing but an id is kept, and
// it comes out as "3||file".
const char* kAttachmentPage = R"({"code":0,"data":{"records":[
    {"id":1,"attachmentType":"IMAGE/PNG","localUrl":"","originalUrl":"/files/a.png"}, null,
    {"id":2,"attachmentType":"file","localUrl":"https:\/\/cdn.example.test/b.pdf"},{"id":3}]}})";

// Both page and list expect this target. The order of the query parameters is part of the expected
// text.
const QString kSessionTarget = QStringLiteral(
    "GET "
    "/api/admin/front/aiAgent/session/"
    "page?businessCategory=ORVS&excludeFolder=true&current=1&size=100");
const QString kHistoryTarget = QStringLiteral(
    "GET /api/admin/front/aiAgent/session/history?conversationId=c%2F1&current=1&size=200");
const QString kAttachmentTarget = QStringLiteral(
    "GET /api/admin/front/aiAgent/attachment/all/page?conversationId=c+1&current=1&size=200");

}  // namespace

class TestSessionApi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void operations_data() {
        // The rows must follow the shared column order: op, method, path, status, answer body,
        // expected target, expected request body, outcome.
        addExchangeColumns();

        // Answer paths leave out the /api/admin prefix, while the expected targets carry it.
        const QString page = QStringLiteral("/front/aiAgent/session/page");
        QTest::newRow("page") << "page"
                              << "GET" << page << 200
                              << QByteArray(R"({"code":0,"data":{"records":[],"total":0}})")
                              << kSessionTarget << ""
                              << R"({"records":[],"total":0})";
        // The empty customName gives way to " Plan ", which is trimmed, and the text "7" is read
        // as a sort order. The second entry has no name at all and gets the fixed title.
        QTest::newRow("list keeps conversations with an id")
            << "list"
            << "GET" << page << 200 << QByteArray(kSessionPage) << kSessionTarget << ""
            << "42|c-1|ceo|Plan|1714000000000|2|2024-05-01T10:20:30.000Z; "
               "s-45|9007199254740993||新会话|0|7|<none>";
        // Missing records mean an empty list, and so does null in the next row. Any other value
        // that isn't an array is an error, as the text row after them shows.
        QTest::newRow("list without records")
            << "list"
            << "GET" << page << 200 << QByteArray(R"({"code":0,"data":{"total":0}})")
            << kSessionTarget << ""
            << "";
        QTest::newRow("list with null records")
            << "list"
            << "GET" << page << 200 << QByteArray(R"({"code":0,"data":{"records":null}})")
            << kSessionTarget << ""
            << "";
        QTest::newRow("list with text records")
            << "list"
            << "GET" << page << 200 << QByteArray(R"({"code":0,"data":{"records":"none"}})")
            << kSessionTarget << ""
            << "FormatException: Expected session page records to be a JSON array.";
        QTest::newRow("list page not object")
            << "list"
            << "GET" << page << 200 << QByteArray(R"({"code":0,"data":[]})") << kSessionTarget << ""
            << "FormatException: Expected session page to be a JSON object.";
        // The HTTP status is 200, but a code other than 0 in the answer makes the call fail with
        // the text from msg.
        QTest::newRow("list envelope failure")
            << "list"
            << "GET" << page << 200 << QByteArray(R"({"code":500,"msg":"boom"})") << kSessionTarget
            << ""
            << "ApiException: boom";
        // Here the HTTP status itself reports the failure. The outcome names it and takes its text
        // from the body's message field.
        QTest::newRow("list http 503")
            << "list"
            << "GET" << page << 503 << QByteArray(R"({"message":"maintenance"})") << kSessionTarget
            << ""
            << "ApiException (HTTP 503): maintenance";

        const QString history = QStringLiteral("/front/aiAgent/session/history");
        QTest::newRow("history") << "history"
                                 << "GET" << history << 200
                                 << QByteArray(R"({"code":0,"data":{"current":1}})")
                                 << kHistoryTarget << ""
                                 << R"({"current":1})";
        QTest::newRow("history not object")
            << "history"
            << "GET" << history << 200 << QByteArray(R"({"code":0,"data":"x"})") << kHistoryTarget
            << ""
            << "FormatException: Expected session history to be a JSON object.";
        QTest::newRow("records") << "records"
                                 << "GET" << history << 200 << QByteArray(kHistoryPage)
                                 << kHistoryTarget << ""
                                 << "1|Q1|A1; 2|Q2|";
        // As with list, an absent records field gives an empty list and so an empty outcome.
        QTest::newRow("records absent")
            << "records"
            << "GET" << history << 200 << QByteArray(R"({"code":0,"data":{}})") << kHistoryTarget
            << ""
            << "";
        QTest::newRow("records not list")
            << "records"
            << "GET" << history << 200 << QByteArray(R"({"code":0,"data":{"records":{}}})")
            << kHistoryTarget << ""
            << "FormatException: Expected session history records to be a JSON array.";

        const QString attachments = QStringLiteral("/front/aiAgent/attachment/all/page");
        // {origin} marks the place of the server's address, since "/files/a.png" resolves against
        // the host that answers. The full address of the second entry stays as it is.
        QTest::newRow("attachments")
            << "attachments"
            << "GET" << attachments << 200 << QByteArray(kAttachmentPage) << kAttachmentTarget << ""
            << "1|{origin}/files/a.png|image; "
               "2|https://cdn.example.test/b.pdf|file; 3||file";
        // The body is a bare null without code or data. It is reported as a page of the wrong
        // kind, not read as an empty list.
        QTest::newRow("attachments not object")
            << "attachments"
            << "GET" << attachments << 200 << QByteArray("null") << kAttachmentTarget << ""
            << "FormatException: Expected session attachment page to be a JSON object.";
        QTest::newRow("attachments records text")
            << "attachments"
            << "GET" << attachments << 200 << QByteArray(R"({"code":0,"data":{"records":"x"}})")
            << kAttachmentTarget << ""
            << "FormatException: Expected session attachment page records to be a JSON array.";

        QTest::newRow("rename sends texts unchanged")
            << "rename"
            << "PUT"
            << "/front/aiAgent/session/update" << 200 << QByteArray(R"({"code":0})")
            << "PUT /api/admin/front/aiAgent/session/update"
            << R"({"conversationId":" c1 ","sessionName":" New title "})"
            << "done";
        // The request is the same as in the row above; only the answer differs. The server's
        // message must come through with its Chinese text intact.
        QTest::newRow("rename refused")
            << "rename"
            << "PUT"
            << "/front/aiAgent/session/update" << 200
            << QByteArray(R"({"code":1,"msg":"名称重复"})")
            << "PUT /api/admin/front/aiAgent/session/update"
            << R"({"conversationId":" c1 ","sessionName":" New title "})"
            << QString::fromUtf8("ApiException: 名称重复");
        // The new name travels in the query and the body stays empty. Blanks become plus signs,
        // including the outer ones, and the Chinese letters are sent as percent-encoded UTF-8.
        QTest::newRow("rename by id")
            << "renameById"
            << "PUT"
            << "/session/user/42/name" << 200 << QByteArray(R"({"code":0})")
            << "PUT "
               "/api/admin/session/user/42/name?customName=+%E6%88%91%E7%9A%84+%E4%BC%9A%E8%AF%9D+"
            << ""
            << "done";
        // The answer path is written with a plain slash, while the target shows what is sent:
        // a%2Fb, one segment.
        QTest::newRow("pin keeps a slash in its segment")
            << "pin"
            << "PUT"
            << "/session/user/a/b/pin" << 200 << QByteArray(R"({"code":0})")
            << "PUT /api/admin/session/user/a%2Fb/pin"
            << ""
            << "done";
        QTest::newRow("unpin") << "unpin"
                               << "PUT"
                               << "/session/user/a/b/unpin" << 200 << QByteArray(R"({"code":0})")
                               << "PUT /api/admin/session/user/a%2Fb/unpin"
                               << ""
                               << "done";
        // With an empty body there is no message to quote, so a general text with the status is
        // used.
        QTest::newRow("unpin http 404")
            << "unpin"
            << "PUT"
            << "/session/user/a/b/unpin" << 404 << QByteArray("")
            << "PUT /api/admin/session/user/a%2Fb/unpin"
            << ""
            << "ApiException (HTTP 404): Backend request failed (HTTP 404)";
        // "42" is sent as a JSON number and "x-7" stays a text.
        QTest::newRow("sort sends integer ids as numbers")
            << "sort"
            << "POST"
            << "/session/user/sort" << 200 << QByteArray(R"({"code":0})")
            << "POST /api/admin/session/user/sort"
            << R"({"currentId":42,"targetId":"x-7","position":"after"})"
            << "done";
        // Both edges of the range: the smallest value goes out as a number, and the one just above
        // the largest goes out as text, so no digit is lost.
        QTest::newRow("sort 64-bit limits")
            << "sort numbers"
            << "POST"
            << "/session/user/sort" << 200 << QByteArray(R"({"code":0})")
            << "POST /api/admin/session/user/sort"
            << R"({"currentId":-9223372036854775808,"targetId":"9223372036854775808","position":"before"})"
            << "done";
        QTest::newRow("delete session")
            << "deleteSession"
            << "DELETE"
            << "/front/aiAgent/session/c?1#x" << 200 << QByteArray(R"({"code":0})")
            << "DELETE /api/admin/front/aiAgent/session/c%3F1%23x"
            << ""
            << "done";
        // An empty target means that no request is expected. The server still has an answer ready,
        // so the failure must come from the check on the id.
        QTest::newRow("delete session dot dot refused")
            << "deleteSession dots"
            << "DELETE"
            << "/front/aiAgent/session/.." << 200 << QByteArray(R"({"code":0})") << ""
            << ""
            << "FormatException: Invalid identifier in request path: ..";
        QTest::newRow("delete record")
            << "deleteRecord"
            << "DELETE"
            << "/front/aiAgent/record/r1" << 200 << QByteArray(R"({"code":0})")
            << "DELETE /api/admin/front/aiAgent/record/r1"
            << ""
            << "done";
        // The code may also arrive as text: "403" counts as a failure although the HTTP status is
        // 200.
        QTest::newRow("delete record refused")
            << "deleteRecord"
            << "DELETE"
            << "/front/aiAgent/record/r1" << 200 << QByteArray(R"({"code":"403","msg":"no"})")
            << "DELETE /api/admin/front/aiAgent/record/r1"
            << ""
            << "ApiException: no";
        // Refused before sending, like the dots above, but with a message of its own because there
        // is no id to show.
        QTest::newRow("delete record empty id refused")
            << "deleteRecord empty"
            << "DELETE"
            << "/front/aiAgent/record/" << 200 << QByteArray(R"({"code":0})") << ""
            << ""
            << "FormatException: Empty identifier in request path.";
    }
    void operations() {
        QFETCH(QString, op);
        // Each row gets its own fixture, so no request or sign-in carries over from the row
        // before.
        ServicesFixture f;
        f.signIn();
        // The answer must be in place before the call starts, because the request goes out while
        // outcomeOf runs the task.
        answerRow(f.server);
        // call already returns text, so the function given to outcomeOf passes it on unchanged.
        checkExchange(f.server,
                      outcomeOf(call(&f.services.sessions(), op), [](QString s) { return s; }));
    }
};

// The event loop of a QCoreApplication is enough for the network calls, so no display is needed.
QTEST_GUILESS_MAIN(TestSessionApi)
#include "tst_sessionapi.moc"
