/*
 * Checks the folder calls and the session calls tied to folders against a fake backend. Table rows
 * pair an operation with a prepared answer, the expected request and an outcome text; the slot
 * installs the answer, runs the operation through a coroutine and compares. Folder trees are
 * written as nested text, so a whole hierarchy fits in one expected string. A last slot skips the
 * text form and compares the parsed records directly with records built by hand, which also
 * exercises their equality operator.
 */
#include "LibraryFixture.h"
#include "core/json/Json.h"
#include "core/network/FolderApi.h"

#include <QTest>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// "id:name:parent:pin:sort[children]"
QString tree(const ConversationFolderDto& f) {
    // A missing parent or id leaves its place empty, so the number of colons stays the same. A
    // root folder, for example, prints as 8:Plans::0:0.
    QString out = QStringList{f.id, f.folderName, f.parentId, QString::number(f.pinTime),
                              QString::number(f.sortOrder)}
                      .join(u':');
    // A leaf gets no brackets at all. Children are written by the same function, so the nesting of
    // brackets follows the depth of the tree.
    if (!f.children.isEmpty()) {
        QStringList kids;
        for (const auto& c : f.children) kids << tree(c);
        out += u'[' + kids.join(u',') + u']';
    }
    return out;
}

// Turns an operation name into one API call with fixed arguments and gives its result as text. The
// pointer must stay valid until the task has finished, while op is a copy held by the coroutine.
QCoro::Task<QString> call(FolderApi* api, QString op) {
    if (op == u"list") {
        QStringList out;
        for (const auto& f : co_await api->list()) out << tree(f);
        co_return joined(out);
    }
    // The outer spaces are there to be trimmed by the call; the create row expects Plans alone in
    // the query.
    if (op == u"create") co_return tree(co_await api->create(QStringLiteral("  Plans  ")));
    if (op == u"create child") {
        co_return tree(co_await api->create(QStringLiteral("子 项目"), QStringLiteral("3")));
    }
    if (op == u"rename") {
        co_await api->rename(QStringLiteral("f/1"), QStringLiteral(" New "));
        co_return QStringLiteral("done");
    }
    if (op == u"delete") {
        co_await api->remove(QStringLiteral("f?1"));
        co_return QStringLiteral("done");
    }
    if (op == u"delete dots") {
        co_await api->remove(QStringLiteral(".."));
        co_return QStringLiteral("done");
    }
    if (op == u"pin") {
        co_await api->setPinned(QStringLiteral("5"), true);
        co_return QStringLiteral("done");
    }
    if (op == u"unpin") {
        co_await api->setPinned(QStringLiteral("5"), false);
        co_return QStringLiteral("done");
    }
    if (op == u"sort") {
        // One id is a whole number and the other is not, so the request must hold 42 as a number
        // and "x-7" as text.
        co_await api->sort(QStringLiteral("42"), QStringLiteral("x-7"), QStringLiteral("before"));
        co_return QStringLiteral("done");
    }
    if (op == u"move") {
        co_await api->moveSession(QStringLiteral("s 1"), QStringLiteral("9"));
        co_return QStringLiteral("done");
    }
    if (op == u"move out") {
        // Leaving out the folder argument means that the session belongs to no folder afterwards.
        co_await api->moveSession(QStringLiteral("s 1"));
        co_return QStringLiteral("done");
    }
    if (op == u"search") {
        co_return QString::fromStdString(json::encode(co_await api->searchSessions(
            QStringLiteral("f/2"), QStringLiteral("周 报"), QStringLiteral("ORVS"))));
    }
    if (op == u"search bare") {
        co_return QString::fromStdString(
            json::encode(co_await api->searchSessions(QStringLiteral("f/2"))));
    }
    if (op == u"search empty id") {
        co_return QString::fromStdString(json::encode(co_await api->searchSessions(QString())));
    }
    co_return QStringLiteral("unknown op");
}

// Three valid levels are mixed with entries that are not objects, both at the top and among the
// children. Other folders have children that are a text, an object or null, numbers of the wrong
// kind, and one has no id.
const char* kTree = R"({"code":0,"data":[
    {"id":1,"folderName":"A","parentId":null,"pinTime":"1714000000000","sortOrder":2,"children":[
        {"id":2,"folderName":"B","parentId":1,"children":[
            {"id":3,"folderName":"C","parentId":"2","sortOrder":1.5,"children":"none"}]},
        7, "x", null]},
    [1], 5,
    {"id":"d","folderName":12,"pinTime":3.0,"children":{"id":9}},
    {"folderName":"E","children":null}]})";

}  // namespace

class TestFolderApi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void operations_data() {
        addExchangeColumns();
        const QString list = QStringLiteral("/conversationFolder/list");
        const QString listTarget = QStringLiteral("GET /api/admin/conversationFolder/list");
        // Entries that are not objects vanish at both levels. The text pinTime is read as a
        // number, but 1.5 and 3.0 are doubles and give 0. Children that are not an array count as
        // none, so C, d and E are leaves. The folder without an id is kept and starts with an
        // empty place, as :E::0:0.
        QTest::newRow("list builds the whole tree")
            << "list"
            << "GET" << list << 200 << QByteArray(kTree) << listTarget << ""
            << "1:A::1714000000000:2[2:B:1:0:0[3:C:2:0:0]]; d:12::0:0; :E::0:0";
        QTest::newRow("list empty")
            << "list"
            << "GET" << list << 200 << QByteArray(R"({"code":0,"data":[]})") << listTarget << ""
            << "";
        // Records wrapped in an object, as the chat export page has them, are not unwrapped here:
        // the data itself must be the array.
        QTest::newRow("list not array")
            << "list"
            << "GET" << list << 200 << QByteArray(R"({"code":0,"data":{"records":[]}})")
            << listTarget << ""
            << "FormatException: Expected project folders to be a JSON array.";
        // Null is not read as an empty list; an array is required, as the row above with [] shows.
        QTest::newRow("list null data")
            << "list"
            << "GET" << list << 200 << QByteArray(R"({"code":0,"data":null})") << listTarget << ""
            << "FormatException: Expected project folders to be a JSON array.";
        QTest::newRow("list envelope failure")
            << "list"
            << "GET" << list << 200 << QByteArray(R"({"code":500,"msg":"boom"})") << listTarget
            << ""
            << "ApiException: boom";
        QTest::newRow("list http 500")
            << "list"
            << "GET" << list << 500 << QByteArray(R"({"msg":"down"})") << listTarget << ""
            << "ApiException (HTTP 500): down";

        const QString create = QStringLiteral("/conversationFolder/create");
        // The name travels in the query rather than in a body, and parentId is left out altogether
        // instead of being sent empty.
        QTest::newRow("create trims the name, sends no parent and no body")
            << "create"
            << "POST" << create << 200
            << QByteArray(R"({"code":0,"data":{"id":8,"folderName":"Plans"}})")
            << "POST /api/admin/conversationFolder/create?folderName=Plans"
            << ""
            << "8:Plans::0:0";
        // In the query a space becomes a plus sign and other characters are percent-encoded as
        // UTF-8. In paths, as in the move rows below, a space is %20 instead.
        QTest::newRow("create with parent")
            << "create child"
            << "POST" << create << 200
            << QByteArray(R"({"code":0,"data":{"id":9,"folderName":"子 项目","parentId":3}})")
            << "POST "
               "/api/admin/conversationFolder/"
               "create?folderName=%E5%AD%90+%E9%A1%B9%E7%9B%AE&parentId=3"
            << "" << QString::fromUtf8("9:子 项目:3:0:0");
        QTest::newRow("create not object")
            << "create"
            << "POST" << create << 200 << QByteArray(R"({"code":0,"data":true})")
            << "POST /api/admin/conversationFolder/create?folderName=Plans"
            << ""
            << "FormatException: Expected created project to be a JSON object.";

        // The slash of the id is encoded in the path, and the spaces around New are trimmed before
        // the query is built.
        QTest::newRow("rename trims into the query")
            << "rename"
            << "PUT"
            << "/conversationFolder/f/1" << 200 << QByteArray(R"({"code":0})")
            << "PUT /api/admin/conversationFolder/f%2F1?folderName=New"
            << ""
            << "done";
        QTest::newRow("rename refused")
            << "rename"
            << "PUT"
            << "/conversationFolder/f/1" << 200 << QByteArray(R"({"code":1,"msg":"重名"})")
            << "PUT /api/admin/conversationFolder/f%2F1?folderName=New"
            << "" << QString::fromUtf8("ApiException: 重名");
        // An unencoded question mark would end the path and start a query, so the id f?1 must be
        // sent as f%3F1.
        QTest::newRow("delete") << "delete"
                                << "DELETE"
                                << "/conversationFolder/f?1" << 200 << QByteArray(R"({"code":0})")
                                << "DELETE /api/admin/conversationFolder/f%3F1"
                                << ""
                                << "done";
        // As a path segment, two dots mean the parent level, so the request would address another
        // path. The id is refused before sending, hence the empty target.
        QTest::newRow("delete dot dot refused")
            << "delete dots"
            << "DELETE"
            << "/conversationFolder/.." << 200 << QByteArray("{}") << ""
            << ""
            << "FormatException: Invalid identifier in request path: ..";
        QTest::newRow("pin is a PUT")
            << "pin"
            << "PUT"
            << "/conversationFolder/5/pin" << 200 << QByteArray(R"({"code":0})")
            << "PUT /api/admin/conversationFolder/5/pin"
            << ""
            << "done";
        QTest::newRow("unpin is a PUT")
            << "unpin"
            << "PUT"
            << "/conversationFolder/5/unpin" << 200 << QByteArray(R"({"code":0})")
            << "PUT /api/admin/conversationFolder/5/unpin"
            << ""
            << "done";
        // With an empty body there is no server message to show, so the outcome has the fallback
        // text with the status.
        QTest::newRow("unpin http 403")
            << "unpin"
            << "PUT"
            << "/conversationFolder/5/unpin" << 403 << QByteArray("")
            << "PUT /api/admin/conversationFolder/5/unpin"
            << ""
            << "ApiException (HTTP 403): Backend request failed (HTTP 403)";
        QTest::newRow("sort") << "sort"
                              << "POST"
                              << "/conversationFolder/sort" << 200 << QByteArray(R"({"code":0})")
                              << "POST /api/admin/conversationFolder/sort"
                              << R"({"currentId":42,"targetId":"x-7","position":"before"})"
                              << "done";
        QTest::newRow("move into a folder")
            << "move"
            << "PUT"
            << "/session/user/s 1/folder" << 200 << QByteArray(R"({"code":0})")
            << "PUT /api/admin/session/user/s%201/folder?folderId=9"
            << ""
            << "done";
        // The same path as the row above but without folderId: the absent parameter, not an empty
        // one, takes the session out.
        QTest::newRow("move out of every folder")
            << "move out"
            << "PUT"
            << "/session/user/s 1/folder" << 200 << QByteArray(R"({"code":0})")
            << "PUT /api/admin/session/user/s%201/folder"
            << ""
            << "done";

        // The route has the folder id f/2 decoded, while the targets below show it as f%2F2.
        const QString search = QStringLiteral("/session/user/folder/f/2/search");
        // Keyword and category come before the paging values, and the result is the data object
        // unchanged, with its records left unparsed.
        QTest::newRow("search")
            << "search"
            << "GET" << search << 200
            << QByteArray(R"({"code":0,"data":{"records":[{"id":1}],"total":1}})")
            << "GET "
               "/api/admin/session/user/folder/f%2F2/"
               "search?keyword=%E5%91%A8+%E6%8A%A5&businessCategory=ORVS&current=1&size=100"
            << ""
            << R"({"records":[{"id":1}],"total":1})";
        // Filters that were not given leave no trace in the query, but the paging values are still
        // sent.
        QTest::newRow("search without keyword and category")
            << "search bare"
            << "GET" << search << 200 << QByteArray(R"({"code":0,"data":{}})")
            << "GET /api/admin/session/user/folder/f%2F2/search?current=1&size=100"
            << ""
            << "{}";
        QTest::newRow("search not object")
            << "search bare"
            << "GET" << search << 200 << QByteArray(R"({"code":0,"data":[]})")
            << "GET /api/admin/session/user/folder/f%2F2/search?current=1&size=100"
            << ""
            << "FormatException: Expected project sessions to be a JSON object.";
        // The route registered here plays no part, because the empty id is refused before a
        // request exists.
        QTest::newRow("search empty folder id refused")
            << "search empty id"
            << "GET" << search << 200 << QByteArray("{}") << ""
            << ""
            << "FormatException: Empty identifier in request path.";
    }
    void operations() {
        // The row's answer is registered before the call is awaited. The lambda is an identity,
        // since call() already produces text, and outcomeOf() adds the text form of exceptions.
        QFETCH(QString, op);
        LibraryFixture f;
        answerRow(f.server);
        FolderApi api(f.client);
        checkExchange(f.server, outcomeOf(call(&api, op), [](QString s) { return s; }));
    }

    // The records built from JSON equal those the project controller builds field by field.
    void listMatchesRecordsBuiltFromFields() {
        LibraryFixture f;
        answerApi(f.server, QStringLiteral("GET"), QStringLiteral("/conversationFolder/list"), 200,
                  QByteArray(R"({"code":0,"data":[{"id":1,"folderName":"A","pinTime":5,
                      "children":[{"id":2,"folderName":"B","parentId":1,"sortOrder":3}]}]})"));
        FolderApi api(f.client);
        const auto folders = awaitTask(api.list());
        // The values are positional: id, name, parent, pin time, sort order, children. The JSON
        // has no pinTime for the child, so 0 is expected there.
        const ConversationFolderDto child{
            QStringLiteral("2"), QStringLiteral("B"), QStringLiteral("1"), 0, 3, {}};
        // The JSON gives the root no parentId; QString compares null and empty as equal, so either
        // form would match here.
        const ConversationFolderDto root{
            QStringLiteral("1"), QStringLiteral("A"), QString(), 5, 0, {child}};
        // Guards the first() calls below, which need a non-empty list; a failed comparison leaves
        // the slot.
        QCOMPARE(folders.size(), 1);
        QVERIFY(folders.first() == root);
        // A counter-check: child and root differ, so an equality operator that held for any two
        // records would fail here.
        QVERIFY(!(folders.first().children.first() == root));
    }
};

QTEST_GUILESS_MAIN(TestFolderApi)
#include "tst_folderapi.moc"
