#include "core/network/MusicApi.h"
#include "features/music/application/MusicController.h"
#include "support/FakeEndpoints.h"

#include <QSignalSpy>
#include <QTest>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

const char* kHistory = R"({"code":0,"data":{"records":[
  {"taskId":"m-2","id":22,"originalPrompt":"夏夜","resources":[{"id":"s1","audioId":"a1","prompt":"夏夜","originalUrl":"/music/a1.mp3"}]},
  {"taskId":"m-1","id":21,"prePolishPrompt":"雨"}]}})";
const char* kOther = R"({"code":0,"data":{"records":[{"taskId":"m-9","id":29}]}})";

struct Fixture {
    Fixture() {
        f.signIn();
        f.server.onApi("GET", "/aiMusic/page", FakeBackend::json(200, kHistory));
    }
    MusicController& controller() {
        if (!c) {
            c = std::make_unique<MusicController>(&f.services.music(), &f.services.chat(),
                                                  &f.services.completions());
        }
        return *c;
    }
    ServicesFixture f;
    std::unique_ptr<MusicController> c;
};

QStringList taskIds(const QList<MusicHistoryDto>& history) {
    QStringList out;
    for (const auto& h : history) out << h.taskId;
    return out;
}

}  // namespace

class TestMusicController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutServiceNothingHappens() {
        MusicController c(nullptr, nullptr, nullptr);
        QSignalSpy spy(&c, &MusicController::changed);
        awaitTask(c.loadHistory());
        c.clearRemoteState();
        QCOMPARE(spy.count(), 0);
        QVERIFY(c.history().isEmpty());
        QVERIFY(!c.loadingHistory());
    }

    void loadHistoryReplacesTheList() {
        Fixture x;
        MusicController& c = x.controller();
        QList<bool> loadingSeen;
        connect(&c, &MusicController::changed, this, [&] { loadingSeen << c.loadingHistory(); });
        QSignalSpy resets(&c, &MusicController::historyReset);
        SessionController& session = c;
        awaitTask(session.firstLoad());
        QCOMPARE(loadingSeen, (QList<bool>{true, false}));
        QCOMPARE(resets.count(), 1);
        QCOMPARE(x.f.server.requestCount(), 1);
        QCOMPARE(
            requestLine(x.f.server.lastRequest()),
            QStringLiteral(
                "GET "
                "/api/admin/aiMusic/page?current=1&size=50&materialType=MUSIC&excludeFolder=true"));
        QCOMPARE(taskIds(c.history()), (QStringList{"m-2", "m-1"}));
        QCOMPARE(c.history().at(0).id, QStringLiteral("22"));
        QCOMPARE(c.history().at(0).prompt, QStringLiteral("夏夜"));
        QCOMPARE(c.history().at(0).resources.at(0).audioUrl, x.f.server.origin() + "/music/a1.mp3");
        QCOMPARE(c.history().at(1).prompt, QStringLiteral("雨"));
        QVERIFY(c.tracks().isEmpty());
        QVERIFY(!c.selectedTaskId());
        QVERIFY(!c.errorMessage());

        x.f.server.onApi("GET", "/aiMusic/page", FakeBackend::json(200, kOther));
        awaitTask(c.loadHistory());
        QCOMPARE(taskIds(c.history()), QStringList{"m-9"});
    }

    void failureKeepsTheHistory_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("server error") << 500 << QByteArray(R"({"code":1,"msg":"boom"})");
        QTest::newRow("envelope refusal") << 200 << QByteArray(R"({"code":1,"msg":"no"})");
        QTest::newRow("records not a list")
            << 200 << QByteArray(R"({"code":0,"data":{"records":7}})");
        QTest::newRow("not json") << 200 << QByteArray("<html>down</html>");
    }
    void failureKeepsTheHistory() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        Fixture x;
        MusicController& c = x.controller();
        awaitTask(c.loadHistory());
        answerApi(x.f.server, "GET", "/aiMusic/page", status, answer);
        QSignalSpy spy(&c, &MusicController::changed);
        QSignalSpy resets(&c, &MusicController::historyReset);
        awaitTask(c.loadHistory());  // never throws
        QCOMPARE(spy.count(), 2);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(c.errorMessage(), std::optional<QString>(QStringLiteral("音乐历史加载失败")));
        QCOMPARE(taskIds(c.history()), (QStringList{"m-2", "m-1"}));
        QVERIFY(!c.loadingHistory());

        // The next load clears the text.
        x.f.server.onApi("GET", "/aiMusic/page", FakeBackend::json(200, kOther));
        awaitTask(c.loadHistory());
        QVERIFY(!c.errorMessage());
    }

    void aSecondLoadDuringOneIsDropped() {
        Fixture x;
        x.f.server.onApi("GET", "/aiMusic/page",
                         x.f.server.delayed(150ms, FakeBackend::json(200, kHistory)));
        MusicController& c = x.controller();
        auto first = c.loadHistory();
        QVERIFY(c.loadingHistory());
        awaitTask(c.loadHistory());  // returns at once
        QVERIFY(c.loadingHistory());
        awaitTask(std::move(first));
        QCOMPARE(x.f.server.requestCount(), 1);
        QCOMPARE(c.history().size(), 2);
    }

    void signOutDropsALateHistory_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("late history") << 200 << QByteArray(kHistory);
        QTest::newRow("late failure") << 500 << QByteArray(R"({"code":1,"msg":"boom"})");
    }
    void signOutDropsALateHistory() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        Fixture x;
        x.f.server.onApi(
            "GET", "/aiMusic/page",
            x.f.server.delayed(200ms, FakeBackend::json(status, answer.toStdString())));
        MusicController& c = x.controller();
        auto loading = c.loadHistory();
        QSignalSpy spy(&c, &MusicController::changed);
        QSignalSpy resets(&c, &MusicController::historyReset);
        c.clearRemoteState();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(resets.count(), 1);
        QVERIFY(!c.loadingHistory());
        awaitTask(std::move(loading));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(resets.count(), 1);
        QVERIFY(c.history().isEmpty());
        QVERIFY(!c.errorMessage());  // nothing is written for the old session, not even a failure

        // The next session loads at once, even before the old answer would have come.
        x.f.server.onApi("GET", "/aiMusic/page", FakeBackend::json(200, kOther));
        auto stale = c.loadHistory();
        c.clearRemoteState();
        awaitTask(c.loadHistory());
        awaitTask(std::move(stale));
        QCOMPARE(x.f.server.requestCount(), 3);
        QCOMPARE(taskIds(c.history()), QStringList{"m-9"});
        QVERIFY(!c.loadingHistory());

        c.clearRemoteState();
        QVERIFY(c.history().isEmpty());
        QVERIFY(!c.pollingTaskId());
        QVERIFY(!c.generating());
        QCOMPARE(c.pollAttempts(), 0);
    }

    void disposeReleasesListeners() {
        Fixture x;
        x.f.server.onApi("GET", "/aiMusic/page",
                         x.f.server.delayed(150ms, FakeBackend::json(200, kHistory)));
        MusicController& c = x.controller();
        auto loading = c.loadHistory();
        int notified = 0;
        connect(&c, &MusicController::changed, this, [&notified] { ++notified; });
        c.dispose();
        c.clearRemoteState();
        awaitTask(std::move(loading));
        QCOMPARE(notified, 0);
        QVERIFY(c.history().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMusicController)
#include "tst_musiccontroller.moc"
