#include "StandinRoutes.h"

#include "core/network/AccessTokenStore.h"
#include "core/network/AgentApi.h"
#include "core/network/ApiClient.h"
#include "core/network/AuthApi.h"
#include "core/network/ChatApi.h"
#include "core/network/SessionApi.h"
#include "core/network/VersionApi.h"
#include "features/advisors/AdvisorCatalogue.h"
#include "support/FakeEndpoints.h"

#include <QSet>
#include <QTest>

#include <algorithm>
#include <mutex>
#include <stdexcept>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

const QString kAccount = QStringLiteral("tester@vorlane.local");
const QString kPassword = QString::fromUtf8("s3cret-口令");

struct LogLines {
    mutable std::mutex mutex;
    std::vector<std::string> lines;

    std::vector<std::string> all() const {
        std::lock_guard lock(mutex);
        return lines;
    }
    bool has(const std::string& line) const {
        const auto copy = all();
        return std::find(copy.begin(), copy.end(), line) != copy.end();
    }
};

// The stand-in on a free port with the program's services pointed at it.
struct Standin {
    Standin()
        : routes(
              0,
              [] {
                  standin::StandinSettings s;
                  s.account = kAccount.toStdString();
                  s.password = kPassword.toStdString();
                  s.eventPause = 5ms;
                  return s;
              }(),
              [this](const std::string& line) {
                  std::lock_guard lock(log.mutex);
                  log.lines.push_back(line);
              }),
          server(routes.server()),
          services(server.config(5s), [this] {
              auto p = std::make_unique<MemoryTokenPersistence>();
              persistence = p.get();
              return p;
          }()) {}

    QString signIn() { return awaitTask(services.auth().login(kAccount, kPassword)); }

    LogLines log;
    standin::StandinRoutes routes;
    FakeBackend& server;
    MemoryTokenPersistence* persistence = nullptr;
    BackendServices services;
};

std::optional<int> statusOf(std::exception_ptr e) {
    const auto api = errorAs<ApiException>(e);
    return api ? api->statusCode() : std::nullopt;
}

QString messageOf(std::exception_ptr e) {
    const auto api = errorAs<ApiException>(e);
    return api ? api->message() : describe(e);
}

struct Collected {
    std::vector<CompletionEvent> events;
    QString error;
    bool done = false;
    bool ended() const { return done || !error.isEmpty(); }
};

}  // namespace

class TestStandin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fixedPort() {
        int port = 0;
        {
            FakeBackend probe;
            port = probe.port();
        }
        FakeBackend fixed("127.0.0.1", port);
        QCOMPARE(fixed.port(), port);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, FakeBackend("127.0.0.1", port));
    }

    void signIn_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right password") << kAccount << kPassword << true;
        QTest::newRow("account with blanks around it")
            << QStringLiteral("  ") + kAccount + u' ' << kPassword << true;
        QTest::newRow("wrong password") << kAccount << QStringLiteral("vorlane-demo") << false;
        QTest::newRow("password with a blank") << kAccount << kPassword + u' ' << false;
        QTest::newRow("empty password") << kAccount << QString() << false;
        QTest::newRow("other account")
            << QStringLiteral("demo@vorlane.local") << kPassword << false;
    }
    void signIn() {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        Standin s;
        std::exception_ptr failure;
        QString token;
        try {
            token = awaitTask(s.services.auth().login(account, password));
        } catch (...) {
            failure = std::current_exception();
        }
        if (accepted) {
            QVERIFY2(!failure, qPrintable(describe(failure)));
            QCOMPARE(token.size(), qsizetype(32));
            QCOMPARE(s.services.tokenStore().token(), std::optional<QString>(token));
        } else {
            QCOMPARE(messageOf(failure), QString::fromUtf8("账号或密码错误"));
            QCOMPARE(statusOf(failure), std::optional<int>(400));
            QVERIFY(!s.services.tokenStore().token());
        }
    }

    void tokenDiffersPerStart() {
        Standin a;
        Standin b;
        QVERIFY(a.signIn() != b.signIn());
    }

    void currentUserAfterSignIn() {
        Standin s;
        s.signIn();
        const AccountProfileDto me = awaitTask(s.services.auth().currentUser());
        QCOMPARE(me.username, kAccount);
        QCOMPARE(me.displayName(), QString::fromUtf8("维澜体验官"));
    }

    void callsNeedTheToken_data() {
        QTest::addColumn<QString>("token");  // "" = none
        QTest::newRow("no token") << QString();
        QTest::newRow("forged token") << QStringLiteral("0123456789abcdef0123456789abcdef");
    }
    void callsNeedTheToken() {
        QFETCH(QString, token);
        Standin s;
        const auto hold = [&] {
            if (!token.isEmpty()) awaitTask(s.services.tokenStore().replace(token));
        };
        hold();
        QCOMPARE(statusOf(failureOf(s.services.auth().currentUser())), std::optional<int>(401));
        hold();
        QCOMPARE(statusOf(failureOf(s.services.agents().list())), std::optional<int>(401));
        hold();
        QCOMPARE(statusOf(failureOf(s.services.sessions().list())), std::optional<int>(401));
        hold();
        QCOMPARE(statusOf(failureOf(s.services.sessions().deleteSession(QStringLiteral("1001")))),
                 std::optional<int>(401));
        // The pipeline drops a refused token.
        QVERIFY(!s.services.tokenStore().token());
    }

    void advisorsMatchTheBuiltInRoster() {
        Standin s;
        s.signIn();
        const QList<AgentDto> agents = awaitTask(s.services.agents().list());
        QVERIFY(agents.size() >= 3);
        const QList<Advisor>& builtIn = vorlaneAdvisors();
        for (const AgentDto& a : agents) {
            const auto index = advisorIndex(builtIn, a.code);
            QVERIFY2(index, qPrintable(a.code));
            QCOMPARE(a.name, builtIn.at(*index).name);
            QCOMPARE(a.id.toLongLong(), builtIn.at(*index).id);
            QVERIFY(!a.avatar);
        }
    }

    void conversationsWithHistory() {
        Standin s;
        s.signIn();
        const QList<SessionSummaryDto> sessions = awaitTask(s.services.sessions().list());
        QVERIFY(sessions.size() >= 2);
        int pinned = 0;
        int markdownAnswers = 0;
        QSet<QString> ids;
        for (const SessionSummaryDto& c : sessions) {
            ids.insert(c.conversationId);
            QVERIFY(advisorIndex(vorlaneAdvisors(), c.assistantType));
            QVERIFY(c.title != QString::fromUtf8("新会话"));
            QVERIFY(c.updatedAt.has_value());
            if (c.pinTime > 0) ++pinned;
            const QList<SessionRecordDto> records =
                awaitTask(s.services.sessions().records(c.conversationId));
            QVERIFY2(!records.isEmpty(), qPrintable(c.conversationId));
            for (const SessionRecordDto& r : records) {
                QVERIFY(!r.recordId.isEmpty());
                QVERIFY(!r.questionText.isEmpty());
                QCOMPARE(r.assistantType, c.assistantType);
                QVERIFY(r.createTime.has_value());
                if (r.answerText.startsWith(u"## ") || r.answerText.contains(u"**")) {
                    ++markdownAnswers;
                }
            }
            QVERIFY(awaitTask(s.services.sessions().attachments(c.conversationId)).isEmpty());
        }
        QCOMPARE(ids.size(), sessions.size());
        QCOMPARE(pinned, 1);
        QVERIFY(markdownAnswers >= 2);
        const auto none = awaitTask(s.services.sessions().records(QStringLiteral("no-such-one")));
        QVERIFY(none.isEmpty());
    }

    void conversationChangesAccepted() {
        Standin s;
        s.signIn();
        auto& api = s.services.sessions();
        awaitTask(api.rename(QStringLiteral("1001"), QString::fromUtf8("新名字")));
        awaitTask(api.renameById(QStringLiteral("501"), QString::fromUtf8("新名字")));
        awaitTask(api.setPinned(QStringLiteral("502"), true));
        awaitTask(api.setPinned(QStringLiteral("501"), false));
        awaitTask(api.sort(QStringLiteral("501"), QStringLiteral("503"), QStringLiteral("after")));
        awaitTask(api.deleteRecord(QStringLiteral("9002")));
        awaitTask(api.deleteSession(QStringLiteral("1003")));
        QVERIFY(s.log.has("PUT /api/admin/session/user/502/pin 200"));
        QVERIFY(s.log.has("DELETE /api/admin/front/aiAgent/session/1003 200"));
    }

    void unknownPathIsNotFound() {
        Standin s;
        s.signIn();
        const auto e = failureOf(s.services.client().getJson(QStringLiteral("/no/such/route")));
        QCOMPARE(statusOf(e), std::optional<int>(404));
    }

    void accountRecovery() {
        Standin s;
        auto& auth = s.services.auth();
        // None of these needs a signed-in user.
        awaitTask(auth.requestRegisterCode(QStringLiteral("new@vorlane.local")));
        awaitTask(auth.requestForgotCode(kAccount));
        awaitTask(auth.registerAccount(QStringLiteral("new@vorlane.local"), QStringLiteral("1234"),
                                       QStringLiteral("pw-123456"), QString::fromUtf8("新用户"),
                                       QStringLiteral("pw-123456")));
        awaitTask(
            auth.resetPassword(kAccount, QStringLiteral("1234"), QStringLiteral("pw-654321")));
        QCOMPARE(messageOf(failureOf(auth.registerAccount(
                     QStringLiteral("new@vorlane.local"), QStringLiteral("0000"),
                     QStringLiteral("pw"), QString::fromUtf8("新用户"), QStringLiteral("pw")))),
                 QString::fromUtf8("验证码错误"));
        QCOMPARE(messageOf(failureOf(
                     auth.resetPassword(kAccount, QStringLiteral("12345"), QStringLiteral("pw")))),
                 QString::fromUtf8("验证码错误"));
    }

    void versionCheckHasNothingNewer() {
        Standin s;
        const AppVersionDto v = awaitTask(s.services.versions().check(7));
        QCOMPARE(v.hasUpdate, false);
        QCOMPARE(v.forceUpdate, false);
        QCOMPARE(v.versionCode, qint64(7));
    }

    void streamedAnswer() {
        Standin s;
        s.signIn();
        Collected got;
        Stream<CompletionEvent> stream = s.services.chat().streamAdvisorReply(
            QStringLiteral("ORVS_FINANCE"), QString::fromUtf8("现金流怎么排？"),
            QStringLiteral("1001"), {}, {});
        auto held1 = stream.listen([&got](const CompletionEvent& e) { got.events.push_back(e); },
                                   [&got](std::exception_ptr e) { got.error = describe(e); },
                                   [&got] { got.done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(got.ended(), 10000);
        QCOMPARE(got.error, QString());

        QString reasoning;
        QString text;
        QStringList phases;
        int lastReasoning = -1;
        int firstTool = -1;
        int lastTool = -1;
        int firstText = -1;
        for (int i = 0; i < int(got.events.size()); ++i) {
            const CompletionEvent& e = got.events[std::size_t(i)];
            if (e.reasoningContent) {
                reasoning += *e.reasoningContent;
                lastReasoning = i;
            }
            if (e.toolActivity) {
                phases << e.toolActivity->phase;
                QCOMPARE(e.toolActivity->tool, QStringLiteral("knowledge_search"));
                if (firstTool < 0) firstTool = i;
                lastTool = i;
            }
            if (!e.message.isEmpty()) {
                text += e.message;
                if (firstText < 0) firstText = i;
            }
        }
        QVERIFY(!reasoning.isEmpty());
        QCOMPARE(phases, (QStringList{QStringLiteral("running"), QStringLiteral("done")}));
        QVERIFY(lastReasoning < firstTool);
        QVERIFY(lastTool < firstText);
        QVERIFY2(text.startsWith(u"## "), qPrintable(text));
        QVERIFY(text.contains(u"| --- |"));
        QVERIFY(text.contains(u"**"));
        QVERIFY(got.events.back().finish);

        // Every event carries the key of the stream, and the question was posted under it.
        const auto requests = s.server.requests();
        const auto open = std::find_if(
            requests.begin(), requests.end(),
            [](const RecordedRequest& r) { return r.path == "/api/admin/chat/msg/list"; });
        const auto post = std::find_if(
            requests.begin(), requests.end(),
            [](const RecordedRequest& r) { return r.path == "/api/admin/chat/create"; });
        QVERIFY(open != requests.end());
        QVERIFY(post != requests.end());
        QVERIFY(open < post);
        const QString key = qs(open->rawQuery()).section(u'=', 1);
        QVERIFY(!key.isEmpty());
        for (const CompletionEvent& e : got.events) {
            QCOMPARE(e.messageKey, std::optional<QString>(key));
        }
        QVERIFY(bodyText(*post).contains(QString::fromUtf8("\"content\":\"现金流怎么排？\"")));
        QVERIFY(bodyText(*post).startsWith(QStringLiteral("{\"messageKey\":") + key + u','));
    }

    void streamNeedsTheToken() {
        Standin s;
        Collected got;
        Stream<CompletionEvent> stream = s.services.chat().streamAdvisorReply(
            QStringLiteral("ORVS_DESK"), QString::fromUtf8("你好"), QStringLiteral("1001"), {}, {});
        auto held2 = stream.listen([&got](const CompletionEvent& e) { got.events.push_back(e); },
                                   [&got](std::exception_ptr e) { got.error = messageOf(e); },
                                   [&got] { got.done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(got.ended(), 10000);
        QCOMPARE(got.error, QString::fromUtf8("登录已失效，请重新登录"));
        QVERIFY(got.events.empty());
        for (const auto& r : s.server.requests()) QVERIFY(r.path != "/api/admin/chat/create");
    }

    void logNamesRequestsButNoSecrets() {
        Standin s;
        const QString token = s.signIn();
        awaitTask(s.services.agents().list());
        QVERIFY(failureOf(s.services.auth().login(kAccount, QStringLiteral("wrong"))));
        QVERIFY(s.log.has("POST /api/admin/oauth2/token 200"));
        QVERIFY(s.log.has("POST /api/admin/oauth2/token 400"));
        QVERIFY(s.log.has("GET /api/admin/front/aiAgent/list 200"));
        for (const std::string& line : s.log.all()) {
            QVERIFY2(line.find(token.toStdString()) == std::string::npos, line.c_str());
            QVERIFY2(line.find(kPassword.toStdString()) == std::string::npos, line.c_str());
        }
    }
};

QTEST_GUILESS_MAIN(TestStandin)
#include "tst_standin.moc"
