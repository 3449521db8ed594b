/*
 * Checks how the memory calls build their requests and read loosely typed replies. Each row picks
 * an operation by name, and the coroutine runs it with fixed arguments and flattens the entries,
 * flags or plain completion into one string. The shared fixture serves the row's reply and
 * compares both the request seen and that string. The rows with odd JSON pin down the defaults, so
 * a change in parsing leniency shows up as a changed line.
 */
#include "LibraryFixture.h"
#include "core/network/MemoryApi.h"

#include <QTest>

using namespace vorlane;
using namespace vorlane::test;

namespace {

QString line(const MemoryEntryDto& m) {
    return QStringList{m.id,
                       m.content,
                       m.category,
                       m.source,
                       QString::number(m.importance),
                       QString::number(m.hitCount),
                       m.memoryStatus,
                       show(m.conflictWithId),
                       show(m.expiresAt),
                       show(m.createTime),
                       m.hasConflict() ? QStringLiteral("conflict") : QStringLiteral("-")}
        .join(u'|');
}

QString flags(const MemorySettingsDto& s) {
    return QStringLiteral("memory=%1 history=%2")
        .arg(s.memoryEnabled ? u"on" : u"off", s.historyEnabled ? u"on" : u"off");
}

// List branches collect lines in out and reach the join at the end; the others return their own
// text at once. A name without a branch also reaches the join, with nothing collected, so a new op
// needs its branch here. The pointer must stay valid until the task ends.
QCoro::Task<QString> call(MemoryApi* api, QString op) {
    QStringList out;
    if (op == u"list") {
        for (const auto& m : co_await api->list()) out << line(m);
    } else if (op == u"list filtered") {
        // Non-ASCII text with a blank in it: the query must hold the UTF-8 bytes percent-encoded
        // and the blank as a plus sign.
        for (const auto& m :
             co_await api->list(QStringLiteral("咖啡 豆"), QStringLiteral("hitCount"))) {
            out << line(m);
        }
    } else if (op == u"list empty search") {
        // An empty search text is still a given value, so the content key is sent without a value.
        // The missing order is left out entirely, as both are in the plain list call.
        for (const auto& m : co_await api->list(QString(), std::nullopt)) out << line(m);
    } else if (op == u"settings") {
        co_return flags(co_await api->settings());
    } else if (op == u"updateSettings") {
        co_await api->updateSettings(false, true);
        co_return QStringLiteral("done");
    } else if (op == u"update") {
        // The slash in the id must be escaped to stay one path segment, and the blanks around and
        // inside the content must survive.
        co_return line(co_await api->update(QStringLiteral("m/1"), QStringLiteral(" 喜欢 茶 ")));
    } else if (op == u"delete") {
        co_await api->remove(QStringLiteral("m 2"));
        co_return QStringLiteral("done");
    } else if (op == u"delete empty") {
        // Expected to throw before anything is sent; otherwise the DELETE would go to the
        // collection path itself.
        co_await api->remove(QString());
        co_return QStringLiteral("done");
    } else if (op == u"accept") {
        // The flag becomes a word in the body: true sends "accept", false sends "dismiss".
        co_await api->resolveConflict(QStringLiteral("4"), true);
        co_return QStringLiteral("done");
    } else if (op == u"dismiss") {
        co_await api->resolveConflict(QStringLiteral("4"), false);
        co_return QStringLiteral("done");
    } else if (op == u"clear") {
        co_await api->clear();
        co_return QStringLiteral("done");
    }
    co_return joined(out);
}

// Seven array elements of which four are objects; the string, the number and the nested array are
// skipped without failing the list. Importance comes as "3" and as 2.0, giving 3 and 2, while an
// object as hitCount gives 0. Numeric ids become text.
const char* kList = R"({"code":0,"data":[
    {"id":1,"content":"喜欢咖啡","category":"pref","source":"chat","importance":"3","hitCount":2,
     "memoryStatus":"CONFLICT","conflictWithId":7,"expiresAt":"2026-01-01","createTime":"2026-07-23 10:20:00"},
    "x", 3, [],
    {"id":"2","importance":2.0,"hitCount":{"n":1},"memoryStatus":"conflict"},
    {"id":3,"memoryStatus":null,"conflictWithId":null},
    {"id":4,"memoryStatus":""}]})";
// A missing or null status reads as ACTIVE, but an empty one stays empty, as entry 4 shows. Entry
// 2 has a lower-case "conflict" and no conflictWithId, and it is not flagged as a conflict.
const QString kListLines = QString::fromUtf8(
    "1|喜欢咖啡|pref|chat|3|2|CONFLICT|7|2026-01-01|2026-07-23 10:20:00|conflict; "
    "2||||0|0|conflict|<none>|<none>|<none>|-; "
    "3||||0|0|ACTIVE|<none>|<none>|<none>|-; "
    "4||||0|0||<none>|<none>|<none>|-");

}  // namespace

class TestMemoryApi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The path column holds the decoded path, such as /app-user-memory/m/1, while the expected
    // request line holds the escaped form, m%2F1. Both have to be changed together when an id
    // changes.
    void operations_data() {
        addExchangeColumns();
        const QString list = QStringLiteral("/app-user-memory/list");
        QTest::newRow("list") << "list"
                              << "GET" << list << 200 << QByteArray(kList)
                              << "GET /api/admin/app-user-memory/list"
                              << "" << kListLines;
        QTest::newRow("list with search and order")
            << "list filtered"
            << "GET" << list << 200 << QByteArray(R"({"code":0,"data":[]})")
            << "GET "
               "/api/admin/app-user-memory/"
               "list?content=%E5%92%96%E5%95%A1+%E8%B1%86&orderBy=hitCount"
            << ""
            << "";
        QTest::newRow("list sends an empty search text")
            << "list empty search"
            << "GET" << list << 200 << QByteArray(R"({"code":0,"data":[]})")
            << "GET /api/admin/app-user-memory/list?content"
            << ""
            << "";
        QTest::newRow("list not array")
            << "list"
            << "GET" << list << 200 << QByteArray(R"({"code":0,"data":{"records":[]}})")
            << "GET /api/admin/app-user-memory/list"
            << ""
            << "FormatException: Expected memory list to be a JSON array.";
        // The code is the string "500" here, and it has to count as a failure just like a number.
        QTest::newRow("list envelope failure")
            << "list"
            << "GET" << list << 200 << QByteArray(R"({"code":"500","msg":"boom"})")
            << "GET /api/admin/app-user-memory/list"
            << ""
            << "ApiException: boom";
        // The body is not JSON, so no message can be read from it and the status text is used
        // instead.
        QTest::newRow("list http 500")
            << "list"
            << "GET" << list << 500 << QByteArray("oops") << "GET /api/admin/app-user-memory/list"
            << ""
            << "ApiException (HTTP 500): Backend request failed (HTTP 500)";

        const QString setting = QStringLiteral("/app-user-memory/setting");
        const QString settingTarget = QStringLiteral("GET /api/admin/app-user-memory/setting");
        // Only a literal JSON false switches a flag off. The next rows check the other side: 0,
        // the string "false", null and an absent key all leave it on.
        QTest::newRow("settings off only for false")
            << "settings"
            << "GET" << setting << 200
            << QByteArray(R"({"code":0,"data":{"memoryEnabled":false,"historyEnabled":true}})")
            << settingTarget << ""
            << "memory=off history=on";
        QTest::newRow("settings odd values stay on")
            << "settings"
            << "GET" << setting << 200
            << QByteArray(R"({"code":0,"data":{"memoryEnabled":0,"historyEnabled":"false"}})")
            << settingTarget << ""
            << "memory=on history=on";
        QTest::newRow("settings absent and null stay on")
            << "settings"
            << "GET" << setting << 200 << QByteArray(R"({"code":0,"data":{"historyEnabled":null}})")
            << settingTarget << ""
            << "memory=on history=on";
        QTest::newRow("settings history off")
            << "settings"
            << "GET" << setting << 200
            << QByteArray(R"({"code":0,"data":{"historyEnabled":false}})") << settingTarget << ""
            << "memory=on history=off";
        // The defaults cover odd or absent keys inside an object; a payload that is no object at
        // all is still an error.
        QTest::newRow("settings not object")
            << "settings"
            << "GET" << setting << 200 << QByteArray(R"({"code":0,"data":"on"})") << settingTarget
            << ""
            << "FormatException: Expected memory settings to be a JSON object.";

        QTest::newRow("updateSettings sends both flags in order")
            << "updateSettings"
            << "PUT" << setting << 200 << QByteArray(R"({"code":0})")
            << "PUT /api/admin/app-user-memory/setting"
            << R"({"memoryEnabled":false,"historyEnabled":true})"
            << "done";
        // The envelope has no msg, so the generic text appears, without a status number because
        // HTTP itself succeeded with 200.
        QTest::newRow("updateSettings refused")
            << "updateSettings"
            << "PUT" << setting << 200 << QByteArray(R"({"ok":false,"code":9})")
            << "PUT /api/admin/app-user-memory/setting"
            << R"({"memoryEnabled":false,"historyEnabled":true})"
            << "ApiException: Backend request failed";

        // The reply leaves out most fields, so the line also shows the defaults for a single
        // entry: numbers 0, status ACTIVE, optional fields unset.
        QTest::newRow("update sends the content unchanged")
            << "update"
            << "PUT"
            << "/app-user-memory/m/1" << 200
            << QByteArray(R"({"code":0,"data":{"id":"m/1","content":" 喜欢 茶 "}})")
            << "PUT /api/admin/app-user-memory/m%2F1"
            << QString::fromUtf8(R"({"content":" 喜欢 茶 "})")
            << QString::fromUtf8("m/1| 喜欢 茶 |||0|0|ACTIVE|<none>|<none>|<none>|-");
        // The envelope succeeds but has no data. Unlike the calls that return nothing, update
        // needs the entry back and therefore fails.
        QTest::newRow("update not object")
            << "update"
            << "PUT"
            << "/app-user-memory/m/1" << 200 << QByteArray(R"({"code":0})")
            << "PUT /api/admin/app-user-memory/m%2F1"
            << QString::fromUtf8(R"({"content":" 喜欢 茶 "})")
            << "FormatException: Expected updated memory to be a JSON object.";

        QTest::newRow("delete") << "delete"
                                << "DELETE"
                                << "/app-user-memory/m 2" << 200 << QByteArray(R"({"code":0})")
                                << "DELETE /api/admin/app-user-memory/m%202"
                                << ""
                                << "done";
        // The empty request line means that no request may reach the server, so the reply given
        // here plays no part in the outcome.
        QTest::newRow("delete empty id refused")
            << "delete empty"
            << "DELETE"
            << "/app-user-memory/" << 200 << QByteArray("{}") << ""
            << ""
            << "FormatException: Empty identifier in request path.";
        QTest::newRow("resolve accept")
            << "accept"
            << "PUT"
            << "/app-user-memory/4/resolve" << 200 << QByteArray(R"({"code":0})")
            << "PUT /api/admin/app-user-memory/4/resolve"
            << R"({"resolution":"accept"})"
            << "done";
        QTest::newRow("resolve dismiss")
            << "dismiss"
            << "PUT"
            << "/app-user-memory/4/resolve" << 200 << QByteArray(R"({"code":0})")
            << "PUT /api/admin/app-user-memory/4/resolve"
            << R"({"resolution":"dismiss"})"
            << "done";
        QTest::newRow("clear") << "clear"
                               << "DELETE"
                               << "/app-user-memory/clear" << 200 << QByteArray(R"({"code":0})")
                               << "DELETE /api/admin/app-user-memory/clear"
                               << ""
                               << "done";
        // The msg of the error body is used even though it has no code beside it.
        QTest::newRow("clear http 401")
            << "clear"
            << "DELETE"
            << "/app-user-memory/clear" << 401 << QByteArray(R"({"msg":"expired"})")
            << "DELETE /api/admin/app-user-memory/clear"
            << ""
            << "ApiException (HTTP 401): expired";
    }
    // Runs once per row with a new fixture, so no reply or recorded request carries over. The
    // reply must be in place before call() starts, and the fixture must outlive the API object
    // built on its client.
    void operations() {
        QFETCH(QString, op);
        LibraryFixture f;
        answerRow(f.server);
        MemoryApi api(f.client);
        checkExchange(f.server, outcomeOf(call(&api, op), [](QString s) { return s; }));
    }
};

// Runs on a core application without a GUI; the moc include must follow the class because its
// Q_OBJECT code is generated from this .cpp file.
QTEST_GUILESS_MAIN(TestMemoryApi)
#include "tst_memoryapi.moc"
