/*
 * Checks that the agent list is requested with the session's token and decoded in server order,
 * using a fake backend and the shared services object. Each row gives an HTTP status and a body,
 * and agentsLine() turns the decoded list into one string, so exceptions and results are compared
 * alike.
 */
#include "core/network/AgentApi.h"
#include "support/FakeEndpoints.h"

#include <QTest>

using namespace vorlane;
using namespace vorlane::test;

namespace {

QString agentsLine(const QList<AgentDto>& agents) {
    QStringList out;
    for (const auto& a : agents) {
        out << QStringList{a.id, a.code, a.name, show(a.avatar), show(a.emoji), show(a.content)}
                   .join(u'|');
    }
    return out.join(QStringLiteral("; "));
}

const char* kAgents = R"({"code":0,"data":[
    {"id":1,"code":"ceo","name":"CEO","avatar":"/img/ceo.png","emoji":"👔","content":"Leads"},
    3, "x", null,
    {"code":"cfo","avatar":"","content":null},
    {"id":"7","code":"cmo","avatar":"https:\/\/cdn.example.test/cmo.png"}]})";

}  // namespace

class TestAgentApi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void list_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("outcome");  // "{origin}" stands for the fake backend
        QTest::newRow("advisors in server order, objects only")
            << 200 << QByteArray(kAgents)
            << QString::fromUtf8(
                   "1|ceo|CEO|{origin}/img/ceo.png|👔|Leads; "
                   "|cfo||<none>|<none>|<none>; "
                   "7|cmo||https://cdn.example.test/cmo.png|<none>|<none>");
        // The envelope is optional: an array at the top level is read as the data itself.
        QTest::newRow("bare array")
            << 200 << QByteArray(R"([{"code":"a"}])") << "|a||<none>|<none>|<none>";
        QTest::newRow("empty") << 200 << QByteArray(R"({"code":0,"data":[]})") << "";
        // A page object is not unwrapped here, so records inside data is a shape error.
        QTest::newRow("data object") << 200 << QByteArray(R"({"code":0,"data":{"records":[]}})")
                                     << "FormatException: Expected agents to be a JSON array.";
        QTest::newRow("no data") << 200 << QByteArray(R"({"code":0})")
                                 << "FormatException: Expected agents to be a JSON array.";
        // With msg null, a general message takes its place.
        QTest::newRow("envelope failure") << 200 << QByteArray(R"({"code":2,"msg":null})")
                                          << "ApiException: Backend request failed";
        QTest::newRow("http 403") << 403 << QByteArray(R"({"msg":"forbidden"})")
                                  << "ApiException (HTTP 403): forbidden";
    }
    void list() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, outcome);
        ServicesFixture f;
        // Signing in has to come before the call, as the Authorization header is checked below.
        f.signIn();
        answerApi(f.server, QStringLiteral("GET"), QStringLiteral("/front/aiAgent/list"), status,
                  answer);
        // The rows are built before a server exists, so its origin can only be filled in here. The
        // replacement works on a copy because replace() changes its string in place.
        QCOMPARE(outcomeOf(f.services.agents().list(), agentsLine),
                 QString(outcome).replace(QStringLiteral("{origin}"), f.server.origin()));
        QCOMPARE(f.server.requestCount(), 1);
        const auto r = f.server.lastRequest();
        QCOMPARE(requestLine(r), QStringLiteral("GET /api/admin/front/aiAgent/list"));
        QCOMPARE(qs(r.header("authorization")), QStringLiteral("Bearer test-token"));
        // A 403 leaves the session alone.
        QVERIFY(f.services.tokenStore().token().has_value());
    }
};

QTEST_GUILESS_MAIN(TestAgentApi)
#include "tst_agentapi.moc"
